#include "directory_list.h"

#include <algorithm>
#include <functional>

#include "engine_host.h"
#include "unicode_text.h"

TDirectoryList::~TDirectoryList() { Clear(); }

namespace {

TFileRec* const Removed = reinterpret_cast<TFileRec*>(alignof(TFileRec));

}  // namespace

void TDirectoryList::Grow() {
  if (static_cast<int32_t>(Items.size()) == Slots) {
    Slots += 1024;
    // The slots count in steps of 1024; the array underneath grows by half, so that filing a
    // million entries does not copy the array a thousand times.
    if (static_cast<size_t>(Slots) > Items.capacity())
      Items.reserve(std::max(static_cast<size_t>(Slots), Items.capacity() + Items.capacity() / 2));
  }
}

uint64_t TDirectoryList::NameHash(const TFileRec* Folder, const std::string& UpperName) {
  uint64_t h = std::hash<std::string>{}(UpperName) ^ (reinterpret_cast<uintptr_t>(Folder) * 0x9E3779B97F4A7C15ull);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

bool TDirectoryList::UnicodeIsAnsi(const TFileRec* Rec) {
  if (!Rec->Unicode.Empty()) return false;
  for (char c : Rec->Name)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  return true;
}

std::string TDirectoryList::UnicodeKey(const TFileRec* Rec) {
  return UnicodeIsAnsi(Rec) ? Rec->UpperName : UnicodeUpperCase(Rec->UnicodeName());
}

bool TDirectoryList::TNameTable::HasKey(const TFileRec* Rec, const std::string& Key) const {
  return Unicode ? UnicodeUpperCase(Rec->UnicodeName()) == Key : Rec->UpperName == Key;
}

TFileRec* TDirectoryList::TNameTable::Find(const TFileRec* Folder, const std::string& Key, uint64_t h) const {
  if (Slots.empty()) return nullptr;
  const size_t Mask = Slots.size() - 1;
  for (size_t i = h & Mask;; i = (i + 1) & Mask) {
    const TNameSlot& s = Slots[i];
    if (s.Rec == nullptr) return nullptr;
    if (s.Rec != Removed && s.Hash == h && s.Rec->Parent == Folder && HasKey(s.Rec, Key)) return s.Rec;
  }
}

void TDirectoryList::TNameTable::Rehash(size_t More, size_t Load) {
  std::vector<TNameSlot> Old;
  Old.swap(Slots);
  size_t Live = 0;
  for (const TNameSlot& s : Old) Live += s.Rec != nullptr && s.Rec != Removed;
  size_t Size = 1024;
  while ((Live + More) * 4 > Size * Load) Size *= 2;
  Slots.assign(Size, TNameSlot());
  Taken = Live;
  for (const TNameSlot& s : Old) {
    if (s.Rec == nullptr || s.Rec == Removed) continue;
    size_t i = s.Hash & (Size - 1);
    while (Slots[i].Rec != nullptr) i = (i + 1) & (Size - 1);
    Slots[i] = s;
  }
}

void TDirectoryList::TNameTable::Add(TFileRec* Rec, const std::string& Key, uint64_t h) {
  // At three quarters full: twice the slots, or as many again when most of them were removed.
  if ((Taken + 1) * 4 > Slots.size() * 3) Rehash(1, 2);
  const size_t Mask = Slots.size() - 1;
  size_t Free = SIZE_MAX;
  size_t i = h & Mask;
  for (;; i = (i + 1) & Mask) {
    const TNameSlot& s = Slots[i];
    if (s.Rec == nullptr) break;
    if (s.Rec == Removed) {
      if (Free == SIZE_MAX) Free = i;
    } else if (s.Hash == h && s.Rec->Parent == Rec->Parent && HasKey(s.Rec, Key)) {
      return;
    }
  }
  if (Free == SIZE_MAX) {
    Free = i;
    ++Taken;
  }
  Slots[Free] = TNameSlot{Rec, h};
}

void TDirectoryList::TNameTable::Remove(const TFileRec* Rec, uint64_t h) {
  if (Slots.empty()) return;
  const size_t Mask = Slots.size() - 1;
  for (size_t i = h & Mask; Slots[i].Rec != nullptr; i = (i + 1) & Mask)
    if (Slots[i].Rec == Rec && Slots[i].Hash == h) {
      Slots[i].Rec = Removed;
      return;
    }
}

void TDirectoryList::TNameTable::Clear() {
  Slots.clear();
  Slots.shrink_to_fit();
  Taken = 0;
}

void TDirectoryList::Reserve(size_t More) {
  Items.reserve(Items.size() + More);
  // Full to three quarters at most once they are all filed, as growing one by one would leave it.
  AnsiNames.Reserve(More);
}

void TDirectoryList::AddName(TFileRec* Rec, uint64_t h) {
  AnsiNames.Add(Rec, Rec->UpperName, h);
  AddUnicodeName(Rec);
}

void TDirectoryList::AddUnicodeName(TFileRec* Rec) {
  if (UnicodeIsAnsi(Rec)) return;
  const std::string Key = UnicodeUpperCase(Rec->UnicodeName());
  UnicodeNames.Add(Rec, Key, NameHash(Rec->Parent, Key));
}

void TDirectoryList::RemoveName(TFileRec* Rec, const std::string& UpperName) {
  AnsiNames.Remove(Rec, NameHash(Rec->Parent, UpperName));
  RemoveUnicodeName(Rec);
}

void TDirectoryList::RemoveUnicodeName(TFileRec* Rec) {
  if (UnicodeIsAnsi(Rec)) return;
  UnicodeNames.Remove(Rec, NameHash(Rec->Parent, UnicodeUpperCase(Rec->UnicodeName())));
}

TFileRec* TDirectoryList::FindUnicodeName(const TFileRec* Folder, const std::string& Key) const {
  if (TFileRec* Found = UnicodeNames.Find(Folder, Key, NameHash(Folder, Key))) return Found;
  // A name in ASCII that is its own ANSI name is filed with the ANSI names only.
  for (char c : Key)
    if (static_cast<uint8_t>(c) >= 0x80) return nullptr;
  TFileRec* Ansi = FindName(Folder, Key);
  return Ansi != nullptr && UnicodeIsAnsi(Ansi) ? Ansi : nullptr;
}

void TDirectoryList::Add(TFileRec* Rec) {
  Grow();
  Items.push_back(Rec);
}

TDirectoryList::TFolderIndex& TDirectoryList::IndexOf(TFileRec* Folder) {
  // Entries are mostly filed folder by folder.
  if (Folder == LastFolder) return *LastIndex;
  auto Found = Folders.find(Folder);
  if (Found != Folders.end()) {
    LastFolder = Folder;
    LastIndex = &Found->second;
    return Found->second;
  }
  // First use: take in whatever is already linked below the folder.
  TFolderIndex& Index = Folders[Folder];
  LastFolder = Folder;
  LastIndex = &Index;
  for (TFileRec* Child = Folder->FirstChild; Child != nullptr; Child = Child->NextSibling) {
    // The index holds the child's own Parent and name: a child linked by hand to another
    // record cannot be found through this folder.
    if (Child->Parent == Folder) AddName(Child);
    Index.LastChild = Child;
  }
  return Index;
}

const TDirectoryList::TFolderIndex* TDirectoryList::FindIndex(const TFileRec* Folder) const {
  auto Found = Folders.find(Folder);
  return Found != Folders.end() ? &Found->second : nullptr;
}

void TDirectoryList::AddChild(TFileRec* Rec) {
  Grow();
  TFileRec* Parent = Rec->Parent;
  if (Parent != nullptr) {
    TFolderIndex& Index = IndexOf(Parent);
    if (Parent->FirstChild == nullptr)
      Parent->FirstChild = Rec;
    else
      Index.LastChild->NextSibling = Rec;
    Index.LastChild = Rec;
    AddName(Rec);
  }
  Items.push_back(Rec);
}

void TDirectoryList::AddUniqueChild(TFileRec* Rec) {
  TFileRec* Parent = Rec->Parent;
  if (Parent == nullptr) {
    Add(Rec);
    return;
  }
  TFolderIndex& Index = IndexOf(Parent);
  const uint64_t h = NameHash(Parent, Rec->UpperName);
  // An ASCII name that is its own ANSI name has the same key, and hash, in both tables.
  if (AnsiNames.Find(Parent, Rec->UpperName, h) != nullptr || !UnicodeIsAnsi(Rec) ||
      UnicodeNames.Find(Parent, Rec->UpperName, h) != nullptr) {
    MakeUniqueName(Rec);
    AddChild(Rec);
    return;
  }
  // No sibling has the name: AddChild, with what was looked up already.
  Grow();
  if (Parent->FirstChild == nullptr)
    Parent->FirstChild = Rec;
  else
    Index.LastChild->NextSibling = Rec;
  Index.LastChild = Rec;
  AddName(Rec, h);
  Items.push_back(Rec);
}

void TDirectoryList::Clear() {
  Items.clear();
  Items.shrink_to_fit();
  Slots = 0;
  Folders.clear();
  LastFolder = nullptr;
  AnsiNames.Clear();
  UnicodeNames.Clear();
}

void TDirectoryList::ClearAndDispose() {
  for (TFileRec* Rec : Items) delete Rec;
  Clear();
}

void TDirectoryList::DisposeChildren(TFileRec* Folder, int32_t From) {
  const size_t First = static_cast<size_t>(std::max<int32_t>(From, 0));
  if (First >= Items.size()) return;
  for (size_t i = First; i < Items.size(); ++i) RemoveName(Items[i], Items[i]->UpperName);
  Folders.erase(Folder);
  LastFolder = nullptr;
  Folder->FirstChild = nullptr;
  for (size_t i = First; i < Items.size(); ++i) delete Items[i];
  Items.resize(First);
}

TFileRec* TDirectoryList::FindChild(const TFileRec* Folder, const std::string& UpperName) const {
  if (FindIndex(Folder) != nullptr) return FindName(Folder, UpperName);
  for (TFileRec* Child = Folder->FirstChild; Child != nullptr; Child = Child->NextSibling)
    if (Child->UpperName == UpperName) return Child;
  return nullptr;
}

TFileRec* TDirectoryList::FindUnicodeChild(const TFileRec* Folder, const std::string& UnicodeUpper) const {
  if (FindIndex(Folder) != nullptr) return FindUnicodeName(Folder, UnicodeUpper);
  for (TFileRec* Child = Folder->FirstChild; Child != nullptr; Child = Child->NextSibling)
    if (UnicodeKey(Child) == UnicodeUpper) return Child;
  return nullptr;
}

std::string Decorate(const std::string& Name, int n, bool IsFolder) {
  const std::string Mark = " (" + std::to_string(n) + ")";
  const size_t Dot = IsFolder ? std::string::npos : Name.find_last_of('.');
  if (Dot == std::string::npos) return Name + Mark;
  return Name.substr(0, Dot) + Mark + Name.substr(Dot, 1000);
}

void TDirectoryList::Rename(TFileRec* Rec, const std::string& NewName) {
  const std::string OldUpper = Rec->UpperName;
  const bool Indexed = Rec->Parent != nullptr && Folders.count(Rec->Parent) != 0;
  const bool Named = Indexed && FindName(Rec->Parent, OldUpper) == Rec;
  if (Named) RemoveName(Rec, OldUpper);
  else if (Indexed) RemoveUnicodeName(Rec);
  Rec->SetAnsiName(NewName);
  Rec->UpperName = Host.UpperCase(NewName);
  if (!Indexed) return;
  if (Named) {
    // Another sibling of the old name (filed without a unique name) takes its place.
    for (TFileRec* Child = Rec->Parent->FirstChild; Child != nullptr; Child = Child->NextSibling)
      if (Child != Rec && Child->UpperName == OldUpper && Child->Parent == Rec->Parent) {
        AddName(Child);
        break;
      }
  }
  AddName(Rec);
}

void TDirectoryList::RenameUnicode(TFileRec* Rec, const std::string& NewName) {
  const bool Indexed = Rec->Parent != nullptr && Folders.count(Rec->Parent) != 0;
  if (Indexed) {
    // Found through the ANSI names, or through its own.
    if (UnicodeIsAnsi(Rec)) {
      Rec->SetUnicodeName(NewName);
      AddUnicodeName(Rec);
      return;
    }
    RemoveUnicodeName(Rec);
  }
  Rec->SetUnicodeName(NewName);
  if (Indexed) AddUnicodeName(Rec);
}

void TDirectoryList::MakeUniqueName(TFileRec* Rec) {
  TFileRec* Parent = Rec->Parent;
  if (Parent == nullptr) return;
  TFolderIndex& Index = IndexOf(Parent);
  TFileRec* Sibling = FindChild(Parent, Rec->UpperName);
  if (Sibling != nullptr) {
    const bool Folder = Rec->IsFolder();
    int& Next = Index.NextNumber[Folder ? Rec->UpperName + '\\' : Rec->UpperName];
    int n = Next > 1 ? Next : 1;
    while (FindChild(Parent, Decorate(Rec->UpperName, n, Folder)) != nullptr) ++n;
    Next = n + 1;
    if (Rec->Erased) {
      Rec->SetAnsiName(Decorate(Rec->Name, n, Folder));
      Rec->UpperName = Host.UpperCase(Rec->Name);
    } else {
      // A newly found existing folder keeps its name; the erased entry filed before it yields.
      Rename(Sibling, Decorate(Sibling->Name, n, Folder));
    }
  }
  MakeUniqueUnicodeName(Rec, Index);
}

void TDirectoryList::MakeUniqueUnicodeName(TFileRec* Rec, TFolderIndex& Index) {
  TFileRec* Parent = Rec->Parent;
  const std::string Key = UnicodeKey(Rec);
  TFileRec* Sibling = FindUnicodeChild(Parent, Key);
  if (Sibling == nullptr || Sibling == Rec) return;
  const bool Folder = Rec->IsFolder();
  int& Next = Index.NextUnicodeNumber[Folder ? Key + '\\' : Key];
  int n = Next > 1 ? Next : 1;
  while (FindUnicodeChild(Parent, Decorate(Key, n, Folder)) != nullptr) ++n;
  Next = n + 1;
  if (Rec->Erased) {
    Rec->SetUnicodeName(Decorate(std::string(Rec->UnicodeName()), n, Folder));
  } else {
    RenameUnicode(Sibling, Decorate(std::string(Sibling->UnicodeName()), n, Folder));
  }
}

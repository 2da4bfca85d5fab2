#include "directory_list.h"

#include <algorithm>
#include <functional>

#include "engine_host.h"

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

TFileRec* TDirectoryList::FindName(const TFileRec* Folder, const std::string& UpperName, uint64_t h) const {
  if (NameSlots.empty()) return nullptr;
  const size_t Mask = NameSlots.size() - 1;
  for (size_t i = h & Mask;; i = (i + 1) & Mask) {
    const TNameSlot& s = NameSlots[i];
    if (s.Rec == nullptr) return nullptr;
    if (s.Rec != Removed && s.Hash == h && s.Rec->Parent == Folder && s.Rec->UpperName == UpperName) return s.Rec;
  }
}

void TDirectoryList::Rehash(size_t More, size_t Load) {
  std::vector<TNameSlot> Old;
  Old.swap(NameSlots);
  size_t Live = 0;
  for (const TNameSlot& s : Old) Live += s.Rec != nullptr && s.Rec != Removed;
  size_t Size = 1024;
  while ((Live + More) * 4 > Size * Load) Size *= 2;
  NameSlots.assign(Size, TNameSlot());
  NameSlotsTaken = Live;
  for (const TNameSlot& s : Old) {
    if (s.Rec == nullptr || s.Rec == Removed) continue;
    size_t i = s.Hash & (Size - 1);
    while (NameSlots[i].Rec != nullptr) i = (i + 1) & (Size - 1);
    NameSlots[i] = s;
  }
}

void TDirectoryList::Reserve(size_t More) {
  Items.reserve(Items.size() + More);
  // Full to three quarters at most once they are all filed, as growing one by one would leave it.
  if ((NameSlotsTaken + More) * 4 > NameSlots.size() * 3) Rehash(More, 3);
}

void TDirectoryList::AddName(TFileRec* Rec, uint64_t h) {
  // At three quarters full: twice the slots, or as many again when most of them were removed.
  if ((NameSlotsTaken + 1) * 4 > NameSlots.size() * 3) Rehash(1, 2);
  const size_t Mask = NameSlots.size() - 1;
  size_t Free = SIZE_MAX;
  size_t i = h & Mask;
  for (;; i = (i + 1) & Mask) {
    const TNameSlot& s = NameSlots[i];
    if (s.Rec == nullptr) break;
    if (s.Rec == Removed) {
      if (Free == SIZE_MAX) Free = i;
    } else if (s.Hash == h && s.Rec->Parent == Rec->Parent && s.Rec->UpperName == Rec->UpperName) {
      return;
    }
  }
  if (Free == SIZE_MAX) {
    Free = i;
    ++NameSlotsTaken;
  }
  NameSlots[Free] = TNameSlot{Rec, h};
}

void TDirectoryList::RemoveName(TFileRec* Rec, const std::string& UpperName) {
  if (NameSlots.empty()) return;
  const uint64_t h = NameHash(Rec->Parent, UpperName);
  const size_t Mask = NameSlots.size() - 1;
  for (size_t i = h & Mask; NameSlots[i].Rec != nullptr; i = (i + 1) & Mask)
    if (NameSlots[i].Rec == Rec && NameSlots[i].Hash == h) {
      NameSlots[i].Rec = Removed;
      return;
    }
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
  if (FindName(Parent, Rec->UpperName, h) != nullptr) {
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
  NameSlots.clear();
  NameSlots.shrink_to_fit();
  NameSlotsTaken = 0;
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
  Rec->Name = NewName;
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

void TDirectoryList::MakeUniqueName(TFileRec* Rec) {
  TFileRec* Parent = Rec->Parent;
  if (Parent == nullptr) return;
  TFolderIndex& Index = IndexOf(Parent);
  TFileRec* Sibling = FindChild(Parent, Rec->UpperName);
  if (Sibling == nullptr) return;
  const bool Folder = Rec->IsFolder();
  int& Next = Index.NextNumber[Folder ? Rec->UpperName + '\\' : Rec->UpperName];
  int n = Next > 1 ? Next : 1;
  while (FindChild(Parent, Decorate(Rec->UpperName, n, Folder)) != nullptr) ++n;
  Next = n + 1;
  if (Rec->Erased) {
    Rec->Name = Decorate(Rec->Name, n, Folder);
    Rec->UpperName = Host.UpperCase(Rec->Name);
  } else {
    // A newly found existing folder keeps its name; the erased entry filed before it yields.
    Rename(Sibling, Decorate(Sibling->Name, n, Folder));
  }
}

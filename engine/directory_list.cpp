#include "directory_list.h"

#include "engine_host.h"

TDirectoryList::~TDirectoryList() { Clear(); }

void TDirectoryList::Grow() {
  if (static_cast<int32_t>(Items.size()) == Slots) {
    Slots += 1024;
    Items.reserve(static_cast<size_t>(Slots));
  }
}

void TDirectoryList::Add(TFileRec* Rec) {
  Grow();
  Items.push_back(Rec);
}

TDirectoryList::TFolderIndex& TDirectoryList::IndexOf(TFileRec* Folder) {
  auto Found = Folders.find(Folder);
  if (Found != Folders.end()) return Found->second;
  // First use: take in whatever is already linked below the folder.
  TFolderIndex& Index = Folders[Folder];
  for (TFileRec* Child = Folder->FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Index.Names.emplace(Child->UpperName, Child);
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
    Index.Names.emplace(Rec->UpperName, Rec);
  }
  Items.push_back(Rec);
}

void TDirectoryList::Clear() {
  Items.clear();
  Items.shrink_to_fit();
  Slots = 0;
  Folders.clear();
}

void TDirectoryList::ClearAndDispose() {
  for (TFileRec* Rec : Items) delete Rec;
  Clear();
}

TFileRec* TDirectoryList::FindChild(const TFileRec* Folder, const std::string& UpperName) const {
  if (const TFolderIndex* Index = FindIndex(Folder)) {
    auto Found = Index->Names.find(UpperName);
    return Found != Index->Names.end() ? Found->second : nullptr;
  }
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
  Rec->Name = NewName;
  Rec->UpperName = EngineHost().UpperCase(NewName);
  if (Rec->Parent == nullptr) return;
  auto Found = Folders.find(Rec->Parent);
  if (Found == Folders.end()) return;
  auto& Names = Found->second.Names;
  auto Old = Names.find(OldUpper);
  if (Old != Names.end() && Old->second == Rec) {
    Names.erase(Old);
    // Another sibling of the old name (filed without a unique name) takes its place.
    for (TFileRec* Child = Rec->Parent->FirstChild; Child != nullptr; Child = Child->NextSibling)
      if (Child != Rec && Child->UpperName == OldUpper) {
        Names.emplace(OldUpper, Child);
        break;
      }
  }
  Names.emplace(Rec->UpperName, Rec);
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
    Rec->UpperName = EngineHost().UpperCase(Rec->Name);
  } else {
    // A newly found existing folder keeps its name; the erased entry filed before it yields.
    Rename(Sibling, Decorate(Sibling->Name, n, Folder));
  }
}

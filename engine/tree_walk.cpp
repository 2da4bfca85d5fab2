#include "tree_walk.h"

#include "file_system.h"
#include "unicode_text.h"

namespace {

// Asks the cache for the next entry while this one is handled: a large tree's records lie
// scattered over the heap, and the walk reads each once.
inline void PrefetchNext(const TFileRec& Entry) {
  if (Entry.NextSibling != nullptr) __builtin_prefetch(Entry.NextSibling);
}

// A folder the scan reaches, without dropping the tree when it is missing: the walk still
// stands on the tree's entries, so the tree is kept (an engine that reads the whole volume at
// once, NTFS, does not read it again under the walk).
bool ScanFolder(TFileSystem& Engine, const std::string& Folder, TFileRec*& First) {
  First = nullptr;
  if (!Engine.ScanFor(Engine.Host.UpperCase(Folder), TScanMode::KeepTree) || !Engine.WalkPath(Folder)) return false;
  First = Engine.Current->FirstChild;
  return true;
}

struct TWalker {
  TFileSystem& Engine;
  const TVisitEntry& Visit;
  const TTreeWalkLimits& Limits;
  const TFolderScanned& Scanned;
  TTreeWalk Result;

  void Below(const std::string& Folder, TFileRec* First, int Depth) {
    for (TFileRec* e = First; e != nullptr && !Result.Stopped; e = e->NextSibling) {
      PrefetchNext(*e);
      if (!Visit(Folder, *e)) {
        Result.Stopped = true;
        break;
      }
      if (e->IsFolder() && (Limits.EnterContentFolder || e->Kind != TEntryKind::ContentFolder)) Enter(Folder + e->Name.substr(0, HostNameLength) + "\\", Depth + 1);
    }
  }

  void Enter(const std::string& Folder, int Depth) {
    if (Depth > Limits.MaxDepth || Result.Folders >= Limits.MaxFolders) {
      Result.LimitReached = true;
      return;
    }
    TFileRec* First = nullptr;
    const bool Found = ScanFolder(Engine, Folder, First);
    if (Scanned) Scanned(Folder, Found);
    if (!Found) {
      if (Result.Missing.empty()) Result.Missing = Folder;
      return;
    }
    ++Result.Folders;
    Below(Folder, First, Depth);
  }
};

}  // namespace

bool OpenFolder(TFileSystem& Engine, const std::string& Folder, TScanMode Mode, TFileRec*& First) {
  First = nullptr;
  if (!Engine.ScanFor(Folder, Mode)) return false;
  if (!Engine.WalkPath(Folder)) {
    Engine.ClearTree();
    return false;
  }
  First = Engine.Current->FirstChild;
  return true;
}

TTreeWalk WalkTreeBelow(TFileSystem& Engine, const std::string& Folder, TFileRec* First, const TVisitEntry& Visit,
                        const TTreeWalkLimits& Limits, const TFolderScanned& Scanned) {
  TWalker w{Engine, Visit, Limits, Scanned, {}};
  w.Result.Found = true;
  w.Result.Folders = 1;
  w.Below(Folder, First, 0);
  return w.Result;
}

TTreeWalk WalkTree(TFileSystem& Engine, const std::string& Folder, const TVisitEntry& Visit,
                   const TTreeWalkLimits& Limits) {
  TFileRec* First = nullptr;
  if (Limits.MaxFolders < 1 || !ScanFolder(Engine, Folder, First)) return TTreeWalk{};
  return WalkTreeBelow(Engine, Folder, First, Visit, Limits);
}

TFileRec* FindUnicodeEntry(const TFileSystem& Engine, const TFileRec* Folder, const std::string& Name) {
  if (Folder == nullptr || Name.empty()) return nullptr;
  return Engine.Entries.FindUnicodeChild(Folder, UnicodeUpperCase(Name));
}

bool OpenUnicodeFolder(TFileSystem& Engine, const std::string& Folder, TScanMode Mode, TFileRec*& First,
                       std::string& EnginePath) {
  First = nullptr;
  EnginePath = std::string(1, Engine.DriveLetter) + ":\\";
  // The drive's root is opened as asked; the folders below it in the tree that opening made.
  if (!OpenFolder(Engine, EnginePath, Mode, First)) return false;
  const size_t Start = Folder.find('\\');
  size_t At = Start == std::string::npos ? Folder.size() : Start + 1;
  while (At < Folder.size()) {
    size_t End = Folder.find('\\', At);
    if (End == std::string::npos) End = Folder.size();
    const std::string Name = Folder.substr(At, End - At);
    At = End + 1;
    if (Name.empty()) continue;
    TFileRec* Child = FindUnicodeEntry(Engine, Engine.Current, Name);
    if (Child == nullptr || !Child->IsFolder()) {
      First = nullptr;
      return false;
    }
    EnginePath += Child->UpperName + "\\";
    if (!OpenFolder(Engine, EnginePath, TScanMode::KeepTree, First)) return false;
  }
  return true;
}

std::string CutToUnits(const std::string& Name, size_t Units) {
  size_t Count = 0;
  for (size_t i = 0; i < Name.size();) {
    const uint8_t b = static_cast<uint8_t>(Name[i]);
    const size_t Length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    const size_t Need = Length == 4 ? 2 : 1;
    if (Count + Need > Units) return Name.substr(0, i);
    Count += Need;
    i += Length;
  }
  return Name;
}

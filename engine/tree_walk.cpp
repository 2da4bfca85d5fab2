#include "tree_walk.h"

#include "engine_host.h"
#include "file_system.h"
#include "scan_limits.h"

namespace {

// Asks the cache for the next entry while this one is handled: a large tree's records lie
// scattered over the heap, and the walk reads each once.
inline void PrefetchNext(const TFileRec& Entry) {
  if (Entry.NextSibling != nullptr) __builtin_prefetch(Entry.NextSibling);
}

// A folder the scan reaches, without dropping the tree when it is missing: the walk still
// stands on the tree's entries. As after a listing, the folder is the last one listed, so that
// an engine that rescans on a first listing (NTFS) keeps the tree the walk stands on.
bool ScanFolder(TFileSystem& Engine, const std::string& Folder, TFileRec*& First) {
  First = nullptr;
  const std::string Upper = EngineHost().UpperCase(Folder);
  if (!Engine.ScanPath(Upper) || !Engine.WalkPath(Folder)) return false;
  First = Engine.Current->FirstChild;
  LastPath = Upper.substr(0, Upper.size() - 1);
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
      if (e->IsFolder()) Enter(Folder + e->Name.substr(0, HostNameLength) + "\\", Depth + 1);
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

bool OpenFolder(TFileSystem& Engine, const std::string& Folder, TFileRec*& First) {
  First = nullptr;
  if (!Engine.ScanPath(Folder)) return false;
  if (!Engine.WalkPath(Folder)) {
    Engine.ClearTree();
    return false;
  }
  First = Engine.Current->FirstChild;
  return true;
}

TTreeWalk WalkTreeBelow(TFileSystem& Engine, const std::string& Folder, TFileRec* First, const TVisitEntry& Visit,
                        const TTreeWalkLimits& Limits, const TFolderScanned& Scanned) {
  // The folder is the last one listed, as after a listing: the scans below answer from its tree.
  LastPath = EngineHost().UpperCase(Folder.substr(0, Folder.size() - 1));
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

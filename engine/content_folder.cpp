// The made-up folder of files found by their content: "## Found by content" in the root of every
// drive whose engine can carve, with a folder per format inside, filled by a carving scan of the
// free clusters the first time it is entered.
#include <algorithm>
#include <cstdio>
#include <map>

#include "carve/carve_scan.h"
#include "file_system.h"
#include "settings/text_ids.h"
#include "tree_walk.h"

namespace {

// Tells the scan dialog how the carving goes: the percentage and the files found so far; Escape
// in it sets the engine's Cancelled, which stops the scan.
class TCarveDialogProgress : public TCarveProgress {
 public:
  explicit TCarveDialogProgress(TFileSystem& AEngine) : Engine(AEngine) {}
  bool Step(uint64_t Done, uint64_t Total, uint64_t Found) override {
    const int Percent = Total != 0 ? static_cast<int>(std::min<uint64_t>(100, Done * 100 / Total)) : 100;
    if (Percent != LastPercent) {
      LastPercent = Percent;
      Engine.Host.SetProgressPercent(Percent);
    }
    if (Found != LastFound) {
      LastFound = Found;
      TTextArg Count(static_cast<int32_t>(std::min<uint64_t>(Found, INT32_MAX)));
      Engine.Host.SetScanLine(Engine.Host.FormatText(TXT_FILES_FOUND, {Engine.DriveLetter, Count}));
    }
    Engine.Host.ProcessProgressMessages();
    return !Engine.Cancelled;
  }

 private:
  TFileSystem& Engine;
  int LastPercent = -1;
  uint64_t LastFound = UINT64_MAX;
};

std::unique_ptr<TFileRec> MadeUpFolder(TEngineHost& Host, const std::string& Ansi, const std::string& Utf8) {
  auto Folder = std::make_unique<TFileRec>();
  Folder->SetNames(Ansi, Utf8);
  Folder->UpperName = Host.UpperCase(Ansi);
  Folder->Attributes = AttrFolder;
  Folder->Location = NoLocation;
  Folder->DamageKnown = false;
  // No engine reads it: ScanFor gives the engines the root instead of a path inside it.
  Folder->Kind = TEntryKind::ContentFolder;
  return Folder;
}

TFileRec* ContentFolderOf(const TFileRec& Root) {
  for (TFileRec* e = Root.FirstChild; e != nullptr; e = e->NextSibling)
    if (e->Kind == TEntryKind::ContentFolder) return e;
  return nullptr;
}

}  // namespace

bool TFileSystem::StartClusterOf(TFileRec& Entry, uint32_t& Cluster) {
  Cluster = Entry.Location;
  return Entry.Location != NoLocation && Entry.Location != 0;
}

bool TFileSystem::InContentFolder(const std::string& UpperPath) const {
  if (UpperPath.size() <= 3) return false;
  const std::string Name = Host.UpperCase(Host.AnsiText(TXT_FOUND_BY_CONTENT));
  const std::string First = UpperPath.substr(3, UpperPath.find('\\', 3) == std::string::npos
                                                     ? std::string::npos
                                                     : UpperPath.find('\\', 3) - 3);
  return First == Name;
}

void TFileSystem::ForgetCarved() {
  if (TFileRec* Folder = ContentFolderOf(Root)) Folder->FirstChild = nullptr;
  CarvedTree.clear();
  Carved.clear();
  Carved.shrink_to_fit();
  CarveDone = false;
  CarveStopped = false;
}

bool TFileSystem::ScanFor(const std::string& Path, TScanMode Mode) {
  const bool Content = InContentFolder(Path);
  if (!ScanPath(Content ? Path.substr(0, 3) : Path, Mode)) return false;
  FileContentFolder();
  if (!Content || CarveDone) return true;
  return CarveFreeSpace();
}

void TFileSystem::FileContentFolder() {
  if (!Valid) return;
  TFileRec* Folder = ContentFolderOf(Root);
  if (Folder == nullptr) {
    // Only an engine that can give its clusters shows the folder.
    if (MakeCarveDisk() == nullptr) return;
    auto Made = MadeUpFolder(Host, Host.AnsiText(TXT_FOUND_BY_CONTENT), Host.Text(TXT_FOUND_BY_CONTENT));
    Made->Parent = &Root;
    Folder = Made.release();
    Entries.AddUniqueChild(Folder);
  }
  if (Folder->FirstChild == nullptr && CarveDone) LinkCarvedFiles(Folder);
}

bool TFileSystem::CarveFreeSpace() {
  TCarveOptions Options;
  // The start clusters of the erased files the tree holds: those files are listed already. A
  // lazy engine reads every folder for them.
  TTreeWalkLimits Limits;
  Limits.EnterContentFolder = false;
  WalkTree(*this, std::string(1, DriveLetter) + ":\\", [&](const std::string&, TFileRec& e) {
    uint32_t Cluster;
    if (e.Kind == TEntryKind::Found && e.Erased && !e.IsFolder() && e.Size != 0 && StartClusterOf(e, Cluster))
      Options.Excluded.push_back(Cluster);
    return true;
  }, Limits);
  std::sort(Options.Excluded.begin(), Options.Excluded.end());
  Options.Excluded.erase(std::unique(Options.Excluded.begin(), Options.Excluded.end()), Options.Excluded.end());

  if (!OpenVolume()) return false;
  std::unique_ptr<TCarveDisk> Disk = MakeCarveDisk();
  if (Disk == nullptr) {
    CloseVolume();
    return false;
  }
  TTextArg None(0);
  Host.BeginScanDialog(*this, Host.Text(TXT_CARVING), Host.FormatText(TXT_FILES_FOUND, {DriveLetter, None}));
  SetCancelled(false);
  TCarveDialogProgress Progress(*this);
  TCarveResult Result = CarveVolume(*Disk, Options, Progress);
  Host.EndScanDialog();
  Disk.reset();
  CloseVolume();
  SetCancelled(false);
  ForgetCarved();
  Carved = std::move(Result.Files);
  CarveStopped = Result.Stopped;
  CarveDone = true;
  if (TFileRec* Folder = ContentFolderOf(Root)) LinkCarvedFiles(Folder);
  return true;
}

void TFileSystem::LinkCarvedFiles(TFileRec* Folder) {
  if (CarvedTree.empty()) {
    // A folder per extension, in the order of their names; the files in each by start cluster.
    // Their names are unique by construction: they are kept here, not among the tree's entries,
    // so that they outlive the tree's rescans.
    std::map<std::string, std::vector<uint32_t>> ByExtension;
    for (uint32_t i = 0; i < Carved.size(); ++i) ByExtension[Carved[i].Extension].push_back(i);
    CarvedTree.reserve(Carved.size() + ByExtension.size() + 1);
    // First the entry that asks for the scan again, as in NTFS folders.
    auto Rescan = std::make_unique<TFileRec>();
    const std::string RescanName = RescanEntryText(Host.AnsiText(TXT_RESCAN_DISK));
    Rescan->SetNames(RescanName, Host.AnsiToUtf8(RescanName));
    Rescan->UpperName = Host.UpperCase(RescanName);
    // Not an erased file: walks that gather the erased entries pass it by.
    Rescan->Erased = 0;
    Rescan->Location = NoLocation;
    Rescan->DamageKnown = false;
    Rescan->Kind = TEntryKind::Rescan;
    CarvedTree.push_back(std::move(Rescan));
    for (const auto& Kind : ByExtension) {
      CarvedTree.push_back(MadeUpFolder(Host, Kind.first, Kind.first));
      TFileRec* Sub = CarvedTree.back().get();
      TFileRec** Next = &Sub->FirstChild;
      for (uint32_t i : Kind.second) {
        const TCarvedFile& c = Carved[i];
        char Number[32];
        snprintf(Number, sizeof(Number), "c%08u.", c.StartCluster);
        auto Rec = std::make_unique<TFileRec>();
        const std::string Name = Number + c.Extension;
        Rec->SetNames(Name, Name);
        Rec->UpperName = Host.UpperCase(Name);
        Rec->Size = c.Size;
        Rec->SizeForm = TSizeForm::Unsigned;
        Rec->Attributes = AttrArchive;
        Rec->Location = i;
        Rec->Kind = TEntryKind::Carved;
        // Carved from free clusters only: none of them is in use.
        Rec->Damage = 0;
        Rec->DamageKnown = true;
        Rec->WriteDate = Rec->CreateDate = Rec->AccessDate = c.DosDate;
        Rec->WriteTime = Rec->CreateTime = Rec->AccessTime = c.DosTime;
        Rec->Parent = Sub;
        *Next = Rec.get();
        Next = &Rec->NextSibling;
        CarvedTree.push_back(std::move(Rec));
      }
    }
  }
  TFileRec** Next = &Folder->FirstChild;
  for (const auto& e : CarvedTree)
    if (e->Kind == TEntryKind::ContentFolder || e->Kind == TEntryKind::Rescan) {
      e->Parent = Folder;
      e->NextSibling = nullptr;
      *Next = e.get();
      Next = &e->NextSibling;
    }
}

namespace {

// A carved file's clusters, through the engine's carving disk.
uint32_t CarvedCluster(const TCarvedFile& File, uint64_t Index, bool& Found) {
  Found = false;
  for (const TClusterRun& r : File.Runs) {
    if (Index < r.Count) {
      Found = true;
      return static_cast<uint32_t>(r.First + Index);
    }
    Index -= r.Count;
  }
  return 0;
}

uint64_t CarvedClusters(const TCarvedFile& File) {
  uint64_t n = 0;
  for (const TClusterRun& r : File.Runs) n += r.Count;
  return n;
}

}  // namespace

bool TFileSystem::BeginSource(TFileRec& Entry) {
  if (Entry.Kind != TEntryKind::Carved) return BeginRead(Entry);
  if (CarvedOf(Entry) == nullptr) return false;
  CarvedReader = MakeCarveDisk();
  return CarvedReader != nullptr && CarvedReader->BytesPerCluster() == BytesPerCluster;
}

bool TFileSystem::ReadSource(TFileRec& Entry, uint32_t Index, uint8_t* Buffer) {
  if (Entry.Kind != TEntryKind::Carved) return ReadCluster(Entry, Index, Buffer);
  const TCarvedFile* File = CarvedOf(Entry);
  if (File == nullptr || CarvedReader == nullptr) return false;
  bool Found;
  const uint32_t Cluster = CarvedCluster(*File, Index, Found);
  return Found && CarvedReader->ReadClusters(Cluster, 1, Buffer);
}

void TFileSystem::EndSource(TFileRec& Entry) {
  if (Entry.Kind != TEntryKind::Carved) return EndRead(Entry);
  CarvedReader.reset();
}

uint64_t TFileSystem::SourceReadable(const TFileRec& Entry) const {
  if (Entry.Kind != TEntryKind::Carved) return ReadableClusters(Entry);
  const TCarvedFile* File = CarvedOf(Entry);
  return File != nullptr ? CarvedClusters(*File) : 0;
}

uint64_t TFileSystem::SourceHoles(const TFileRec& Entry, uint64_t Index) const {
  return Entry.Kind != TEntryKind::Carved ? HoleClusters(Entry, Index) : 0;
}

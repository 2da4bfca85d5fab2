// Inferring the start cluster of an erased FAT32 file whose upper half Windows cleared, from what
// the volume itself says: which candidate runs are free, where the erased siblings before and
// after it lie (files written one after the other follow each other), the upper halves of the
// folder's and the confirmed siblings' starts, and what the candidate's first sector looks like.
#include <algorithm>
#include <cstring>
#include <set>

#include "../engine/byte_reader.h"
#include "../filetypes/ft_checker.h"
#include "fat.h"

namespace {

// At most this many clusters of a candidate run are counted free or in use: enough to tell a
// free run from one over live data, and it keeps a large file's cost bounded.
constexpr uint64_t CountedClusters = 4096;
// The weights of the evidence. A lone candidate or one ahead of the next by Margin is taken.
constexpr int UsedStart = -100;       // its first cluster holds live data
constexpr int FreeRun = 30;           // times the share of the run that is free
constexpr int FollowsSibling = 60;    // starts where the erased sibling before it ends
constexpr int LeadsToSibling = 60;    // ends where the erased sibling after it starts
constexpr int ParentHalf = 20;        // the upper half of the folder's own start
constexpr int SiblingHalf = 10;       // the upper half of a confirmed sibling's start
constexpr int LooksLikeFolder = -80;  // its first sector starts a folder
constexpr int LooksLikeOther = -50;   // its first sector is another type's, by a telling record
constexpr int Margin = 25;

// Extensions whose files are zip archives inside: a zip header is their own.
bool ZipInside(const std::string& Extension) {
  static const std::set<std::string> Zips = {"zip", "jar", "docx", "xlsx", "pptx", "docm", "xlsm", "pptm",
                                             "odt", "ods",  "odp",  "odg",  "epub", "apk",  "xpi",  "kmz",
                                             "cbz", "vsdx", "3mf",  "nupkg", "whl"};
  return Zips.count(Extension) != 0;
}
// And those whose files are OLE compound documents.
bool CompoundInside(const std::string& Extension) {
  static const std::set<std::string> Compound = {"doc", "dot", "xls", "xlt", "ppt", "pps", "pot", "msg",
                                                 "msi", "pub", "vsd", "fla", "db",  "mpp", "wps"};
  return Compound.count(Extension) != 0;
}

}  // namespace

bool TFAT::InferenceApplies(const TFileRec& Entry) const {
  return Options.Infer && FatType == Fat32 && ClusterCount > 0x10000 && Entry.Erased && !Entry.IsFolder() &&
         Entry.Size != 0 && Entry.Parent != nullptr && Entry.Location <= 0xFFFF && !Entry.HasMark(MarkStartByType);
}

uint32_t TFAT::ClustersOf(uint32_t Size) const {
  return BytesPerCluster != 0 ? Size / BytesPerCluster + (Size % BytesPerCluster != 0 ? 1 : 0) : 0;
}

uint32_t TFAT::NextFreeCluster(uint64_t From) {
  // Bounded by the volume: one pass at most.
  for (uint64_t c = std::max<uint64_t>(From, 2); c <= static_cast<uint64_t>(ClusterCount) + 1; ++c)
    if (GetFatEntry(static_cast<uint32_t>(c)) == 0) return static_cast<uint32_t>(c);
  return 0;
}

uint64_t TFAT::FreeRunEnd(uint32_t Start, uint32_t Clusters) {
  // As smart mode reads it: the free clusters from Start on, stepping over those in use.
  uint64_t c = Start;
  const uint64_t Last = static_cast<uint64_t>(ClusterCount) + 1;
  for (uint32_t Taken = 0; Taken < Clusters && c <= Last; ++c)
    if (GetFatEntry(static_cast<uint32_t>(c)) == 0) ++Taken;
  return c;
}

std::string TFAT::OtherTypeOf(const std::string& Extension, const uint8_t* Sector, uint32_t Length) const {
  if (FileTypes == nullptr || !FileTypes->TableValid) return std::string();
  // One extension of each binary telling record: a header none of the file's own formats has.
  static const char* const Telling[] = {"7z", "zip", "png", "jpg", "bmp", "doc", "mp3", "tar", "arc", "lzh", "ace"};
  for (const char* Other : Telling) {
    if (!FileTypes->CheckFile(Other, Sector, Length) || FileTypes->CheckFile(Extension, Sector, Length)) continue;
    if (strcmp(Other, "zip") == 0 && ZipInside(Extension)) continue;
    if (strcmp(Other, "doc") == 0 && CompoundInside(Extension)) continue;
    return Other;
  }
  return std::string();
}

void TFAT::InferFolderStarts(TFileRec& Folder) {
  if (!InferredFolders.insert(&Folder).second) return;
  struct TFile {
    TFileRec* Rec;
    uint32_t Clusters;
    bool Pending;        // its start is to be inferred
    bool Known = false;  // its start is decided (stored, found by type, or inferred)
    uint32_t Start = 0;
    uint64_t End = 0;    // the cluster after its run
  };
  std::vector<TFile> Files;
  std::set<uint32_t> Halves;  // upper halves of confirmed starts
  uint32_t FolderHalf = 0;
  const bool HasFolderHalf = (&Folder == &Root) || Folder.Location > 0xFFFF || !Folder.Erased;
  if (HasFolderHalf) FolderHalf = Folder.Location >> 16;
  std::vector<uint8_t> Sector(static_cast<size_t>(std::max(BytesPerSector, 1)));
  // Every erased file of the folder in directory order; the confirmed ones first decided.
  for (TFileRec* e = Folder.FirstChild; e != nullptr; e = e->NextSibling) {
    if (e->Parent != &Folder) continue;
    if (e->IsFolder()) {
      if (e->Location > 0xFFFF || !e->Erased) Halves.insert(e->Location >> 16);
      continue;
    }
    if (!e->Erased || e->Size == 0) continue;
    TFile f{e, ClustersOf(e->Size), false};
    if (e->Location > 0xFFFF) {
      f.Known = true;
      f.Start = e->Location;
    } else if (uint32_t ByType = Options.TypeMatch ? TypeMatchedStart(*e) : 0) {
      f.Known = true;
      f.Start = ByType;
      StartDecisions[e] = TStartDecision{ByType, TStartFound::FileType, {}};
    } else {
      f.Pending = true;
    }
    if (f.Known) {
      f.End = FreeRunEnd(f.Start, f.Clusters);
      if (e->Location > 0xFFFF || f.Start > 0xFFFF) Halves.insert(f.Start >> 16);
    }
    Files.push_back(f);
  }

  struct TScored {
    uint32_t Start;
    int Score;
  };
  auto Decide = [&](size_t i, bool Final) {
    TFile& f = Files[i];
    const std::string Extension = TFTChecker::ExtractExtension(f.Rec->Name);
    const uint32_t Length = std::min<uint32_t>(static_cast<uint32_t>(Sector.size()), f.Rec->Size);
    // The decided siblings on either side.
    const TFile* Before = nullptr;
    for (size_t k = i; k-- > 0;)
      if (Files[k].Known) {
        Before = &Files[k];
        break;
      }
    const TFile* After = nullptr;
    for (size_t k = i + 1; k < Files.size(); ++k)
      if (Files[k].Known) {
        After = &Files[k];
        break;
      }
    const uint32_t BeforeEnds = Before != nullptr ? NextFreeCluster(Before->End) : 0;
    std::vector<TScored> Scored;
    for (uint32_t c : Candidates(f.Rec->Location)) {
      if (c < 2 || c > ClusterCount + 1) continue;
      int Score = 0;
      if (GetFatEntry(c) != 0) Score += UsedStart;
      const uint64_t Counted = std::min<uint64_t>(f.Clusters, CountedClusters);
      uint64_t Free = 0;
      for (uint64_t k = 0; k < Counted && c + k <= static_cast<uint64_t>(ClusterCount) + 1; ++k)
        Free += GetFatEntry(static_cast<uint32_t>(c + k)) == 0;
      if (Counted != 0) Score += static_cast<int>(FreeRun * Free / Counted);
      if (Before != nullptr && (c == Before->End || c == BeforeEnds)) Score += FollowsSibling;
      if (After != nullptr) {
        const uint64_t End = FreeRunEnd(c, f.Clusters);
        if (End == After->Start || (End <= ClusterCount + 1 && NextFreeCluster(End) == After->Start)) Score += LeadsToSibling;
      }
      if (HasFolderHalf && (c >> 16) == FolderHalf) Score += ParentHalf;
      if (Halves.count(c >> 16) != 0) Score += SiblingHalf;
      if (BytesPerSector > 0 && ReadSectors(ClusterToSector(c), 1, Sector.data())) {
        if (IsFolderStart(TByteReader(Sector.data(), Sector.size())))
          Score += LooksLikeFolder;
        else if (!OtherTypeOf(Extension, Sector.data(), Length).empty())
          Score += LooksLikeOther;
      }
      Scored.push_back({c, Score});
    }
    if (Scored.empty()) return;
    std::stable_sort(Scored.begin(), Scored.end(), [](const TScored& a, const TScored& b) { return a.Score > b.Score; });
    const bool Clear = Scored.size() == 1 || Scored[0].Score - Scored[1].Score >= Margin;
    if (!Clear && !Final) return;
    TStartDecision d;
    d.Start = Scored[0].Start;
    d.How = Scored.size() == 1 ? TStartFound::Stored : Clear ? TStartFound::Inferred : TStartFound::Uncertain;
    for (size_t k = 1; k < Scored.size(); ++k) d.Others.push_back(Scored[k].Start);
    StartDecisions[f.Rec] = d;
    f.Known = true;
    f.Pending = false;
    f.Start = d.Start;
    f.End = FreeRunEnd(f.Start, f.Clusters);
  };
  // The clear cases first, in directory order, so that each helps the next; then once more with
  // the neighbours those decided; then the rest as best they can be.
  for (int Round = 0; Round < 2; ++Round)
    for (size_t i = 0; i < Files.size(); ++i)
      if (Files[i].Pending) Decide(i, false);
  for (size_t i = 0; i < Files.size(); ++i)
    if (Files[i].Pending) Decide(i, true);
}

uint32_t TFAT::TypeMatchedStart(const TFileRec& Entry) {
  TFileRec Copy = Entry;
  MatchFileType(Copy, Copy.Size);
  return Copy.HasMark(MarkStartByType) ? Copy.Location : 0;
}

const TFAT::TStartDecision* TFAT::StartDecisionOf(const TFileRec& Entry) const {
  auto Found = StartDecisions.find(&Entry);
  if (Found == StartDecisions.end() && Entry.Parent != nullptr) {
    // A copy of the tree's record: found by its name among its folder's entries.
    if (const TFileRec* Rec = Entries.FindChild(Entry.Parent, Entry.UpperName)) Found = StartDecisions.find(Rec);
  }
  return Found != StartDecisions.end() ? &Found->second : nullptr;
}

void TFAT::InferStart(TFileRec& Entry) {
  if (!InferenceApplies(Entry)) return;
  TFileRec* Folder = Entry.Parent;
  InferFolderStarts(*Folder);
  const TStartDecision* d = StartDecisionOf(Entry);
  if (d == nullptr || d->How == TStartFound::FileType) return;
  Entry.Location = d->Start;
}

void TFAT::ForgetInferences() {
  StartDecisions.clear();
  InferredFolders.clear();
}

// Rebuilding an erased FAT file's clusters: the reading modes, the damage estimate, the repair of
// start clusters that lost their upper half, and variants.
#include <algorithm>
#include <cstdio>

#include "../engine/engine_host.h"
#include "../filetypes/ft_checker.h"
#include "../settings/text_ids.h"
#include "fat.h"

void TFAT::LoadDefaultOptions() {
  Options = ReadFatDefaults([this](const TOptionKey& Key) { return Host.ReadOption(Key.Section, Key.Key, Key.Default); });
}

bool TFAT::BeginRead(TFileRec& Entry) {
  LastIndex = -1;
  CurrentCluster = 0;
  ReadMode = !Entry.Erased ? TReadMode::FollowTable
             : (Options.Smart && Entry.DamageKnown && Entry.Damage > 0) ? TReadMode::ConsecutiveFree
                                                                        : TReadMode::Consecutive;
  return true;
}

bool TFAT::ReadCluster(TFileRec& Entry, uint32_t Index, uint8_t* Buffer) {
  auto Advance = [this] {
    if (ReadMode == TReadMode::FollowTable) {
      CurrentCluster = GetFatEntry(CurrentCluster);
    } else if (ReadMode == TReadMode::Consecutive) {
      ++CurrentCluster;
    } else {
      // Clusters run from 2 to ClusterCount + 1; past the last, the read below fails.
      ++CurrentCluster;
      while (CurrentCluster <= ClusterCount + 1 && GetFatEntry(CurrentCluster) != 0) ++CurrentCluster;
    }
  };
  if (Index > 0 && static_cast<int64_t>(Index) - 1 == LastIndex) {
    Advance();
  } else {
    CurrentCluster = Entry.Location;
    for (uint32_t i = 0; i < Index; ++i) Advance();
  }
  LastIndex = static_cast<int32_t>(Index);
  // A chain or a run that leaves the data area has nothing more to give.
  if (CurrentCluster < 2 || CurrentCluster > ClusterCount + 1) return false;
  return ReadSectors(ClusterToSector(CurrentCluster), SectorsPerCluster, Buffer);
}

uint8_t TFAT::DamagePercent(uint32_t Start, uint32_t Size) {
  if (BytesPerCluster == 0) return 0;
  const uint64_t N = Size / BytesPerCluster + (Size % BytesPerCluster != 0 ? 1 : 0);
  if (N == 0) return 0;
  uint64_t Used = 0;
  for (uint64_t c = Start; c < Start + N; ++c)
    if (GetFatEntry(static_cast<uint32_t>(c)) != 0) ++Used;
  // One cluster in use among more than a hundred still makes a damaged file, to be read in smart
  // mode and shown so: it never rounds down to 0.
  if (Used == 0) return 0;
  return static_cast<uint8_t>(std::max<uint64_t>(1, Used * 100 / N));
}

std::vector<uint32_t> TFAT::Candidates(uint32_t Location) const {
  std::vector<uint32_t> List;
  // The last cluster is ClusterCount + 1.
  const uint64_t Last = static_cast<uint64_t>(ClusterCount) + 1;
  int64_t H = static_cast<int64_t>(Last >> 16);
  if ((Location & 0xFFFF) > (Last & 0xFFFF)) --H;
  for (int64_t h = 0; h <= H; ++h) List.push_back(static_cast<uint32_t>((h << 16) | (Location & 0xFFFF)));
  return List;
}

void TFAT::MatchFileType(TFileRec& Entry, uint32_t Size) {
  if (FileTypes == nullptr || !FileTypes->TableValid || Entry.IsFolder() || Size == 0 || Entry.Location > 0xFFFF)
    return;
  const std::string Extension = TFTChecker::ExtractExtension(Entry.Name);
  if (Extension.empty() || BytesPerSector <= 0) return;
  const uint32_t Length = std::min<uint32_t>(static_cast<uint32_t>(BytesPerSector), Size);
  std::vector<uint8_t> Sector(static_cast<size_t>(BytesPerSector));
  for (uint32_t Candidate : Candidates(Entry.Location)) {
    if (Candidate < 2 || GetFatEntry(Candidate) != 0) continue;
    if (!ReadSectors(ClusterToSector(Candidate), 1, Sector.data())) continue;
    if (FileTypes->CheckFile(Extension, Sector.data(), Length)) {
      Entry.Location = Candidate;
      Entry.Marks |= MarkStartByType;
      return;
    }
  }
}

bool TFAT::IsFolderStart(const TByteReader& Sector) {
  auto Spaces = [&](size_t From, size_t To) {
    for (size_t i = From; i <= To; ++i)
      if (Sector.U8(i) != ' ') return false;
    return true;
  };
  const uint8_t First = Sector.U8(0);
  const bool Dot = (First == '.' || First == FatDirEntry::ErasedMark) && Spaces(1, 10) &&
                   (Sector.U8(FatDirEntry::Attributes) & AttrFolder);
  const bool DotDot = Sector.U8(32) == '.' && Sector.U8(33) == '.' && Spaces(34, 42) &&
                      (Sector.U8(32 + FatDirEntry::Attributes) & AttrFolder);
  return Sector.Has(0, 64) && Dot && DotDot;
}

bool TFAT::DotEntryMatches(const TFileRec& Entry, const TByteReader& Sector) {
  return Sector.U16(FatDirEntry::CreateDate) == Entry.CreateDate &&
         Sector.U16(FatDirEntry::CreateTime) == Entry.CreateTime &&
         Sector.U8(FatDirEntry::CreateTimeFine) >= Entry.CreateTimeFine;
}

bool TFAT::MatchFolder(TFileRec& Entry) {
  if (BytesPerSector <= 0) return false;
  std::vector<uint8_t> Sector(static_cast<size_t>(BytesPerSector));
  const TByteReader View(Sector.data(), Sector.size());
  auto Passes = [&](uint32_t Candidate) {
    return Candidate >= 2 && Candidate <= ClusterCount + 1 && GetFatEntry(Candidate) == 0 &&
           ReadSectors(ClusterToSector(Candidate), 1, Sector.data()) && IsFolderStart(View) &&
           DotEntryMatches(Entry, View);
  };
  if (Entry.Location > 0xFFFF) return Passes(Entry.Location);
  for (uint32_t Candidate : Candidates(Entry.Location))
    if (Passes(Candidate)) {
      Entry.Location = Candidate;
      return true;
    }
  return false;
}

void TFAT::AnalyzeEntry(TFileRec& Entry) {
  if (Entry.Kind != TEntryKind::Found) return;
  OpenVolume();
  if (Entry.Erased) {
    if (Entry.IsFolder()) {
      if (Options.FolderMatch) MatchFolder(Entry);
    } else {
      if (Options.TypeMatch) MatchFileType(Entry, Entry.Size);
      InferStart(Entry);
      // An empty file has no clusters to judge.
      Entry.DamageKnown = Entry.Size != 0;
      Entry.Damage = Entry.DamageKnown ? DamagePercent(Entry.Location, Entry.Size) : 0;
    }
  }
  CloseVolume();
}

std::unique_ptr<TBitsMap> TFAT::GetClusterMap(const TFileRec& Entry, TMapKind& Kind, uint32_t& Count) {
  Kind = TMapKind::None;
  Count = 0;
  if (Entry.IsFolder() || Entry.Size == 0) return nullptr;
  // Sizes of 2 GiB and more do not fit ClustersForSize's int32_t.
  Count = BytesPerCluster != 0 ? Entry.Size / BytesPerCluster + (Entry.Size % BytesPerCluster != 0 ? 1 : 0) : 0;
  if (ReadMode == TReadMode::FollowTable) {
    Kind = TMapKind::AllUsed;
  } else if (ReadMode == TReadMode::Consecutive) {
    if (Entry.Damage == 0) {
      Kind = TMapKind::AllFree;
    } else if (Entry.Damage == 100) {
      Kind = TMapKind::AllUsed;
    } else {
      auto Map = std::make_unique<TBitsMap>(Count);
      for (uint32_t k = 0; k < Count; ++k) Map->SetBit(k, GetFatEntry(Entry.Location + k) != 0);
      Kind = TMapKind::PerCluster;
      return Map;
    }
  } else if (ReadMode == TReadMode::ConsecutiveFree) {
    Kind = GetFatEntry(Entry.Location) != 0 ? TMapKind::FirstUsed : TMapKind::AllFree;
  }
  return nullptr;
}

bool TFAT::RecoverEntry(TFileRec& Entry, const std::string& Target, bool AHostMode) {
  // A carved file has no variants: its clusters are the ones the scan strung together.
  if (Entry.Kind == TEntryKind::Carved) return TFileSystem::RecoverEntry(Entry, Target, AHostMode);
  std::string Folder, FileName;
  if (!StartRecovery(Target, AHostMode, Folder, FileName)) return false;
  std::vector<TFileRec> Variants;
  const TStartDecision* Decision = StartDecisionOf(Entry);
  const bool Inferred = Decision != nullptr && Decision->Start == Entry.Location &&
                        (Decision->How == TStartFound::Inferred || Decision->How == TStartFound::Uncertain);
  if (Options.Variants && Entry.Size != 0 && (Inferred || Uncertain(Entry))) {
    const size_t Dot = FileName.find_last_of('.');
    const std::string Extension = Dot != std::string::npos ? FileName.substr(Dot) : std::string();
    int n = 1;
    // An inferred start's other candidates go best first.
    for (uint32_t Candidate : Inferred ? Decision->Others : Candidates(Entry.Location)) {
      if (Candidate == Entry.Location || Candidate < 2 || GetFatEntry(Candidate) != 0) continue;
      TFileRec Copy = Entry;
      Copy.Location = Candidate;
      char Number[16];
      snprintf(Number, sizeof(Number), "%03d", n++);
      Copy.Name = FileName + Host.Text(TXT_VARIANT) + Number + Extension;
      Variants.push_back(Copy);
    }
  }
  const uint32_t C = (BytesPerCluster != 0 ? Entry.Size / BytesPerCluster : 0) + 1;
  ProgressTotal = static_cast<int64_t>(C) * static_cast<int64_t>(1 + Variants.size());
  bool Result = false;
  for (size_t i = 0; i <= Variants.size(); ++i) {
    TSaveRec Save;
    Save.Folder = Folder;
    Save.Name = i == 0 ? FileName : Variants[i - 1].Name;
    Save.Entry = i == 0 ? &Entry : &Variants[i - 1];
    Save.ClustersBefore = static_cast<int32_t>(i * C);
    Result = SaveEntry(Save);
    if (!Running) break;
  }
  EndRecovery();
  return Result;
}

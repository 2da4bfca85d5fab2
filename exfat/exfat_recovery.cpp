// Reading an erased exFAT file's clusters for the recovery writer: a contiguous file's run, an
// intact FAT chain, else the run from the first cluster (smart mode: its free clusters only),
// and past the valid data length zeros, which the writer skips over as a hole; the damage
// estimate from the allocation bitmap and the cluster page's map.
#include <algorithm>
#include <cstring>

#include "../engine/bits_map.h"
#include "../engine/engine_host.h"
#include "exfat.h"

uint8_t TExFat::DamagePercent(const TFileRec& Entry) {
  const uint64_t n = ClustersOf(Entry.Size);
  if (n == 0) return 0;
  const TStream* Stream = StreamOf(Entry);
  const bool NoFatChain = Stream != nullptr && Stream->NoFatChain;
  if (!NoFatChain && n > 1 && ChainIntact(Entry.Location, n, true)) return 0;
  uint64_t Used = 0;
  for (uint64_t k = 0; k < n; ++k) {
    const uint64_t c = uint64_t{Entry.Location} + k;
    if (!ValidCluster(c) || ClusterInUse(static_cast<uint32_t>(c))) ++Used;
  }
  // One cluster in use among more than a hundred still makes a damaged file: never 0.
  if (Used == 0) return 0;
  return static_cast<uint8_t>(std::max<uint64_t>(1, Used * 100 / n));
}

void TExFat::AnalyzeEntry(TFileRec& Entry) {
  if (Entry.Kind != TEntryKind::Found || !Entry.Erased || Entry.IsFolder()) return;
  OpenVolume();
  const TStream* Stream = StreamOf(Entry);
  // A set that failed its checksum or lost part of its name is damaged whatever the clusters say.
  const bool SetDamaged = Stream != nullptr && !Stream->ChecksumOk;
  Entry.DamageKnown = Entry.Size != 0 || SetDamaged;
  Entry.Damage = SetDamaged ? 100 : (Entry.Size != 0 ? DamagePercent(Entry) : 0);
  CloseVolume();
}

bool TExFat::BeginRead(TFileRec& Entry) {
  LastIndex = -1;
  CurrentCluster = 0;
  const TStream* Stream = StreamOf(Entry);
  ReadValidLength = Stream != nullptr ? std::min(Stream->ValidLength, Entry.Size) : Entry.Size;
  const uint64_t n = ClustersOf(Entry.Size);
  const bool NoFatChain = Stream != nullptr && Stream->NoFatChain;
  if (NoFatChain || n <= 1) {
    ReadMode = TExFatReadMode::Contiguous;
  } else if (!Entry.Erased || ChainIntact(Entry.Location, n, true)) {
    ReadMode = TExFatReadMode::Chain;
  } else {
    // The chain is gone: the clusters after the first, and in smart mode only the free ones when
    // some of the run is in use.
    bool AnyUsed = false;
    for (uint64_t k = 0; Smart && !AnyUsed && k < n; ++k) {
      const uint64_t c = uint64_t{Entry.Location} + k;
      AnyUsed = !ValidCluster(c) || ClusterInUse(static_cast<uint32_t>(c));
    }
    ReadMode = AnyUsed ? TExFatReadMode::ContiguousFree : TExFatReadMode::Contiguous;
  }
  return true;
}

bool TExFat::ReadCluster(TFileRec& Entry, uint32_t Index, uint8_t* Buffer) {
  auto Advance = [this] {
    if (ReadMode == TExFatReadMode::Chain) {
      CurrentCluster = GetFatEntry(CurrentCluster);
    } else if (ReadMode == TExFatReadMode::ContiguousFree) {
      // Clusters run to ClusterCount + 1; past the last, the read below fails.
      ++CurrentCluster;
      while (ValidCluster(CurrentCluster) && ClusterInUse(CurrentCluster)) ++CurrentCluster;
    } else {
      ++CurrentCluster;
    }
  };
  if (Index > 0 && static_cast<int64_t>(Index) - 1 == LastIndex) {
    Advance();
  } else {
    CurrentCluster = Entry.Location;
    for (uint32_t i = 0; i < Index && ValidCluster(CurrentCluster); ++i) Advance();
  }
  LastIndex = Index;
  if (!ValidCluster(CurrentCluster)) return false;
  // What lies past the valid data length was never written: it reads as zeros.
  const uint64_t At = uint64_t{Index} * BytesPerCluster;
  if (At >= ReadValidLength) {
    memset(Buffer, 0, BytesPerCluster);
    return true;
  }
  if (!ReadSectors(ClusterToSector(CurrentCluster), SectorsPerCluster, Buffer)) return false;
  if (ReadValidLength - At < BytesPerCluster)
    memset(Buffer + (ReadValidLength - At), 0, static_cast<size_t>(BytesPerCluster - (ReadValidLength - At)));
  return true;
}

uint64_t TExFat::HoleClusters(const TFileRec& Entry, uint64_t Index) const {
  const uint64_t Clusters = ClustersOf(Entry.Size);
  if (BytesPerCluster == 0 || Index >= Clusters || Index * BytesPerCluster < ReadValidLength) return 0;
  return Clusters - Index;
}

std::unique_ptr<TBitsMap> TExFat::GetClusterMap(const TFileRec& Entry, TMapKind& Kind, uint32_t& Count) {
  Kind = TMapKind::None;
  Count = 0;
  if (Entry.IsFolder() || Entry.Size == 0 || BytesPerCluster == 0) return nullptr;
  const uint64_t n = ClustersOf(Entry.Size);
  Count = static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
  if (ReadMode == TExFatReadMode::Chain) {
    Kind = Entry.Erased ? TMapKind::AllFree : TMapKind::AllUsed;
  } else if (ReadMode == TExFatReadMode::ContiguousFree) {
    Kind = ClusterInUse(Entry.Location) ? TMapKind::FirstUsed : TMapKind::AllFree;
  } else {
    auto Map = std::make_unique<TBitsMap>(Count);
    uint32_t Used = 0;
    for (uint32_t k = 0; k < Count; ++k) {
      const uint64_t c = uint64_t{Entry.Location} + k;
      const bool InUse = !ValidCluster(c) || ClusterInUse(static_cast<uint32_t>(c));
      Map->SetBit(k, InUse);
      Used += InUse ? 1 : 0;
    }
    if (Used == 0) {
      Kind = TMapKind::AllFree;
    } else if (Used == Count) {
      Kind = TMapKind::AllUsed;
    } else {
      Kind = TMapKind::PerCluster;
      return Map;
    }
  }
  return nullptr;
}

#include "exfat.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "../engine/bits_map.h"
#include "../engine/engine_host.h"
#include "../engine/unicode_text.h"
#include "../settings/text_ids.h"


TExFat::TExFat(uint8_t ADriveNumber, std::unique_ptr<TVolume> AVolume, const TEngineContext& Context)
    : TFileSystem(ADriveNumber, std::move(AVolume), Context) {
  FileSystemName = "exFAT";
  LoadDefaultOptions();
  Valid = ReadBootRegion();
}

void TExFat::LoadDefaultOptions() { Smart = Host.ReadOption("exFAT", "DefaultSmart", true); }

bool TExFat::OpenVolume() {
  const bool Ok = TFileSystem::OpenVolume();
  FatCacheSector = -1;
  BitmapCacheSector = -1;
  return Ok;
}

std::string TExFat::ReasonText(TExFatBootCheck Check) {
  switch (Check) {
    case TExFatBootCheck::Unreadable: return Host.Text(TXT_EXFAT_UNREADABLE);
    case TExFatBootCheck::Signature: return Host.Text(TXT_EXFAT_NO_BOOT_SECTOR);
    case TExFatBootCheck::Checksum: return Host.Text(TXT_EXFAT_CHECKSUM);
    case TExFatBootCheck::Geometry: return Host.Text(TXT_EXFAT_GEOMETRY);
    case TExFatBootCheck::Layout: return Host.Text(TXT_EXFAT_LAYOUT);
    case TExFatBootCheck::Ok: break;
  }
  return std::string();
}

bool TExFat::TryRegion(uint64_t FirstByte, uint32_t SectorBytes, TExFatGeometry& Out, TExFatBootCheck& Check) {
  std::vector<uint8_t> Region(static_cast<size_t>(SectorBytes) * ExFatBoot::RegionSectors);
  BytesPerSector = static_cast<int32_t>(SectorBytes);
  if (!ReadSectors(FirstByte / SectorBytes, ExFatBoot::RegionSectors, Region.data())) {
    Check = TExFatBootCheck::Unreadable;
    return false;
  }
  Check = ParseExFatBootRegion(TByteReader(Region.data(), Region.size()), SectorBytes, Out);
  return Check == TExFatBootCheck::Ok;
}

bool TExFat::ReadBootRegion() {
  if (!OpenVolume()) return false;
  // The sector size is in the boot sector: sector 0 is read in the largest size first (a device
  // of 4096-byte sectors takes no read of 512 bytes), then in the smallest.
  std::vector<uint8_t> First(1u << ExFatBoot::MaxSectorShift);
  bool Read = false;
  for (const uint32_t Size : {1u << ExFatBoot::MaxSectorShift, 1u << ExFatBoot::MinSectorShift}) {
    BytesPerSector = static_cast<int32_t>(Size);
    if ((Read = ReadSectors(0, 1, First.data()))) break;
  }
  const uint8_t Shift = Read ? First[ExFatBoot::BytesPerSectorShift] : 0;
  const bool ShiftLegal = Shift >= ExFatBoot::MinSectorShift && Shift <= ExFatBoot::MaxSectorShift;
  TExFatGeometry g;
  TExFatBootCheck Main = Read ? TExFatBootCheck::Geometry : TExFatBootCheck::Unreadable;
  bool Ok = ShiftLegal && TryRegion(0, 1u << Shift, g, Main);
  if (!Ok) {
    // The backup region: in the sector size the main one gives, else in each size there is.
    std::vector<uint32_t> Sizes;
    if (ShiftLegal) Sizes.push_back(1u << Shift);
    for (const uint32_t Size : {512u, 4096u, 1024u, 2048u})
      if (std::find(Sizes.begin(), Sizes.end(), Size) == Sizes.end()) Sizes.push_back(Size);
    TExFatBootCheck Backup = TExFatBootCheck::Unreadable;
    for (const uint32_t Size : Sizes)
      if ((Ok = TryRegion(uint64_t{ExFatBoot::BackupRegion} * Size, Size, g, Backup))) break;
    if (Ok) {
      FromBackup = true;
      // The backup's flags are those of the day it was written: the first FAT is the one.
      g.VolumeFlags = 0;
      Host.Message(Host.Text(TXT_WARNING), Host.FormatText(TXT_EXFAT_BACKUP_BOOT, {ReasonText(Main)}));
    } else {
      Host.Message(Host.Text(TXT_WARNING), Host.FormatText(TXT_EXFAT_BOOT, {ReasonText(Main)}));
    }
  }
  if (!Ok) {
    BytesPerSector = 0;
    CloseVolume();
    return false;
  }
  Geometry = g;
  BytesPerSector = static_cast<int32_t>(1u << g.SectorShift);
  SectorsPerCluster = 1u << g.ClusterShift;
  BytesPerCluster = static_cast<uint32_t>(BytesPerSector) * SectorsPerCluster;
  // Clusters the volume does not really hold are none of it: a damaged boot sector may claim far
  // more than the device has.
  const uint64_t HeapEnd = uint64_t{g.HeapOffset} + (uint64_t{g.ClusterCount} << g.ClusterShift);
  const uint64_t Readable = ReadableSectors(*Volume, HeapEnd, static_cast<uint32_t>(BytesPerSector));
  const uint64_t Held = Readable > g.HeapOffset ? (Readable - g.HeapOffset) >> g.ClusterShift : 0;
  ClusterCount = static_cast<uint32_t>(std::min<uint64_t>(g.ClusterCount, Held));
  FatCache.assign(static_cast<size_t>(BytesPerSector), 0);
  BitmapCache.assign(static_cast<size_t>(BytesPerSector), 0);
  CloseVolume();
  return true;
}

uint32_t TExFat::GetFatEntry(uint32_t Cluster) {
  if (FatCache.empty() || Cluster > uint64_t{Geometry.ClusterCount} + 1) return 0;
  // The second FAT of a TexFAT volume is the one in use when the main boot sector says so.
  const uint64_t Table = Geometry.FatOffset + ((Geometry.NumberOfFats == 2 && (Geometry.VolumeFlags & 1)) ? Geometry.FatLength : 0);
  const uint64_t Byte = uint64_t{Cluster} * 4;
  const int64_t Sector = static_cast<int64_t>(Table + Byte / static_cast<uint64_t>(BytesPerSector));
  if (Sector != FatCacheSector) {
    FatCacheSector = -1;
    if (!ReadSectors(static_cast<uint64_t>(Sector), 1, FatCache.data())) return 0;
    FatCacheSector = Sector;
  }
  return TByteReader(FatCache.data(), FatCache.size()).U32(static_cast<size_t>(Byte % static_cast<uint64_t>(BytesPerSector)));
}

bool TExFat::ClusterInUse(uint32_t Cluster) {
  bool InUse = false;
  return ReadClusterUse(Cluster, InUse) && InUse;
}

bool TExFat::ReadClusterUse(uint32_t Cluster, bool& InUse) {
  InUse = false;
  if (!BitmapKnown || !ValidCluster(Cluster) || BytesPerCluster == 0) return false;
  const uint64_t Byte = (uint64_t{Cluster} - 2) / 8;
  const uint64_t Index = Byte / BytesPerCluster;
  if (Index >= BitmapClusters.size()) return false;
  const int64_t Sector =
      static_cast<int64_t>(ClusterToSector(BitmapClusters[Index]) + (Byte % BytesPerCluster) / static_cast<uint64_t>(BytesPerSector));
  if (Sector != BitmapCacheSector) {
    BitmapCacheSector = -1;
    if (!ReadSectors(static_cast<uint64_t>(Sector), 1, BitmapCache.data())) return false;
    BitmapCacheSector = Sector;
  }
  const uint8_t Bits = BitmapCache[static_cast<size_t>(Byte % static_cast<uint64_t>(BytesPerSector))];
  InUse = ((Bits >> ((Cluster - 2) % 8)) & 1) != 0;
  return true;
}

bool TExFat::ChainIntact(uint32_t First, uint64_t Clusters, bool FreeOnly) {
  // A chain that repeats a cluster goes round for ever and never reaches its end mark: exactly
  // Clusters links and then the mark is a chain without repeats.
  uint32_t c = First;
  for (uint64_t i = 0; i < Clusters; ++i) {
    if (!ValidCluster(c) || (FreeOnly && ClusterInUse(c))) return false;
    const uint32_t Next = GetFatEntry(c);
    if (i + 1 == Clusters) return Next == ExFatTable::EndOfChain;
    c = Next;
  }
  return false;
}

std::vector<uint32_t> TExFat::FolderClusters(uint32_t First, uint64_t Length, bool NoFatChain, bool Erased) {
  std::vector<uint32_t> List;
  if (BytesPerCluster == 0 || !ValidCluster(First)) return List;
  const uint64_t Most = std::max<uint64_t>(1, ExFatMaxFolderBytes / BytesPerCluster);
  const uint64_t n = std::min<uint64_t>(std::max<uint64_t>(1, ClustersOf(Length)), Most);
  if (!NoFatChain && (!Erased || ChainIntact(First, n, true))) {
    // The chain, as far as it goes: an existing folder's ends at its mark (the root has no length
    // of its own), stops at a link out of the heap, and is never longer than a folder may be.
    std::unordered_set<uint32_t> Seen;
    uint32_t c = First;
    while (List.size() < n && ValidCluster(c) && Seen.insert(c).second) {
      List.push_back(c);
      c = GetFatEntry(c);
    }
    return List;
  }
  for (uint64_t c = First; List.size() < n && ValidCluster(c); ++c) List.push_back(static_cast<uint32_t>(c));
  return List;
}

const TExFat::TStream* TExFat::StreamOf(const TFileRec& Entry) const {
  auto Found = Streams.find(&Entry);
  if (Found == Streams.end() && Entry.Parent != nullptr) {
    // A copy of the tree's record: found by its name among its folder's entries.
    if (const TFileRec* Rec = Entries.FindChild(Entry.Parent, Entry.UpperName)) Found = Streams.find(Rec);
  }
  return Found != Streams.end() ? &Found->second : nullptr;
}

void TExFat::ClearTree() {
  Streams.clear();
  Entries.ClearAndDispose();
  Root.FirstChild = nullptr;
  Root.Attributes = AttrFolder;
  Root.Marks = 0;
  FatCacheSector = -1;
  BitmapCacheSector = -1;
}

#include "fat.h"

#include <unordered_set>

#include "../engine/boot_geometry.h"
#include "../engine/engine_host.h"
#include "../settings/text_ids.h"

TFAT::TFAT(uint8_t ADriveNumber, std::unique_ptr<TVolume> AVolume, const TEngineContext& Context)
    : TFileSystem(ADriveNumber, std::move(AVolume), Context), Names(Context.Host), FileTypes(Context.FileTypes) {
  LoadDefaultOptions();
  FileSystemName = "FAT";
  Options.Smart = true;
  Valid = ReadBootSector();
}

bool TFAT::OpenVolume() {
  const bool Ok = TFileSystem::OpenVolume();
  CachedFatSector = -1;
  return Ok;
}

uint32_t TFAT::RootDirSectors() const {
  const TByteReader Boot(BootSector.data(), BootSector.size());
  const uint32_t Bps = Boot.U16(FatBoot::BytesPerSector);
  if (Bps == 0) return 0;
  return (static_cast<uint32_t>(Boot.U16(FatBoot::RootEntries)) * 32 + Bps - 1) / Bps;
}

uint32_t TFAT::FirstRootSector() const { return FatSectors * NumberOfFats() + ReservedSectors(); }

bool TFAT::ReadBootSector() {
  if (!OpenVolume()) return false;
  // The sector size is not known before the boot sector is read. One sector of the largest size
  // is whole sectors for a disk of every size (a device of 4096-byte sectors takes no read of 512
  // bytes); a volume shorter than that is read by its first 512. The Windows 9x reader reads one
  // sector of the device whatever the size: the room holds either.
  std::vector<uint8_t> Sector(FatBoot::MaxSectorBytes);
  bool Read = false;
  for (const uint32_t Size : {static_cast<uint32_t>(FatBoot::MaxSectorBytes), static_cast<uint32_t>(FatBoot::Size)}) {
    BytesPerSector = static_cast<int32_t>(Size);
    Read = ReadSectors(0, 1, Sector.data());
    if (Read) break;
  }
  if (!Read) {
    BytesPerSector = 0;
    CloseVolume();
    return false;
  }
  std::copy(Sector.begin(), Sector.begin() + FatBoot::Size, BootSector.begin());
  const TByteReader Boot(BootSector.data(), BootSector.size());
  const uint32_t Bps = Boot.U16(FatBoot::BytesPerSector);
  const uint32_t Spc = Boot.U8(FatBoot::SectorsPerCluster);
  if (Bps == 0 || Spc == 0) {
    Host.Message(Host.Text(TXT_WARNING), Host.Text(TXT_FAT_STRUCTURE));
    CloseVolume();
    return false;
  }
  const uint32_t R = RootDirSectors();
  const uint32_t F = Boot.U16(FatBoot::FatSize16) != 0 ? Boot.U16(FatBoot::FatSize16) : Boot.U32(FatBoot::FatSize32);
  const uint32_t T =
      Boot.U16(FatBoot::TotalSectors16) != 0 ? Boot.U16(FatBoot::TotalSectors16) : Boot.U32(FatBoot::TotalSectors32);
  const uint64_t Overhead = static_cast<uint64_t>(R) + static_cast<uint64_t>(NumberOfFats()) * F + ReservedSectors();
  // A damaged boot sector may claim less room than its own tables take: then there are no clusters.
  ClusterCount = T > Overhead ? static_cast<uint32_t>((T - Overhead) / Spc) : 0;
  FatType = ClusterCount < 4085 ? Fat12 : (ClusterCount < 65525 ? Fat16 : Fat32);
  FatBits = FatType == Fat12 ? 12 : (FatType == Fat16 ? 16 : 32);
  EndOfChain = FatType == Fat12 ? 0xFF8u : (FatType == Fat16 ? 0xFFF8u : 0x0FFFFFF8u);
  BytesPerSector = static_cast<int32_t>(Bps);
  FatSectors = F;
  SectorsPerCluster = static_cast<uint8_t>(Spc);
  FirstDataSector = static_cast<uint32_t>(std::min<uint64_t>(Overhead, 0xFFFFFFFFu));
  BytesPerCluster = Bps * Spc;
  // Only a boot sector whose two geometry fields are both odd is refused.
  const bool Ok = EitherGeometryFieldLegal(Bps, Spc);
  if (!Ok) Host.Message(Host.Text(TXT_WARNING), Host.Text(TXT_FAT_BPB));
  // The cache holds the sectors of one table access: two, since a FAT12 entry may straddle them.
  if (Ok) FatBuffer.assign(static_cast<size_t>(Bps) * 2, 0);
  CloseVolume();
  return Ok;
}

uint64_t TFAT::ClusterToSector(uint32_t Cluster) const {
  return static_cast<uint64_t>(Cluster - 2) * SectorsPerCluster + FirstDataSector;
}

uint32_t TFAT::GetFatEntry(uint32_t Cluster) {
  if (BytesPerSector <= 0 || FatBuffer.empty()) return 0;
  const uint64_t B = static_cast<uint64_t>(FatBits) * Cluster / 8;
  const int64_t S = static_cast<int64_t>(B / static_cast<uint64_t>(BytesPerSector)) + ReservedSectors();
  const uint32_t Count = FatType == Fat12 ? 2 : 1;
  if (S != CachedFatSector) {
    // A read that fails may have filled part of the cache already: it holds no sector then.
    CachedFatSector = -1;
    if (!ReadSectors(static_cast<uint64_t>(S), Count, FatBuffer.data())) return 0;
  }
  CachedFatSector = S;
  const TByteReader Table(FatBuffer.data(), FatBuffer.size());
  const size_t P = static_cast<size_t>(B % static_cast<uint64_t>(BytesPerSector));
  if (FatType == Fat12) {
    const uint16_t Word = Table.U16(P);
    return (Cluster & 1) ? (Word >> 4) : (Word & 0x0FFF);
  }
  if (FatType == Fat16) return Table.U16(P);
  return Table.U32(P);
}

bool TFAT::ReadChain(uint32_t Start, bool FirstOnly, std::vector<uint8_t>& Data) {
  Data.clear();
  if (BytesPerCluster == 0) return false;
  const size_t MaxClusters = std::max<size_t>(1, MaxChainBytes / BytesPerCluster);
  std::unordered_set<uint32_t> Seen;
  uint32_t C = Start;
  for (;;) {
    const size_t At = Data.size();
    Data.resize(At + BytesPerCluster);
    if (C < 2 || C > ClusterCount + 1 || !ReadSectors(ClusterToSector(C), SectorsPerCluster, Data.data() + At)) {
      Data.clear();
      Data.shrink_to_fit();
      return false;
    }
    if (FirstOnly) return true;
    Seen.insert(C);
    C = GetFatEntry(C);
    // A damaged table may lead back into the chain, out of the volume, or on without end.
    if (C < 2 || C >= EndOfChain || C > ClusterCount + 1 || Seen.count(C) != 0 || Seen.size() >= MaxClusters)
      return true;
  }
}

bool TFAT::ReadRootDirectory(std::vector<uint8_t>& Data) {
  Data.clear();
  if (FatType == Fat32) {
    const uint32_t Cluster = TByteReader(BootSector.data(), BootSector.size()).U32(FatBoot::RootCluster);
    Root.Location = Cluster;
    const bool Ok = ReadChain(Cluster, false, Data);
    Root.Size = static_cast<uint32_t>(Data.size());
    return Ok;
  }
  const uint32_t R = RootDirSectors();
  Root.Location = FirstRootSector();
  Root.Size = R * static_cast<uint32_t>(BytesPerSector);
  Data.resize(Root.Size);
  if (R == 0 || !ReadSectors(FirstRootSector(), R, Data.data())) {
    Data.clear();
    return false;
  }
  return true;
}

void TFAT::ClearTree() {
  ForgetInferences();
  Entries.ClearAndDispose();
  FiledEntries = 0;
  Root.FirstChild = nullptr;
  Root.Attributes = AttrFolder;
  Root.Marks = 0;
  CachedFatSector = -1;
}

// The exFAT engine: the boot region (main, else backup), the FAT and the allocation bitmap, the
// lazy scan of folders for erased entry sets, and the recovery of their files.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "../engine/byte_reader.h"
#include "../engine/file_system.h"
#include "exfat_layout.h"

// The geometry a boot region gives, checked.
struct TExFatGeometry {
  uint8_t SectorShift = 0, ClusterShift = 0, NumberOfFats = 0;
  uint64_t VolumeLength = 0;  // sectors
  uint32_t FatOffset = 0, FatLength = 0, HeapOffset = 0, ClusterCount = 0, RootCluster = 0, Serial = 0;
  uint16_t VolumeFlags = 0;
  uint8_t RevisionMajor = 0, RevisionMinor = 0;
  uint8_t PercentInUse = 0xFF;  // 0xFF: not known
};

// Why a boot region was not taken.
enum class TExFatBootCheck : uint8_t { Ok, Unreadable, Signature, Checksum, Geometry, Layout };

// The checksum of the first 11 sectors of a region of SectorBytes sectors (Region holds them).
uint32_t ExFatBootChecksum(const uint8_t* Region, size_t SectorBytes);
// Checks a whole region (12 sectors of SectorBytes bytes) and takes its geometry.
TExFatBootCheck ParseExFatBootRegion(const TByteReader& Region, uint32_t SectorBytes, TExFatGeometry& Out);
// The set checksum over Count entries of 32 bytes; an erased set counts with its in-use bits set
// again, as it was written.
uint16_t ExFatSetChecksum(const uint8_t* Set, size_t Count, bool Erased);

// One file's or folder's entry set as it was read.
struct TExFatSet {
  bool InUse = false;
  bool ChecksumOk = false;
  bool NamePartial = false;  // fewer name units than the stream entry claims
  uint16_t Attributes = 0;
  uint32_t CreateStamp = 0, ModifyStamp = 0, AccessStamp = 0;
  uint8_t Create10ms = 0, Modify10ms = 0;
  uint8_t CreateOffset = 0, ModifyOffset = 0, AccessOffset = 0;
  uint8_t StreamFlags = 0;
  uint32_t FirstCluster = 0;
  uint64_t DataLength = 0, ValidLength = 0;
  std::u16string Name;
};
// Reads the set of Count entries at Set (the File entry and the secondaries that follow it, as
// many as were there); false when it names no file: no stream entry, no name.
bool ParseExFatSet(const uint8_t* Set, size_t Count, TExFatSet& Out);

// A timestamp (time in the low half, date in the high half) and its offset byte as a DOS date and
// time in UTC; a stamp without a valid offset is kept as it is.
void ExFatStampToUtc(uint32_t Stamp, uint8_t Offset, uint16_t& Date, uint16_t& Time);

// How the clusters of the entry being read follow each other.
enum class TExFatReadMode : uint8_t {
  None,
  Chain,            // the FAT chain, intact
  Contiguous,       // the run from the first cluster
  ContiguousFree,   // smart mode: the free clusters from the first on
};

class TExFat : public TFileSystem {
 public:
  TExFatGeometry Geometry;
  bool FromBackup = false;  // the main boot region failed its checks
  bool Smart = true;
  // The allocation bitmap and the up-case table, as the root's entries give them.
  uint32_t BitmapCluster = 0, UpCaseCluster = 0;
  uint64_t BitmapLength = 0, UpCaseLength = 0;
  bool BitmapKnown = false;
  bool BitmapWarned = false;  // the user has been told that there is no bitmap
  std::string VolumeLabel;  // UTF-8, from the root's label entry

  // What a file's stream entry holds beyond TFileRec, by the tree's records.
  struct TStream {
    uint64_t ValidLength = 0;
    uint64_t DataLength = 0;  // a folder's too (its Size is 0)
    bool NoFatChain = false;
    bool ChecksumOk = true;
  };
  std::unordered_map<const TFileRec*, TStream> Streams;

  TExFat(uint8_t ADriveNumber, std::unique_ptr<TVolume> AVolume, const TEngineContext& Context);

  bool OpenVolume() override;
  std::unique_ptr<TCarveDisk> MakeCarveDisk() override;
  bool ScanPath(const std::string& Path, TScanMode Mode) override;
  bool BeginRead(TFileRec& Entry) override;
  bool ReadCluster(TFileRec& Entry, uint32_t Index, uint8_t* Buffer) override;
  void EndRead(TFileRec&) override {}
  // The clusters wholly past the valid data length: never written, zeros by definition.
  uint64_t HoleClusters(const TFileRec& Entry, uint64_t Index) const override;
  void ClearTree() override;
  void AnalyzeEntry(TFileRec& Entry) override;
  void LoadDefaultOptions() override;
  void FillDiskPage(TPropertyPage& Page) override;
  void FillEntryPage(TPropertyPage& Page, const TFileRec& Entry) override;
  TClusterMap FillClusterPage(TPropertyPage& Page, const TFileRec& Entry) override;
  std::unique_ptr<TBitsMap> GetClusterMap(const TFileRec& Entry, TMapKind& Kind, uint32_t& Count) override;

  // The stream of Entry (the tree's record or a copy of it); nullptr when none was kept.
  const TStream* StreamOf(const TFileRec& Entry) const;
  uint32_t GetFatEntry(uint32_t Cluster);
  // Whether the bitmap marks Cluster in use (false without a bitmap).
  bool ClusterInUse(uint32_t Cluster);
  // The same, false when the bitmap does not tell (no bitmap, or its sector does not read).
  bool ReadClusterUse(uint32_t Cluster, bool& InUse);
  uint64_t ClusterToSector(uint32_t Cluster) const {
    return Geometry.HeapOffset + (static_cast<uint64_t>(Cluster - 2) << Geometry.ClusterShift);
  }
  bool ValidCluster(uint64_t Cluster) const { return Cluster >= 2 && Cluster <= static_cast<uint64_t>(ClusterCount) + 1; }
  uint64_t ClustersOf(uint64_t Bytes) const { return BytesPerCluster != 0 ? (Bytes + BytesPerCluster - 1) / BytesPerCluster : 0; }
  // The chain from First when it is whole: Clusters links in range, none repeated, the last
  // marked as the end, and (FreeOnly) none in use now.
  bool ChainIntact(uint32_t First, uint64_t Clusters, bool FreeOnly);
  // The clusters of a folder's data: its chain, or its run (contiguous, or an erased folder whose
  // chain is gone); at most ExFatMaxFolderBytes.
  std::vector<uint32_t> FolderClusters(uint32_t First, uint64_t Length, bool NoFatChain, bool Erased);
  uint8_t DamagePercent(const TFileRec& Entry);
  // The share of clusters in use, by the bitmap when it is not too large to count, else by the
  // boot sector; -1 when neither knows.
  int PercentInUse();

 private:
  bool ReadBootRegion();
  bool TryRegion(uint64_t FirstByte, uint32_t SectorBytes, TExFatGeometry& Out, TExFatBootCheck& Check);
  bool ReadRootEntries();
  // Reads Clusters in pieces and files the sets they hold under Folder; false when a read fails.
  bool ScanFolder(const std::vector<uint32_t>& Clusters, TFileRec* Folder);
  void FileSet(const TExFatSet& Set, TFileRec* Folder);
  std::string ReasonText(TExFatBootCheck Check);

  std::vector<uint8_t> FatCache, BitmapCache;
  int64_t FatCacheSector = -1, BitmapCacheSector = -1;
  std::vector<uint32_t> BitmapClusters;  // the bitmap's chain
  TExFatReadMode ReadMode = TExFatReadMode::None;
  int64_t LastIndex = -1;
  uint32_t CurrentCluster = 0;
  uint64_t ReadValidLength = 0;
};

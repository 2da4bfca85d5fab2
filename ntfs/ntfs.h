// The NTFS engine: reads the boot sector and the MFT raw, builds the whole tree of erased files
// and folders (and the existing folders that lead to them) in one scan, and reads an entry's
// data from its resident value, its run list or its LZNT1-compressed units.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../engine/file_system.h"
#include "attributes.h"
#include "boot_sector.h"
#include "run_list.h"

class TNTFS : public TFileSystem {
 public:
  explicit TNTFS(uint8_t ADriveNumber);
  ~TNTFS() override;

  // Where the MFT lies: runs of Records records starting at sector Sector.
  struct TMftRun {
    uint64_t Records = 0;
    uint64_t Sector = 0;
  };

  // Data state of the entry being read; cleared as one block by ClearData.
  bool DataResident = false;
  bool DataReady = false;
  uint16_t CompressionUnit = 0;  // log2 of clusters per unit; 0 = the stream is not compressed
  int32_t UnitClusters = 0;
  int64_t CompressedSize = 0;
  const uint8_t* ResidentData = nullptr;  // into RecordBuffer
  uint32_t ResidentLength = 0;            // bytes of the resident value inside the record
  TRunList DataRuns;
  std::vector<uint8_t> UnitBuffer;
  uint64_t UnitFirstVcn = 0;
  uint64_t UnitLastVcn = 0;
  bool UnitLoaded = false;

  std::vector<TMftRun> MftRuns;
  bool Scanned = false;
  uint32_t MftRecordCount = 0;
  uint32_t SectorsPerRecord = 0;
  uint32_t BytesPerRecord = 0;
  uint32_t BytesPerIndexRecord = 0;
  uint64_t MftCluster = 0;
  uint64_t MftSector = 0;
  uint64_t VolumeClusters = 0;  // clusters the boot sector gives the volume
  std::unique_ptr<TBitsMap> VolumeBitmap;
  std::array<uint8_t, 80> BootSector{};
  uint32_t NtfsVersion = 0;  // major in bits 0-7, minor in bits 8-15; 0 = not read
  std::vector<uint8_t> RecordBuffer;

  std::unique_ptr<TBitsMap> GetClusterMap(const TFileRec& Entry, uint8_t& Kind, uint32_t& Count) override;
  bool ScanPath(const std::string& Path) override;
  bool BeginRead(TFileRec& Entry) override;
  bool ReadCluster(TFileRec& Entry, uint32_t Index, uint8_t* Buffer) override;
  void EndRead(TFileRec& Entry) override;

  // Boot sector and system records.
  bool ReadBootSector();
  // Reads record Index from the start of the MFT and takes what the engine needs from it (the
  // version from record 3, the MFT's runs from record 0, the volume bitmap from record 6).
  // The volume must be open.
  bool ReadSystemRecord(uint8_t Index);
  // Appends the stored runs of Runs to MftRuns up to the first that is sparse or leaves the
  // volume, adding their clusters to Clusters; false when it stops before their end.
  bool AddMftRuns(const TRunList& Runs, uint64_t& Clusters);
  // Follows record 0's attribute list (List) to the extension records that go on with the MFT's
  // $DATA from cluster Clusters of its stream, while they name record 0 with Sequence as their
  // base; each lies in the part of the MFT already known.
  void FollowMftList(const std::vector<uint8_t>& List, uint16_t Sequence, uint64_t Clusters);
  // The first sector of MFT record Index; past the last run it lies beyond that run's end.
  uint64_t RecordSector(uint32_t Index) const;
  // Checks a base record of BytesPerRecord bytes, undoes its update sequence and hands its
  // attributes to Handler. False for a record that is not "FILE", is an extension record, fails
  // the update sequence or has an attribute outside itself.
  bool WalkRecord(uint8_t* Record, const TAttributeHandler& Handler) const;
  // Reads the clusters of Runs into Buffer, Size bytes of them; sparse runs read as zeros and
  // clusters outside the volume are not read (false).
  bool ReadWholeStream(const TRunList& Runs, std::vector<uint8_t>& Buffer, uint64_t Size);

  // The scan.
  bool ScanVolume();
  void ScanMft();
  void AddScannedRecord(uint32_t Index, uint8_t* Record);
  bool ParseScanRecord(uint8_t* Record, TFileRec& Entry, uint32_t& ParentRecord);
  void BuildTree();
  void AddRescanEntries();
  // Stored clusters of the runs inside the volume (Total) and of them those now in use (Used).
  void CountUsedClusters(const TRunList& Runs, uint64_t& Total, uint64_t& Used) const;

  // Reading data.
  bool PrepareData(TFileRec& Entry, uint8_t* Record);
  bool LoadCompressionUnit(uint64_t Vcn);
  // Appends to DataRuns the $DATA runs that Entry's extension records hold, in VCN order, as
  // far as they continue the runs without a gap. Only records whose base reference names Entry's
  // record and sequence count; a reused one ends the data there.
  void AddExtensionRuns(const TFileRec& Entry);
  // Undoes the update sequence of an extension record and hands its attributes to Handler;
  // Base gets the base-record reference. False for a base record or a damaged one.
  bool WalkExtension(uint8_t* Record, uint64_t& Base, const TAttributeHandler& Handler) const;
  void ClearData();

  // Progress while the MFT is read: percent of MftRecordCount, halves to even, at most 100.
  static int ScanPercent(uint64_t Index, uint32_t RecordCount);

 private:
  // Entries made by the scan, not yet linked; with the MFT record number of each one's parent.
  std::vector<std::unique_ptr<TFileRec>> Pending;
  std::vector<uint32_t> PendingParents;
 public:
  // Extension records seen by the scan, by the base record their reference names.
  std::unordered_map<uint32_t, std::vector<uint32_t>> Extensions;
 private:
  // Names held by extension records, by the base reference (record and sequence) they carry:
  // the parent reference and the name, for base records that keep none of their own.
  struct TExtensionName {
    uint64_t ParentReference = 0;
    std::string Name;
  };
  std::unordered_map<uint64_t, TExtensionName> ExtensionNames;
  void NameFromExtensions();
};

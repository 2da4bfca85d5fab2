// The NTFS engine: reads the boot sector and the MFT raw, builds the whole tree of erased files
// and folders (and the existing folders that lead to them) in one scan, and reads an entry's
// data from its resident value, its run list or its LZNT1-compressed units.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../disk/dos_time.h"
#include "../engine/file_system.h"
#include "attributes.h"
#include "boot_sector.h"
#include "run_list.h"

class TNTFS : public TFileSystem {
 public:
  TNTFS(uint8_t ADriveNumber, std::unique_ptr<TVolume> AVolume, const TEngineContext& Context);
  ~TNTFS() override;

  // Where the MFT lies, counted in sectors of its stream, so that a record larger than a
  // cluster may begin in one run and end in the next: Sectors sectors of the stream from its
  // sector First lie on the volume from sector Sector.
  struct TMftRun {
    uint64_t First = 0;
    uint64_t Sectors = 0;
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
  // The clusters MftRuns covers, first -> one past the last, so that no cluster is taken twice.
  std::map<uint64_t, uint64_t> MftSpans;
  bool Scanned = false;
  int32_t FilesFound = 0;  // files (not folders) the scan found, as the wait dialog counts them
  uint32_t MftRecordCount = 0;
  uint32_t SectorsPerRecord = 0;
  uint32_t BytesPerRecord = 0;
  uint32_t BytesPerIndexRecord = 0;
  uint64_t MftSector = 0;
  uint64_t VolumeClusters = 0;  // clusters the boot sector gives the volume
  std::unique_ptr<TBitsMap> VolumeBitmap;
  std::array<uint8_t, 80> BootSector{};
  uint32_t NtfsVersion = 0;  // major in bits 0-7, minor in bits 8-15; 0 = not read
  std::vector<uint8_t> RecordBuffer;

  std::unique_ptr<TBitsMap> GetClusterMap(const TFileRec& Entry, TMapKind& Kind, uint32_t& Count) override;
  std::unique_ptr<TCarveDisk> MakeCarveDisk() override;
  bool StartClusterOf(TFileRec& Entry, uint32_t& Cluster) override;
  bool ScanPath(const std::string& Path, TScanMode Mode) override;
  void FillDiskPage(TPropertyPage& Page) override;
  void FillEntryPage(TPropertyPage& Page, const TFileRec& Entry) override;
  bool BeginRead(TFileRec& Entry) override;
  bool ReadCluster(TFileRec& Entry, uint32_t Index, uint8_t* Buffer) override;
  void EndRead(TFileRec& Entry) override;
  uint64_t ReadableClusters(const TFileRec& Entry) const override;
  uint64_t HoleClusters(const TFileRec& Entry, uint64_t Index) const override;

  // Boot sector and system records.
  bool ReadBootSector();
  // Reads record Index from the start of the MFT and takes what the engine needs from it (the
  // version from record 3, the MFT's runs from record 0, the volume bitmap from record 6).
  // The volume must be open.
  bool ReadSystemRecord(uint8_t Index);
  // Appends the stored runs of Runs to MftRuns up to the first that is sparse, leaves the
  // volume or names clusters MftRuns holds already, adding their clusters to Clusters; false when
  // it stops before their end.
  bool AddMftRuns(const TRunList& Runs, uint64_t& Clusters);
  // Follows record 0's attribute list (List) to the extension records that go on with the MFT's
  // $DATA from cluster Clusters of its stream, while they name record 0 with Sequence as their
  // base; each lies in the part of the MFT already known.
  void FollowMftList(const std::vector<uint8_t>& List, uint16_t Sequence, uint64_t Clusters);
  // Sectors of the MFT's stream that MftRuns covers from its start.
  uint64_t MftSectors() const { return MftRuns.empty() ? 0 : MftRuns.back().First + MftRuns.back().Sectors; }
  // Records MftRuns holds whole.
  uint64_t MftRecordsCovered() const { return SectorsPerRecord == 0 ? 0 : MftSectors() / SectorsPerRecord; }
  // Reads Count sectors of the MFT's stream from its sector First into Buffer, from as many runs
  // as they lie in; false when one lies past the runs' end or does not read.
  bool ReadMftSectors(uint64_t First, uint64_t Count, uint8_t* Buffer);
  // Reads MFT record Index into Buffer (BytesPerRecord bytes), from both runs when it straddles
  // two; false past the runs' end.
  bool ReadMftRecord(uint64_t Index, uint8_t* Buffer);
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
  // The records of MftRuns in batches, each handed to AddScannedRecord; ends early on Escape.
  void ReadMftRecords();
  void AddScannedRecord(uint32_t Index, uint8_t* Record);
  // What a record's own unnamed $DATA runs give the Damage count: stored clusters that the
  // volume bitmap covers (Total), those of them now in use (Used), and where the runs end.
  struct TDataCount {
    uint64_t Total = 0, Used = 0, EndVcn = 0;
    bool Whole = true;    // the runs decoded to their end and may go on elsewhere
    bool Listed = false;  // the record has an $ATTRIBUTE_LIST: the runs may go on elsewhere
  };
  bool ParseScanRecord(uint8_t* Record, TFileRec& Entry, uint32_t& ParentRecord, TDataCount* Count = nullptr);
  // The run list of the record ParseScanRecord reads, kept for the next one.
  TRunList ScanRuns;
  void BuildTree();
  void AddRescanEntries();
  // Stored clusters of the runs that the volume bitmap covers (Total) and of them those now in
  // use (Used); the bitmap is never read past its end.
  void CountUsedClusters(const TRunList& Runs, uint64_t& Total, uint64_t& Used) const;
  // Percent of Total now in use, at least 1 when any is.
  static uint8_t DamageOf(uint64_t Total, uint64_t Used);
  // Clusters of a stream of Size bytes past EndVcn, where its runs end: gone with a lost
  // extension record, they cannot be read and count as in use.
  uint64_t ClustersPastRuns(uint64_t Size, uint64_t EndVcn) const;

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
  size_t PendingNameless = 0;  // those without a name of their own
 public:
  // Extension records seen by the scan, by the base record their reference names.
  std::unordered_map<uint32_t, std::vector<uint32_t>> Extensions;
 private:
  // Names held by extension records, by the base reference (record and sequence) they carry:
  // the parent reference and the name, for base records that keep none of their own.
  struct TExtensionName {
    uint64_t ParentReference = 0;
    std::string Name;
    std::string Unicode;  // UTF-8, empty when the name is ASCII
  };
  std::unordered_map<uint64_t, TExtensionName> ExtensionNames;
  void NameFromExtensions();
  // Damage of files whose runs go on in extension records: the counts of each extension
  // record's $DATA pieces by the base reference it carries, and the files with a list.
  struct TExtensionCount {
    uint64_t FirstVcn = 0;
    TDataCount Count;
  };
  std::unordered_map<uint64_t, std::vector<TExtensionCount>> ExtensionCounts;
  std::vector<std::pair<TFileRec*, TDataCount>> ListedCounts;
  void DamageFromExtensions();
  // The wait dialog's second line: its text with the drive filled in, split at the count.
  std::string FilesFoundHead, FilesFoundTail, FilesFoundText;
  bool FilesFoundNumber = false;
  void PrepareFilesFoundLine();
  const std::string& FilesFoundLine(int32_t Count);
  TDayMemo DayMemo;  // the scan's FILETIME conversions
};

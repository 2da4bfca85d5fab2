// The per-drive volume engine: reads its volume raw, builds a tree of entries and answers the
// host's listings from it. TFAT and TNTFS derive from it; the drive table owns one per drive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bits_map.h"
#include "directory_list.h"
#include "engine_host.h"
#include "file_rec.h"
#include "property_page.h"
#include "scan_ceiling.h"
#include "volume.h"

#include "carve/carve_scan.h"

class TBitsMap;
class TFTChecker;
class TTargetFile;

// One item of a recovery request.
struct TSaveRec {
  std::string Folder;  // destination folder (interactive: with a trailing backslash)
  std::string Name;    // the rest of the target path: Folder + Name is the file
  TFileRec* Entry = nullptr;
  std::unique_ptr<TTargetFile> Stream;
  int64_t ClustersBefore = 0;  // clusters of the earlier items of the request, for the percentage
  bool Empty = false;          // the written file holds no byte
};

// What ScanPath does with what the engine scanned before. The host asks for a rescan when a drive
// is entered from the plugin's root and when the user opens the rescan entry.
enum class TScanMode : uint8_t {
  KeepTree,  // an engine that reads the whole volume at once keeps the tree it has
  Rescan,    // such an engine reads the volume again (FAT reads each folder once either way)
};

// Why a recovery stopped short, so that the host can be told the truth.
enum class TRecoveryOutcome { Written, ReadError, WriteError, Aborted, Skipped };

// What an engine is made with besides its drive and volume: the host it reports to, what its
// scans may take, whether the platform is of the NT family (the volume readers and the disk page
// differ), and the file-type signatures FAT's type matching reads (nullptr: none).
struct TEngineContext {
  TEngineHost& Host;
  TScanLimits Limits;
  bool IsNT = true;
  const TFTChecker* FileTypes = nullptr;
};

class TFileSystem {
 public:
  TEngineHost& Host;
  const TScanLimits Limits;
  TFileRec* Current = nullptr;  // the folder WalkPath reached last
  TFileRec Root;                // the drive's root folder, named like C:
  uint8_t DriveNumber = 0;      // 1 = A:
  char DriveLetter = 0;
  bool Cancelled = false;
  bool IsNT = false;
  bool Running = false;
  bool HostMode = false;
  bool DestinationRecorded = false;  // the interactive request's folder has taken a file
  bool Valid = false;  // the derived constructor recognised the volume
  std::unique_ptr<TVolume> Volume;
  std::string FileSystemName;  // "FAT" or "NTFS": template prefix and INI section
  std::string RecoveryPath;
  int32_t Operation = 0;
  uint32_t SectorsPerCluster = 0;  // up to 4096 (NTFS clusters of 2 MiB)
  int32_t BytesPerSector = 0;
  int64_t ProgressTotal = 0;
  uint32_t BytesPerCluster = 0;
  uint32_t ClusterCount = 0;
  TDirectoryList Entries;

  // Base part of the virtual constructor; the engines call it first and then call
  // LoadDefaultOptions themselves (a C++ constructor cannot reach the derived override).
  // AVolume may be nullptr: the engine then reads nothing.
  TFileSystem(uint8_t ADriveNumber, std::unique_ptr<TVolume> AVolume, const TEngineContext& Context);
  virtual ~TFileSystem();
  TFileSystem(const TFileSystem&) = delete;
  TFileSystem& operator=(const TFileSystem&) = delete;

  // The operations.
  // The cluster page's map of Entry: its Kind, its Count of cells and, for PerCluster, the map.
  virtual std::unique_ptr<TBitsMap> GetClusterMap(const TFileRec& /*Entry*/, TMapKind& Kind, uint32_t& Count) {
    Kind = TMapKind::None;
    Count = 0;
    return nullptr;
  }
  virtual bool OpenVolume();
  // Interactive mode: may Save be written? Asks about an existing target.
  virtual bool PrepareTarget(TSaveRec& Save);
  // Copies the entry's clusters into the open target and finishes the file.
  virtual void WriteEntryData(TSaveRec& Save);
  // Makes the tree hold the folders along Path (upper case, "X:\A\B\").
  virtual bool ScanPath(const std::string& Path, TScanMode Mode) = 0;
  virtual uint64_t ClustersForSize(uint64_t Bytes) const;
  // The property pages: the disk's, and the general and cluster pages of Entry (the properties
  // request's copy of it, read with BeginRead). The cluster page's fill gives the map to show.
  virtual void FillDiskPage(TPropertyPage& Page);
  virtual void FillEntryPage(TPropertyPage& Page, const TFileRec& Entry);
  virtual TClusterMap FillClusterPage(TPropertyPage& Page, const TFileRec& Entry);
  // The cluster source of the writer.
  virtual bool BeginRead(TFileRec& Entry) = 0;
  virtual bool ReadCluster(TFileRec& Entry, uint32_t Index, uint8_t* Buffer) = 0;
  virtual void EndRead(TFileRec& Entry) = 0;
  // After BeginRead: how many of the entry's clusters, from the first, the engine has a source
  // for. The writer reads no further; a file whose size runs past them comes back cut short
  // there, as a read error. Sparse clusters (holes) count as readable: they are zeros.
  virtual uint64_t ReadableClusters(const TFileRec& /*Entry*/) const { return UINT64_MAX; }
  // After BeginRead: how many clusters from Index on are a hole of the stream (sparse: zeros
  // that are not stored), which the writer skips over on the target; 0 when Index is stored.
  virtual uint64_t HoleClusters(const TFileRec& /*Entry*/, uint64_t /*Index*/) const { return 0; }
  // Drops what the engine scanned; called when the last reference to it is released.
  virtual void ClearTree() {}
  virtual void BeginOperation(int32_t AOperation) { Operation = AOperation; }
  virtual void EndOperation() { Operation = 0; }
  // Refreshes an entry just before it is recovered or shown.
  virtual void AnalyzeEntry(TFileRec& /*Entry*/) {}
  // Recovers Entry to Target (host mode: the full local path; interactive: the entry's name).
  virtual bool RecoverEntry(TFileRec& Entry, const std::string& Target, bool AHostMode);
  virtual void LoadDefaultOptions() {}

  // Files found by their content (content_folder.cpp). The root of every drive holds a made-up
  // folder, "## Found by content"; entering it the first time runs a carving scan of the free
  // clusters, whose files are kept here until the scan is asked for again, across the tree's
  // rescans. Engines that can carve give their clusters through MakeCarveDisk.
  std::vector<TCarvedFile> Carved;
  std::vector<std::unique_ptr<TFileRec>> CarvedTree;  // the folders by format and their files
  bool CarveDone = false;     // Carved holds a scan's result
  bool CarveStopped = false;  // that scan was stopped before the end
  // The engine's clusters and their use, for the carving scan; nullptr: it cannot carve.
  virtual std::unique_ptr<TCarveDisk> MakeCarveDisk() { return nullptr; }
  // The first cluster of an erased file's data; false when it has none (or none is known).
  virtual bool StartClusterOf(TFileRec& Entry, uint32_t& Cluster);
  // What every listing calls instead of ScanPath: makes the tree hold Path's folders, the
  // made-up content folder in the root among them, carving when Path enters it for the first
  // time. Path is upper case ("X:\A\B\").
  bool ScanFor(const std::string& Path, TScanMode Mode);
  // Whether an upper-case path ("X:\## FOUND BY CONTENT\...") lies in the content folder.
  bool InContentFolder(const std::string& UpperPath) const;
  // Drops the carving scan's result, so that the next visit of the content folder scans again.
  void ForgetCarved();
  // The pages of a carved file, the same on every engine (content_pages.cpp): the general page
  // with what the scan found out about it, and the cluster page with the use of its clusters
  // now, read through MakeCarveDisk (the volume open). No BeginRead of the engine goes before.
  void FillCarvedPage(TPropertyPage& Page, const TFileRec& Entry);
  TClusterMap FillCarvedClusterPage(TPropertyPage& Page, const TFileRec& Entry);
  // The carved file an entry stands for; nullptr for every other entry.
  const TCarvedFile* CarvedOf(const TFileRec& Entry) const {
    return Entry.Kind == TEntryKind::Carved && Entry.Location < Carved.size() ? &Carved[Entry.Location] : nullptr;
  }

  bool SaveEntry(TSaveRec& Save);
  void FinishFile(TSaveRec& Save);
  // The first steps of every recovery request: opens the volume, resets the request's state,
  // splits Target into Folder (up to and including its last separator) and Name, and takes the
  // default options (host mode) or lets the user choose the folder (interactive). False, with the
  // volume closed again, when the request ends there.
  bool StartRecovery(const std::string& Target, bool AHostMode, std::string& Folder, std::string& Name);
  // The last steps: hides the progress dialog (interactive) and closes the volume.
  void EndRecovery();
  // How the last recovery request ended, for the host's result codes.
  TRecoveryOutcome Outcome = TRecoveryOutcome::Written;

  void CloseVolume();
  bool ReadSectors(uint64_t First, uint32_t Count, void* Buffer);
  void SetCancelled(bool Value);
  // Moves Folder to its child folder named UpperName; false (Folder unchanged) when none.
  bool FindSubfolder(TFileRec*& Folder, const std::string& UpperName) const;
  // Sets Current to the folder Path names ("X:\A\B\"); false when a component is missing.
  bool WalkPath(const std::string& Path);

 private:
  // The content folder's part of ScanFor.
  void FileContentFolder();
  bool CarveFreeSpace();
  void LinkCarvedFiles(TFileRec* Folder);
  // The writer's cluster source: the engine's for what it found, the carved file's runs for a
  // carved file.
  bool BeginSource(TFileRec& Entry);
  bool ReadSource(TFileRec& Entry, uint32_t Index, uint8_t* Buffer);
  void EndSource(TFileRec& Entry);
  uint64_t SourceReadable(const TFileRec& Entry) const;
  uint64_t SourceHoles(const TFileRec& Entry, uint64_t Index) const;
  std::unique_ptr<TCarveDisk> CarvedReader;  // between BeginSource and EndSource of a carved file
};


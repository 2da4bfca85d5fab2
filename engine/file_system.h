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
#include "volume.h"

class TBitsMap;
class TPropertyPage;
class TTargetFile;

// One item of a recovery request.
struct TSaveRec {
  std::string Folder;  // destination folder (interactive: with a trailing backslash)
  std::string Name;    // the rest of the target path: Folder + Name is the file
  TFileRec* Entry = nullptr;
  std::unique_ptr<TTargetFile> Stream;
  int32_t ClustersBefore = 0;  // clusters of the earlier items of the request, for the percentage
  bool Empty = false;          // the written file holds no byte
};

// Why a recovery stopped short, so that the host can be told the truth.
enum class TRecoveryOutcome { Written, ReadError, WriteError, Aborted, Skipped };

// True on the NT family of Windows; set when the library loads, copied by every engine.
extern bool PlatformIsNT;

class TFileSystem {
 public:
  int32_t FileCount = 0;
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
  uint8_t SectorsPerCluster = 0;
  int32_t BytesPerSector = 0;
  int64_t ProgressTotal = 0;
  uint32_t BytesPerCluster = 0;
  uint32_t ClusterCount = 0;
  uint8_t ReadMode = 0;
  TDirectoryList Entries;

  // Base part of the virtual constructor; the engines call it first and then call
  // LoadDefaultOptions themselves (a C++ constructor cannot reach the derived override).
  explicit TFileSystem(uint8_t ADriveNumber);
  virtual ~TFileSystem();
  TFileSystem(const TFileSystem&) = delete;
  TFileSystem& operator=(const TFileSystem&) = delete;

  // The operations.
  // The cluster page's map of Entry: Kind 0 all free, 1 all in use, 2 per cluster (the map is
  // returned), 3 the first in use, 4 none.
  virtual std::unique_ptr<TBitsMap> GetClusterMap(const TFileRec& /*Entry*/, uint8_t& Kind, uint32_t& Count) {
    Kind = 4;
    Count = 0;
    return nullptr;
  }
  virtual bool OpenVolume();
  // Interactive mode: may Save be written? Asks about an existing target.
  virtual bool PrepareTarget(TSaveRec& Save);
  // Copies the entry's clusters into the open target and finishes the file.
  virtual void WriteEntryData(TSaveRec& Save);
  // Makes the tree hold the folders along Path (upper case, "X:\A\B\"); "---" asks for a rescan.
  virtual bool ScanPath(const std::string& Path) = 0;
  virtual int32_t ClustersForSize(int32_t Bytes) const;
  // The property pages: the disk's, and the general and cluster pages of CurrentEntry.
  virtual void FillDiskPage(TPropertyPage& Page);
  virtual void FillEntryPage(TPropertyPage& Page);
  virtual void FillClusterPage(TPropertyPage& Page);
  // The cluster source of the writer.
  virtual bool BeginRead(TFileRec& Entry) = 0;
  virtual bool ReadCluster(TFileRec& Entry, uint32_t Index, uint8_t* Buffer) = 0;
  virtual void EndRead(TFileRec& Entry) = 0;
  // Drops what the engine scanned; called when the last reference to it is released.
  virtual void ClearTree() {}
  virtual void BeginOperation(int32_t AOperation) { Operation = AOperation; }
  virtual void EndOperation() { Operation = 0; }
  // Refreshes an entry just before it is recovered or shown.
  virtual void AnalyzeEntry(TFileRec& /*Entry*/) {}
  // Recovers Entry to Target (host mode: the full local path; interactive: the entry's name).
  virtual bool RecoverEntry(TFileRec& Entry, const std::string& Target, bool AHostMode);
  virtual void LoadDefaultOptions() {}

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
};


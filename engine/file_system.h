// The per-drive volume engine: reads its volume raw, builds a tree of entries and answers the
// host's listings from it. TFAT and TNTFS derive from it; the drive table owns one per drive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "directory_list.h"
#include "file_rec.h"
#include "volume.h"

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

  virtual bool OpenVolume();
  // Makes the tree hold the folders along Path (upper case, "X:\A\B\"); "---" asks for a rescan.
  virtual bool ScanPath(const std::string& Path) = 0;
  virtual int32_t ClustersForSize(int32_t Bytes) const;
  // Drops what the engine scanned; called when the last reference to it is released.
  virtual void ClearTree() {}
  virtual void BeginOperation(int32_t AOperation) { Operation = AOperation; }
  virtual void EndOperation() { Operation = 0; }
  // Refreshes an entry just before it is recovered or shown.
  virtual void AnalyzeEntry(TFileRec& /*Entry*/) {}
  virtual void LoadDefaultOptions() {}

  void CloseVolume();
  bool ReadSectors(uint64_t First, uint32_t Count, void* Buffer);
  void SetCancelled(bool Value);
  // Moves Folder to its child folder named UpperName; false (Folder unchanged) when none.
  bool FindSubfolder(TFileRec*& Folder, const std::string& UpperName) const;
  // Sets Current to the folder Path names ("X:\A\B\"); false when a component is missing.
  bool WalkPath(const std::string& Path);
};

// 1234567 as "1 234 567".
std::string FormatGrouped(int64_t Value);
// A DOS time as HH:MM:SS.
std::string TimeText(uint16_t DosTime);
// A DOS date in the user's short date format.
std::string DateText(uint16_t DosDate);

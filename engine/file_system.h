// The per-drive volume engine. TFAT and TNTFS derive from it; the drive table owns one per drive.
#pragma once

#include <cstdint>
#include <string>

// True on the NT family of Windows; set when the library loads, copied by every engine.
extern bool PlatformIsNT;

class TFileSystem {
 public:
  int32_t FileCount = 0;
  uint8_t DriveNumber = 0;  // 1 = A:
  char DriveLetter = 0;
  bool Cancelled = false;
  bool IsNT = false;
  bool Valid = false;  // the derived constructor recognised the volume
  std::string FileSystemName;

  // Base part of the virtual constructor; the engines call it first.
  explicit TFileSystem(uint8_t ADriveNumber);
  virtual ~TFileSystem() = default;
  TFileSystem(const TFileSystem&) = delete;
  TFileSystem& operator=(const TFileSystem&) = delete;

  // Drops what the engine scanned; called when the last reference to it is released.
  virtual void ClearTree() {}
  virtual void LoadDefaultOptions() {}
};

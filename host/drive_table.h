// The drive table: the local drives the plugin offers, their file systems, and one engine each.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "../engine/file_system.h"

enum TDriveKind : uint8_t { KindUnsupported = 0, KindFAT = 1, KindNTFS = 2, KindExFat = 3 };

struct TDriveInfo {
  std::string VolumeLabel;
  uint32_t SerialNumber = 0;
  std::string FileSystemName;  // upper case
  uint8_t Kind = KindUnsupported;
  bool Present = false;
  bool Removable = false;
  std::unique_ptr<TFileSystem> Engine;
  int32_t RefCount = 0;
};

struct TDriveInfoList {
  uint8_t Count = 0;
  std::string Letters;   // listed letters, ascending
  TDriveInfo Items[26];  // indexed by letter - 'A'
};

extern TDriveInfoList Drives;

// What the drive table asks of the system. The Win32 implementation is the default; tests put in
// their own to play removable media.
class TDriveSystem {
 public:
  virtual ~TDriveSystem() = default;
  virtual DWORD LogicalDrives() = 0;
  virtual UINT DriveType(const std::string& RootPath) = 0;
  virtual bool VolumeInformation(const std::string& RootPath, std::string& Label, uint32_t& Serial,
                                 std::string& FileSystemName) = 0;
  virtual bool RootExists(const std::string& RootPath) = 0;
};

TDriveSystem& Win32DriveSystem();
// Replaces the system the drive table asks (nullptr restores the Win32 one).
void SetDriveSystem(TDriveSystem* System);

// Makes the reader for drive DriveNumber (1 = A:), for the NT family or Windows 9x. The plugin
// sets its platform's (CreatePluginVolume); tests put in their own.
using TVolumeFactory = std::unique_ptr<TVolume> (*)(uint8_t DriveNumber, bool IsNT);
void SetVolumeFactory(TVolumeFactory Factory);
// nullptr when no factory is set.
std::unique_ptr<TVolume> CreateVolume(uint8_t DriveNumber, bool IsNT);

// What the plugin makes its engines with: the Windows host, the platform's family, the library's
// file-type signatures.
TEngineContext PluginEngineContext();
// Creates the engine that Kind names, with the platform's reader of the drive; tests may replace it.
using TEngineFactory = std::unique_ptr<TFileSystem> (*)(uint8_t Kind, uint8_t DriveNumber);
std::unique_ptr<TFileSystem> CreateEngine(uint8_t Kind, uint8_t DriveNumber);
void SetEngineFactory(TEngineFactory Factory);  // nullptr restores CreateEngine

void EnumerateDrives();
bool ReadVolumeInfo(const std::string& RootPath, TDriveInfo& Info);
// The kind the boot sector in Boot names (FAT's parameter block, "NTFS    " or "EXFAT   " at
// offset 3), else Reported: a boot sector that names none of them leaves the system's word.
uint8_t KindByBootSector(const uint8_t* Boot, size_t Size, uint8_t Reported);
bool DriveReady(char Letter);
bool CheckDrive(char Letter);
void FreeEngines();

// One reference to a drive's engine, and the only way code holds one. Taking it checks the drive
// (with its messages) and makes the engine on first use; giving it back lowers the drive's count,
// and the last one given back clears the engine's tree while the engine stays for the next visit.
class TEngineRef {
 public:
  TEngineRef() = default;
  // Letter upper case; an empty reference when the drive is not listed, not ready or unsupported.
  explicit TEngineRef(char Letter);
  ~TEngineRef() { Release(); }
  TEngineRef(TEngineRef&& Other) noexcept;
  TEngineRef& operator=(TEngineRef&& Other) noexcept;
  TEngineRef(const TEngineRef&) = delete;
  TEngineRef& operator=(const TEngineRef&) = delete;

  explicit operator bool() const { return Held; }
  char Letter() const { return Drive; }
  // The drive's engine, looked up on each use: a listing may have dropped one that did not
  // recognise its volume (nullptr then).
  TFileSystem* Get() const;
  // Gives the reference back now.
  void Release();
  // Drops the engine itself, which did not recognise its volume, so that the next reference
  // makes a new one; the reference goes with it, clearing no tree.
  void DropEngine();

 private:
  char Drive = 0;
  bool Held = false;
};

// The entry of a letter "A" to "Z", or nullptr.
TDriveInfo* DriveEntry(char Letter);

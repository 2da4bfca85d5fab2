// Windows 9x raw disk access: the VWIN32 virtual device, through which the DOS disk services are
// called (extended absolute read 7305h, classic absolute read INT 25h, block-device IOCTL 440Dh).
// Windows 9x is 32-bit only: buffer and packet addresses go to DOS as 32-bit values, so the 64-bit
// build compiles this but never uses it (CreatePlatformVolume always picks the NT reader there).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "../engine/volume.h"
#include "nt_volume.h"

// The system's DIOC_REGISTERS: the processor registers of the DOS service, in and out.
struct TDiocRegisters {
  uint32_t reg_EBX;
  uint32_t reg_EDX;
  uint32_t reg_ECX;
  uint32_t reg_EAX;
  uint32_t reg_EDI;
  uint32_t reg_ESI;
  uint32_t reg_Flags;  // bit 0 on return: carry, set when the service failed
};
static_assert(sizeof(TDiocRegisters) == 28, "DIOC_REGISTERS is 28 bytes");
constexpr uint32_t CarryFlag = 1;

// The system's DISKIO: the packet form of the absolute reads.
#pragma pack(push, 1)
struct TDiskIoPacket {
  uint32_t StartSector;  // offset 0
  uint16_t Count;        // offset 4
  uint32_t Buffer;       // offset 6: a 32-bit address
};
#pragma pack(pop)
static_assert(sizeof(TDiskIoPacket) == 10, "DISKIO is 10 bytes, packed");
static_assert(offsetof(TDiskIoPacket, Buffer) == 6, "DISKIO buffer at offset 6");

// Control codes of the VWIN32 device.
enum : DWORD {
  VWIN32_DIOC_DOS_IOCTL = 1,
  VWIN32_DIOC_DOS_INT25 = 2,
  VWIN32_DIOC_DOS_DRIVEINFO = 6,
  VWin32CloseDevice = 0xFFFFFFFFu,  // VWin32Call: close the device instead of calling it
};

// The device-parameter buffer of IOCTL 440Dh minor 60h: 44 bytes in the classic form (0860h),
// 98 in the FAT32 form (4860h). Byte offsets of the fields that are read or rewritten:
namespace DeviceParams {
constexpr size_t ClassicSize = 44;
constexpr size_t Fat32Size = 98;
constexpr size_t DeviceType = 1;        // 8-bit, 0 to 9 defined
constexpr size_t Cylinders = 4;         // 16-bit
constexpr size_t Bpb = 7;               // 25-byte BIOS parameter block
constexpr size_t BytesPerSector = 7;    // 16-bit
constexpr size_t TotalSectors16 = 15;   // 16-bit
constexpr size_t TotalSectors32 = 28;   // 32-bit, used when the 16-bit form is 0
// FAT32 form only:
constexpr size_t SectorsPerFat32 = 32;  // 32-bit
constexpr size_t ExtendedFlags = 36;    // 16-bit
constexpr size_t FsVersion = 38;        // 16-bit
constexpr size_t RootCluster = 40;      // 32-bit
constexpr size_t FsInfoSector = 44;     // 16-bit
constexpr size_t BackupBootSector = 46; // 16-bit
constexpr size_t Reserved = 48;         // 12 bytes
constexpr size_t Rest = 60;             // 32 bytes
constexpr size_t RestSize = 32;
}  // namespace DeviceParams

// A buffer big enough for either form.
struct TDeviceParams {
  uint8_t Bytes[DeviceParams::Fat32Size];
  uint8_t Byte(size_t At) const { return Bytes[At]; }
  uint16_t Word(size_t At) const { return static_cast<uint16_t>(Bytes[At] | Bytes[At + 1] << 8); }
  uint32_t Dword(size_t At) const { return Word(At) | static_cast<uint32_t>(Word(At + 2)) << 16; }
};

// The VWIN32 device, -1 when not open. A 9x volume's Open stores its handle here too, so the
// device calls always use the handle of the volume that is open.
extern HANDLE VWin32Handle;
// The FAT32 services (7305h, 4860h) exist: Windows 9x with a build number above 1000 (OSR2 on).
extern bool Fat32ApiAvailable;

// Library start: no device open yet; Fat32ApiAvailable from VersionInfo (read before this).
void StartVWin32();
// Fat32ApiAvailable's rule for a version record.
bool HasFat32Api(const OSVERSIONINFOA& Version);

// The system calls used here, replaceable so that tests can stand in for the device.
struct TVWin32System {
  HANDLE(WINAPI* CreateFile)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  BOOL(WINAPI* DeviceIoControl)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
  BOOL(WINAPI* CloseHandle)(HANDLE);
};
extern TVWin32System VWin32System;
// The system's own CreateFileA, DeviceIoControl and CloseHandle.
TVWin32System RealVWin32System();

// CreateFileA on "\\.\VWIN32" as Windows 9x wants it.
HANDLE OpenVWin32Device();

// Opens the device when it is not open, then issues the call. With VWin32CloseDevice it closes
// the device instead (library unload).
bool VWin32Call(DWORD ControlCode, TDiocRegisters& Registers);
// The call on the current VWin32Handle, opening nothing.
bool VWin32Ioctl(DWORD ControlCode, TDiocRegisters& Registers);

// Count sectors from Start of drive Drive (1 = A:) into Buffer: the extended read when the FAT32
// services exist, else (or when it fails) the classic absolute read.
bool VWin32ReadSectors(uint8_t Drive, uint32_t Start, uint16_t Count, void* Buffer);
// The drive's device parameters in the form Size asks for (44 or 98 bytes at Params), whichever
// service answered.
bool VWin32GetDeviceParams(uint8_t Drive, void* Params, uint16_t Size);

class T9xVolume : public TVolume {
 public:
  T9xVolume(uint8_t ADriveNumber, TOpenFailureReport AReport) : DriveNumber(ADriveNumber), Report(AReport) {}
  ~T9xVolume() override { Close(); }
  T9xVolume(const T9xVolume&) = delete;
  T9xVolume& operator=(const T9xVolume&) = delete;

  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return Handle != INVALID_HANDLE_VALUE && Handle != nullptr; }
  // DOS takes 32-bit sector numbers and 16-bit counts; anything beyond fails. BytesPerSector is
  // not used: DOS knows the drive's sector size.
  bool ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) override;

 private:
  uint8_t DriveNumber;
  TOpenFailureReport Report;
  HANDLE Handle = INVALID_HANDLE_VALUE;
};

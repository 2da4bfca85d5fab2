#include "vwin32.h"

#include <cstring>

#include "nt_volume.h"
#include "version_info.h"

HANDLE VWin32Handle = INVALID_HANDLE_VALUE;
bool Fat32ApiAvailable = false;

TVWin32System RealVWin32System() { return TVWin32System{CreateFileA, DeviceIoControl, CloseHandle}; }

TVWin32System VWin32System = RealVWin32System();

namespace {

bool IsOpenHandle(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }

// VWin32Handle was opened by VWin32Call rather than by a volume, so nobody else closes it.
bool OpenedOnDemand = false;

void CloseOnDemandDevice() {
  if (OpenedOnDemand && IsOpenHandle(VWin32Handle)) VWin32System.CloseHandle(VWin32Handle);
  OpenedOnDemand = false;
}

// DOS sees 32-bit addresses; only meaningful in the 32-bit build (see vwin32.h).
uint32_t Address32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

bool CarryClear(const TDiocRegisters& r) { return (r.reg_Flags & CarryFlag) == 0; }

void Put16(uint8_t* p, size_t At, uint16_t Value) {
  p[At] = static_cast<uint8_t>(Value);
  p[At + 1] = static_cast<uint8_t>(Value >> 8);
}

// Generic block-device IOCTL 440Dh, get device parameters (minor code 60h) of category Category.
bool GetParams(uint8_t Drive, uint16_t Category, uint8_t* Buffer) {
  TDiocRegisters r = {};
  r.reg_EAX = 0x440D;
  r.reg_EBX = Drive;
  r.reg_ECX = static_cast<uint32_t>(Category) << 8 | 0x60;
  r.reg_EDX = Address32(Buffer);
  return VWin32Call(VWIN32_DIOC_DOS_IOCTL, r) && CarryClear(r);
}

}  // namespace

bool HasFat32Api(const OSVERSIONINFOA& Version) {
  return Version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && (Version.dwBuildNumber & 0xFFFF) > 1000;
}

void StartVWin32() {
  VWin32Handle = INVALID_HANDLE_VALUE;
  Fat32ApiAvailable = HasFat32Api(VersionInfo);
}

HANDLE OpenVWin32Device() {
  return VWin32System.CreateFile("\\\\.\\VWIN32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

bool VWin32Ioctl(DWORD ControlCode, TDiocRegisters& Registers) {
  DWORD Returned = 0;
  return VWin32System.DeviceIoControl(VWin32Handle, ControlCode, &Registers, sizeof(Registers), &Registers,
                                      sizeof(Registers), &Returned, nullptr) != FALSE;
}

bool VWin32Call(DWORD ControlCode, TDiocRegisters& Registers) {
  if (ControlCode == VWin32CloseDevice) {
    if (IsOpenHandle(VWin32Handle)) VWin32System.CloseHandle(VWin32Handle);
    VWin32Handle = INVALID_HANDLE_VALUE;
    OpenedOnDemand = false;
    return true;
  }
  if (VWin32Handle == INVALID_HANDLE_VALUE) {
    VWin32Handle = OpenVWin32Device();
    OpenedOnDemand = VWin32Handle != INVALID_HANDLE_VALUE;
  }
  if (VWin32Handle == INVALID_HANDLE_VALUE) return false;
  return VWin32Ioctl(ControlCode, Registers);
}

bool VWin32ReadSectors(uint8_t Drive, uint32_t Start, uint16_t Count, void* Buffer) {
  TDiskIoPacket Packet = {Start, Count, Address32(Buffer)};
  if (Fat32ApiAvailable) {
    TDiocRegisters r = {};
    r.reg_EAX = 0x7305;
    r.reg_EBX = Address32(&Packet);
    r.reg_ECX = 0xFFFFFFFFu;
    r.reg_EDX = Drive;
    r.reg_ESI = 0;  // read
    r.reg_Flags = 0;
    if (VWin32Ioctl(VWIN32_DIOC_DOS_DRIVEINFO, r) && CarryClear(r)) return true;
  }

  // INT 25h takes the start sector in DX only on volumes of at most 32 MiB; larger ones need the
  // packet. When the volume's size cannot be learnt, the packet form is used: it reaches every
  // sector, where the small-disk form would cut the start sector to 16 bits.
  bool UsePacket = true;
  TDeviceParams Params = {};
  if (VWin32GetDeviceParams(Drive, Params.Bytes, DeviceParams::ClassicSize)) {
    const uint16_t Small = Params.Word(DeviceParams::TotalSectors16);
    const uint32_t Sectors = Small != 0 ? Small : Params.Dword(DeviceParams::TotalSectors32);
    // In 64 bits: a 32-bit product would wrap for volumes of 4 GiB and more and pick the
    // small-disk form for them.
    const uint64_t Size = uint64_t{Sectors} * Params.Word(DeviceParams::BytesPerSector);
    UsePacket = Size > 0x2000000u;
  }

  TDiocRegisters r = {};
  if (UsePacket) {
    r.reg_EBX = Address32(&Packet);
    r.reg_ECX = 0xFFFFFFFFu;
  } else {
    r.reg_EBX = Address32(Buffer);
    r.reg_ECX = Count;
    r.reg_EDX = Start;
  }
  r.reg_EAX = static_cast<uint32_t>(Drive) - 1;  // INT 25h counts drives from 0
  r.reg_Flags = 0;
  return VWin32Ioctl(VWIN32_DIOC_DOS_INT25, r) && CarryClear(r);
}

bool VWin32GetDeviceParams(uint8_t Drive, void* Params, uint16_t Size) {
  if (Size != DeviceParams::ClassicSize && Size != DeviceParams::Fat32Size) return false;
  uint8_t* Caller = static_cast<uint8_t*>(Params);
  // The caller's buffer is only as long as the form it asked for; the other form goes through a
  // full-size copy that starts with the caller's bytes (the special-functions byte is input).
  uint8_t Temporary[DeviceParams::Fat32Size] = {};
  std::memcpy(Temporary, Caller, Size);

  if (Fat32ApiAvailable) {
    uint8_t* Target = Size == DeviceParams::Fat32Size ? Caller : Temporary;
    if (GetParams(Drive, 0x48, Target)) {
      if (Size == DeviceParams::ClassicSize) {
        std::memcpy(Caller, Temporary, DeviceParams::ClassicSize);
        // Bytes 32 to 39 hold FAT32 fields in this form; the classic form has none there.
        std::memset(Caller + DeviceParams::SectorsPerFat32, 0, 6);
        Put16(Caller, DeviceParams::FsVersion, 0);
      }
      return true;
    }
  }

  uint8_t* Target = Size == DeviceParams::ClassicSize ? Caller : Temporary;
  if (!GetParams(Drive, 0x08, Target)) return false;
  if (Size == DeviceParams::Fat32Size) {
    std::memcpy(Caller, Temporary, DeviceParams::ClassicSize);
    // The FAT32 extension of a volume that has none: no FSInfo and no backup boot sector.
    std::memset(Caller + DeviceParams::SectorsPerFat32, 0, DeviceParams::FsInfoSector - DeviceParams::SectorsPerFat32);
    Put16(Caller, DeviceParams::FsInfoSector, 0xFFFF);
    Put16(Caller, DeviceParams::BackupBootSector, 0xFFFF);
    std::memset(Caller + DeviceParams::Reserved, 0, DeviceParams::Rest - DeviceParams::Reserved);
    std::memset(Caller + DeviceParams::Rest, 0, DeviceParams::RestSize);
  }
  return true;
}

bool T9xVolume::Open() {
  if (IsOpen()) Close();
  // A device that VWin32Call opened on demand gives way to this volume's own handle.
  CloseOnDemandDevice();
  Handle = OpenVWin32Device();
  VWin32Handle = Handle;
  if (Handle == INVALID_HANDLE_VALUE) {
    if (Report != nullptr) Report(GetLastError());
    return false;
  }
  return true;
}

void T9xVolume::Close() {
  if (IsOpen()) VWin32System.CloseHandle(Handle);
  if (VWin32Handle != Handle) CloseOnDemandDevice();
  Handle = INVALID_HANDLE_VALUE;
  VWin32Handle = INVALID_HANDLE_VALUE;
}

bool T9xVolume::ReadSectors(uint64_t First, uint32_t Count, uint32_t, void* Buffer) {
  if (!IsOpen() || First > UINT32_MAX || Count > UINT16_MAX) return false;
  return VWin32ReadSectors(DriveNumber, static_cast<uint32_t>(First), static_cast<uint16_t>(Count), Buffer);
}

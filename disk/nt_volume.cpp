#include "nt_volume.h"

std::string TNTVolume::DevicePath(uint8_t DriveNumber) {
  return std::string("\\\\.\\") + static_cast<char>(64 + DriveNumber) + ":";
}

bool TNTVolume::Open() {
  if (IsOpen()) Close();
  // Write access is never asked for; sharing for writing lets the volume stay mounted.
  Handle = CreateFileA(DevicePath(DriveNumber).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) {
    if (Report != nullptr) Report(GetLastError());
    return false;
  }
  return true;
}

void TNTVolume::Close() {
  if (IsOpen()) CloseHandle(Handle);
  Handle = INVALID_HANDLE_VALUE;
}

bool SectorByteOffset(uint64_t First, uint32_t BytesPerSector, uint64_t& Offset) {
  if (BytesPerSector != 0 && First > UINT64_MAX / BytesPerSector) return false;
  Offset = First * BytesPerSector;
  return true;
}

bool TNTVolume::ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) {
  if (!IsOpen()) return false;
  uint64_t Offset = 0;
  // The file pointer takes a signed 64-bit offset.
  if (!SectorByteOffset(First, BytesPerSector, Offset) || Offset > static_cast<uint64_t>(INT64_MAX)) return false;
  const uint64_t Bytes = static_cast<uint64_t>(Count) * BytesPerSector;
  if (Bytes > MAXDWORD) return false;

  // SetFilePointer with the high part rather than SetFilePointerEx, which Windows 9x's kernel
  // lacks: the library must still load there.
  LONG High = static_cast<LONG>(Offset >> 32);
  const DWORD Low = SetFilePointer(Handle, static_cast<LONG>(Offset & 0xFFFFFFFFu), &High, FILE_BEGIN);
  // Offsets are whole sectors, so a real low part of 0xFFFFFFFF does not occur.
  if (Low == INVALID_SET_FILE_POINTER) return false;

  DWORD Read = 0;
  if (!ReadFile(Handle, Buffer, static_cast<DWORD>(Bytes), &Read, nullptr)) return false;
  return Read == Bytes;
}

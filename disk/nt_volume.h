// The NT family's reader: the drive's device path, read with ordinary file reads at 64-bit byte
// offsets. The device is only ever opened for reading.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "../engine/volume.h"

// Tells the user why a volume could not be opened (the system error); the host supplies it.
using TOpenFailureReport = void (*)(DWORD Error);

class TNTVolume : public TVolume {
 public:
  TNTVolume(uint8_t ADriveNumber, TOpenFailureReport AReport) : DriveNumber(ADriveNumber), Report(AReport) {}
  ~TNTVolume() override { Close(); }
  TNTVolume(const TNTVolume&) = delete;
  TNTVolume& operator=(const TNTVolume&) = delete;

  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return Handle != INVALID_HANDLE_VALUE && Handle != nullptr; }
  bool ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) override;

  HANDLE DeviceHandle() const { return Handle; }
  // "\\.\X:" for drive 1 = A:.
  static std::string DevicePath(uint8_t DriveNumber);

 private:
  uint8_t DriveNumber;
  TOpenFailureReport Report;
  HANDLE Handle = INVALID_HANDLE_VALUE;
};

// First * BytesPerSector in 64 bits; false when the product does not fit.
bool SectorByteOffset(uint64_t First, uint32_t BytesPerSector, uint64_t& Offset);

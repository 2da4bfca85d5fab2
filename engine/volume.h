// Raw, read-only access to one drive's volume, sector by sector. The engines read only through
// this; the host binds it to the platform's reader (the device path on NT, the VWIN32 device on
// Windows 9x), and the native build to an image file.
#pragma once

#include <cstdint>
#include <memory>

class TVolume {
 public:
  virtual ~TVolume() = default;
  // Opens the volume, closing it first if it is still open. A failure has already been shown to
  // the user when this returns false.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Reads Count whole sectors of BytesPerSector bytes from sector First on into Buffer, which has
  // room for Count * BytesPerSector bytes. True only when every byte was read.
  virtual bool ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) = 0;
};

// The sectors of BytesPerSector bytes the open Volume really holds, at most Claimed: a damaged
// boot sector may claim more than the device has. Reads the last claimed sector and, when that
// fails, halves its way to the last one that reads (sector 0 is taken to read).
uint64_t ReadableSectors(TVolume& Volume, uint64_t Claimed, uint32_t BytesPerSector);

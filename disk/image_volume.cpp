#include "image_volume.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include "../engine/aligned_room.h"

namespace {

// A window read to its end is followed by one twice as large, up to the largest: a long run of
// reads in order (a recovery's clusters) goes in large pieces, a short one (a few table sectors,
// a folder's clusters) takes little memory.
constexpr size_t SmallestWindow = 64u << 10;
constexpr size_t LargestWindow = 1u << 20;
// Larger requests are read straight into the caller's buffer.
constexpr uint64_t MaxWindowedRead = 16384;

// The byte range of Count sectors of BytesPerSector bytes from sector First; false when it
// does not fit 64 bits or this process's memory.
bool ByteRange(uint64_t First, uint32_t Count, uint32_t BytesPerSector, uint64_t& Offset, uint64_t& Bytes) {
  if (BytesPerSector != 0 && First > UINT64_MAX / BytesPerSector) return false;
  Bytes = static_cast<uint64_t>(Count) * BytesPerSector;
  if (Bytes > SIZE_MAX) return false;
  Offset = First * BytesPerSector;
  return Offset <= UINT64_MAX - Bytes;
}

}  // namespace

TImageVolume::~TImageVolume() { Close(); }

bool TImageVolume::Open() {
  Close();
  Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  // Scans and the carver read on and on: a longer read-ahead keeps the disk busy while they work.
  if (Fd >= 0) posix_fadvise(Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return Fd >= 0;
}

void TImageVolume::Close() {
  if (Fd >= 0) close(Fd);
  Fd = -1;
  WindowBytes = 0;
  LastEnd = UINT64_MAX;
}

size_t TImageVolume::ReadUpTo(uint64_t Offset, size_t Bytes, void* Buffer) const {
  static_assert(sizeof(off_t) == 8, "64-bit file offsets");
  size_t Got = 0;
  while (Got < Bytes) {
    const uint64_t At = Offset + Got;
    if (At > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) break;
    const ssize_t n = pread(Fd, static_cast<uint8_t*>(Buffer) + Got, Bytes - Got, static_cast<off_t>(At));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    Got += static_cast<size_t>(n);
  }
  return Got;
}

bool TImageVolume::ReadAt(uint64_t Offset, size_t Bytes, void* Buffer) const {
  return ReadUpTo(Offset, Bytes, Buffer) == Bytes;
}

bool TImageVolume::ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) {
  if (Fd < 0) return false;
  uint64_t Offset = 0, Bytes = 0;
  if (!ByteRange(First, Count, BytesPerSector, Offset, Bytes)) return false;
  if (Offset > Length || Bytes > Length - Offset || Offset > UINT64_MAX - Base || Bytes > UINT64_MAX - Base - Offset)
    return false;
  Offset += Base;
  if (Bytes == 0) return true;
  const bool InOrder = Offset == LastEnd;
  LastEnd = Offset + Bytes;
  if (WindowBytes != 0 && Offset >= WindowStart && Offset - WindowStart <= WindowBytes &&
      Bytes <= WindowBytes - (Offset - WindowStart)) {
    memcpy(Buffer, WindowData + (Offset - WindowStart), static_cast<size_t>(Bytes));
    return true;
  }
  if (InOrder && Bytes <= MaxWindowedRead) {
    const bool Continues = WindowBytes != 0 && Offset >= WindowStart && Offset - WindowStart <= WindowBytes;
    WindowSize = Continues ? std::min(WindowSize * 2, LargestWindow) : SmallestWindow;
    WindowData = AlignedRoom(Window, WindowSize);
    WindowBytes = 0;
    const size_t Got = ReadUpTo(Offset, WindowSize, WindowData);
    // Short only at the image's end: what lies beyond fails as a direct read would.
    if (Got < Bytes) return false;
    WindowStart = Offset;
    WindowBytes = Got;
    memcpy(Buffer, WindowData, static_cast<size_t>(Bytes));
    return true;
  }
  return ReadAt(Offset, static_cast<size_t>(Bytes), Buffer);
}

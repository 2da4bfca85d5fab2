#include "image_volume.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Seeks with a 64-bit offset whatever the width of long.
bool SeekTo(std::FILE* File, uint64_t Offset) {
  if (Offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
#if defined(_WIN32)
  return _fseeki64(File, static_cast<int64_t>(Offset), SEEK_SET) == 0;
#else
  static_assert(sizeof(off_t) == 8, "64-bit file offsets");
  return fseeko(File, static_cast<off_t>(Offset), SEEK_SET) == 0;
#endif
}

// A window read to its end is followed by one twice as large, up to the largest: a long run of
// reads in order (a recovery's clusters) goes in large pieces, a short one (a few table sectors,
// a folder's clusters) takes little memory.
constexpr size_t SmallestWindow = 64u << 10;
constexpr size_t LargestWindow = 1u << 20;
// Larger requests (an MFT batch) are read straight into the caller's buffer.
constexpr uint64_t MaxWindowedRead = 16384;

}  // namespace

bool TImageVolume::Open() {
  Close();
  File = std::fopen(Path.c_str(), "rb");
  return File != nullptr;
}

void TImageVolume::Close() {
  if (File != nullptr) std::fclose(File);
  File = nullptr;
  WindowBytes = 0;
  LastEnd = UINT64_MAX;
}

bool TImageVolume::ReadAt(uint64_t Offset, size_t Bytes, void* Buffer) {
  return SeekTo(File, Offset) && std::fread(Buffer, 1, Bytes, File) == Bytes;
}

bool TImageVolume::ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) {
  if (File == nullptr) return false;
  if (BytesPerSector != 0 && First > UINT64_MAX / BytesPerSector) return false;
  const uint64_t Bytes = static_cast<uint64_t>(Count) * BytesPerSector;
  if (Bytes == 0) return true;
  if (Bytes > SIZE_MAX) return false;
  const uint64_t Offset = First * BytesPerSector;
  if (Offset > UINT64_MAX - Bytes) return false;
  const bool InOrder = Offset == LastEnd;
  LastEnd = Offset + Bytes;
  if (WindowBytes != 0 && Offset >= WindowStart && Offset - WindowStart <= WindowBytes &&
      Bytes <= WindowBytes - (Offset - WindowStart)) {
    memcpy(Buffer, Window.data() + (Offset - WindowStart), static_cast<size_t>(Bytes));
    return true;
  }
  if (InOrder && Bytes <= MaxWindowedRead) {
    const bool Continues = WindowBytes != 0 && Offset >= WindowStart && Offset - WindowStart <= WindowBytes;
    const size_t Size = Continues ? std::min(Window.size() * 2, LargestWindow) : SmallestWindow;
    Window.resize(std::max<size_t>(Size, SmallestWindow));
    WindowBytes = 0;
    if (!SeekTo(File, Offset)) return false;
    const size_t Got = std::fread(Window.data(), 1, Window.size(), File);
    // Short only at the image's end: what lies beyond fails as a direct read would.
    if (Got < Bytes) return false;
    WindowStart = Offset;
    WindowBytes = Got;
    memcpy(Buffer, Window.data(), static_cast<size_t>(Bytes));
    return true;
  }
  return ReadAt(Offset, static_cast<size_t>(Bytes), Buffer);
}

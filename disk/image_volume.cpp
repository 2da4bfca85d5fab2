#include "image_volume.h"

#include <cstdint>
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

}  // namespace

bool TImageVolume::Open() {
  Close();
  File = std::fopen(Path.c_str(), "rb");
  return File != nullptr;
}

void TImageVolume::Close() {
  if (File != nullptr) std::fclose(File);
  File = nullptr;
}

bool TImageVolume::ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) {
  if (File == nullptr) return false;
  if (BytesPerSector != 0 && First > UINT64_MAX / BytesPerSector) return false;
  const uint64_t Bytes = static_cast<uint64_t>(Count) * BytesPerSector;
  if (Bytes == 0) return true;
  if (Bytes > SIZE_MAX) return false;
  if (!SeekTo(File, First * BytesPerSector)) return false;
  return std::fread(Buffer, 1, static_cast<size_t>(Bytes), File) == Bytes;
}

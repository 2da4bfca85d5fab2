// Read buffers aligned to the cache line. The kernel's copy into an unaligned buffer is several
// times slower on some processors (an MFT or a recovery goes through the copy byte for byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t ReadAlignment = 64;

// Where Size bytes start in Buffer, aligned to ReadAlignment; Buffer is grown to hold them. The
// place stays the same while Buffer is not grown again.
inline uint8_t* AlignedRoom(std::vector<uint8_t>& Buffer, size_t Size) {
  if (Buffer.size() < Size + ReadAlignment) Buffer.resize(Size + ReadAlignment);
  const uintptr_t At = reinterpret_cast<uintptr_t>(Buffer.data());
  return Buffer.data() + (ReadAlignment - At % ReadAlignment) % ReadAlignment;
}

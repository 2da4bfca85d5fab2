// CRC-32 through zlib's, which reads several bytes a step: PNG checks every chunk of every
// candidate with it.
#include "carve_crc.h"

#include <zlib.h>

uint32_t CarveCrc32(const uint8_t* Data, size_t Size, uint32_t Seed) {
  uint32_t c = Seed;
  // zlib takes lengths of 32 bits at a time.
  while (Size > 0) {
    const uInt n = Size > (1u << 30) ? (1u << 30) : static_cast<uInt>(Size);
    c = static_cast<uint32_t>(crc32(c, Data, n));
    Data += n;
    Size -= n;
  }
  return c;
}

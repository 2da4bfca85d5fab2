// CRC-32 by a 256-entry table, built once on first use.
#include "carve_crc.h"

namespace {

struct TCrcTable {
  uint32_t Entries[256];
  TCrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      Entries[n] = c;
    }
  }
};

}  // namespace

uint32_t CarveCrc32(const uint8_t* Data, size_t Size, uint32_t Seed) {
  static const TCrcTable Table;
  uint32_t c = Seed ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < Size; ++i) c = Table.Entries[(c ^ Data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

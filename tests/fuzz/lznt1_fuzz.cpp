// Fuzzes the LZNT1 decompressor: the first input byte picks the output capacity (up to a
// 64 KiB unit), the rest is the unit's compressed data. Output must stay within the capacity,
// which the sanitizers check on an exact-size buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ntfs/lznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const size_t Capacity = (Data[0] & 0x80) != 0 ? 65536 : Data[0] * 37u;
  const std::vector<uint8_t> Source(Data + 1, Data + Size);
  std::vector<uint8_t> Out(Capacity);
  if (DecompressUnit(Source.data(), Source.size(), Out.data(), Out.size()) > Capacity) abort();
  if (DecompressChunk(Source.data(), Source.size(), Out.data(), Out.size()) > Capacity) abort();
  return 0;
}

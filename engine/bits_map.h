// A fixed array of bits, least significant bit first: bit k of a cluster map tells whether
// cluster k is in use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class TBitsMap {
 public:
  explicit TBitsMap(uint32_t ABitCount) : BitCount(ABitCount), Bits(ABitCount / 8 + 1, 0) {}
  const uint32_t BitCount;
  int32_t ByteSize() const { return static_cast<int32_t>(Bits.size()); }
  // Callers stay inside 0..BitCount-1; an index beyond the bytes held reads 0 and writes nothing.
  uint8_t GetBit(uint32_t Index) const {
    const size_t Byte = Index / 8;
    return Byte < Bits.size() ? (Bits[Byte] >> (Index % 8)) & 1 : 0;
  }
  void SetBit(uint32_t Index, bool Value) {
    const size_t Byte = Index / 8;
    if (Byte >= Bits.size()) return;
    const uint8_t Mask = static_cast<uint8_t>(1u << (Index % 8));
    Bits[Byte] = Value ? (Bits[Byte] | Mask) : (Bits[Byte] & ~Mask);
  }
  const uint8_t* Data() const { return Bits.data(); }
  // Bits 0..BitCount-1 from the (BitCount + 7) / 8 bytes at Source, least significant bit
  // first; the bits after them stay clear.
  void Assign(const uint8_t* Source) {
    const size_t Whole = BitCount / 8;
    std::copy(Source, Source + Whole, Bits.begin());
    if (BitCount % 8 != 0) Bits[Whole] = static_cast<uint8_t>(Source[Whole] & ((1u << (BitCount % 8)) - 1));
  }

 private:
  std::vector<uint8_t> Bits;
};

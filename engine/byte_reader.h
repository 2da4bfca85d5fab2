// Little-endian reads from a byte span that never step outside it: a field beyond the end reads
// as 0, and Has() tells whether it was there. Every structure read from a disk goes through this.
#pragma once

#include <cstddef>
#include <cstdint>

class TByteReader {
 public:
  TByteReader() = default;
  TByteReader(const void* AData, size_t ASize) : Data(static_cast<const uint8_t*>(AData)), Size(ASize) {}

  size_t Length() const { return Size; }
  bool Has(size_t Offset, size_t Width) const { return Offset <= Size && Width <= Size - Offset; }
  uint8_t U8(size_t Offset) const { return Has(Offset, 1) ? Data[Offset] : 0; }
  uint16_t U16(size_t Offset) const {
    return Has(Offset, 2) ? static_cast<uint16_t>(Data[Offset] | (Data[Offset + 1] << 8)) : 0;
  }
  uint32_t U32(size_t Offset) const {
    if (!Has(Offset, 4)) return 0;
    return static_cast<uint32_t>(Data[Offset]) | (static_cast<uint32_t>(Data[Offset + 1]) << 8) |
           (static_cast<uint32_t>(Data[Offset + 2]) << 16) | (static_cast<uint32_t>(Data[Offset + 3]) << 24);
  }
  uint64_t U64(size_t Offset) const {
    return Has(Offset, 8) ? static_cast<uint64_t>(U32(Offset)) | (static_cast<uint64_t>(U32(Offset + 4)) << 32) : 0;
  }
  // The part of the span from Offset on, at most Width bytes (empty when Offset is beyond it).
  TByteReader Sub(size_t Offset, size_t Width) const {
    if (Offset >= Size) return TByteReader(Data, 0);
    const size_t Left = Size - Offset;
    return TByteReader(Data + Offset, Width < Left ? Width : Left);
  }
  const uint8_t* Bytes() const { return Data; }

 private:
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

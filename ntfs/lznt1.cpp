#include "lznt1.h"

#include <cstring>

#include "../engine/byte_reader.h"

int32_t DisplacementBits(int32_t Position) {
  int32_t x = Position - 1, k = 0;
  while (x >= 16) {
    x >>= 1;
    ++k;
  }
  return k;
}

size_t DecompressChunk(const uint8_t* Chunk, size_t ChunkSize, uint8_t* Dest, size_t DestCapacity) {
  const TByteReader r(Chunk, Chunk != nullptr ? ChunkSize : 0);
  if (Dest == nullptr || !r.Has(0, Lznt1::HeaderSize)) return 0;
  const uint16_t Header = r.U16(0);
  const size_t Limit = DestCapacity < Lznt1::ChunkOutput ? DestCapacity : Lznt1::ChunkOutput;
  // The chunk's data, cut to what the source holds.
  const TByteReader Data = r.Sub(Lznt1::HeaderSize, (Header & 0x0FFFu) + 1u);
  if ((Header >> 12) != 0xB) {
    const size_t n = Data.Length() < Limit ? Data.Length() : Limit;
    if (n != 0) memcpy(Dest, Data.Bytes(), n);
    return n;
  }
  size_t In = 0, Out = 0;
  while (In < Data.Length() && Out < Limit) {
    const uint8_t Flags = Data.U8(In++);
    for (int Bit = 0; Bit < 8 && In < Data.Length() && Out < Limit; ++Bit) {
      if ((Flags & (1u << Bit)) == 0) {
        Dest[Out++] = Data.U8(In++);
        continue;
      }
      if (!Data.Has(In, 2)) return Out;
      const uint16_t Token = Data.U16(In);
      In += 2;
      const int32_t k = DisplacementBits(static_cast<int32_t>(Out));
      const size_t Displacement = (static_cast<size_t>(Token) >> (12 - k)) + 1;
      size_t Length = (Token & (0x0FFFu >> k)) + 3;
      if (Displacement > Out) return Out;
      if (Length > Limit - Out) Length = Limit - Out;
      // One byte at a time: a copy may repeat the bytes it has just written.
      for (size_t i = 0; i < Length; ++i, ++Out) Dest[Out] = Dest[Out - Displacement];
    }
  }
  return Out;
}

size_t DecompressUnit(const uint8_t* Source, size_t Size, uint8_t* Dest, size_t DestCapacity) {
  const TByteReader r(Source, Source != nullptr ? Size : 0);
  size_t In = 0, Out = 0;
  // Each chunk takes at least three bytes of Source, so the walk ends within Size / 3 chunks.
  while (r.Has(In, Lznt1::HeaderSize) && Out < DestCapacity) {
    const uint16_t Header = r.U16(In);
    if ((Header & 0x0FFFu) == 0) break;
    Out += DecompressChunk(r.Bytes() + In, Size - In, Dest + Out, DestCapacity - Out);
    In += Lznt1::HeaderSize + (Header & 0x0FFFu) + 1u;
  }
  return Out;
}

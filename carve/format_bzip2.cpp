// bzip2 files. A stream is "BZh" and a level 1-9, then blocks that each start with the 48-bit
// magic 314159265359, then the 48-bit end magic 177245385090, a 32-bit CRC of the stream and
// zero bits to the next byte. After the first block nothing is byte-aligned, so the end magic
// is searched for at all 8 bit shifts; the file ends 80 bits after the magic's first bit, rounded
// up to a byte. Streams may follow one another (the next "BZh" right at that byte). A block is at
// most level × 100 kB before compression, so a run of more than that (with room for the rare
// block that grows) without a block or end magic is not bzip2 data: the file is cut there, as a
// truncated prefix, as it is at the input's end.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carve_formats.h"

namespace {

const uint64_t BlockMagic = 0x314159265359ull, EndMagic = 0x177245385090ull, Mask48 = (1ull << 48) - 1;
const size_t PieceBytes = 256 * 1024;
const uint32_t MaxStreams = 100000;

bool StreamStart(const uint8_t* b) {
  if (b[0] != 'B' || b[1] != 'Z' || b[2] != 'h' || b[3] < '1' || b[3] > '9') return false;
  uint64_t m = 0;
  for (int i = 4; i < 10; ++i) m = (m << 8) | b[i];
  return m == BlockMagic || m == EndMagic;
}

bool Bzip2Header(const uint8_t* b, size_t Size) { return Size >= 14 && StreamStart(b); }

enum class TStream { Ok, Truncated, Bad };

// The values of the byte 24 bits below the end of a 64-bit window whose bits s..s+47 hold a
// magic, for every shift s of 0 to 7.
struct TMagicFilter {
  bool Bytes[256] = {};
  TMagicFilter() {
    for (uint64_t m : {EndMagic, BlockMagic})
      for (unsigned s = 0; s < 8; ++s) Bytes[(m >> (24 - s)) & 0xFF] = true;
  }
};
const TMagicFilter Filter;

// Finds the end of the stream starting at Start; End is the byte after it (or the cut).
TStream StreamEnd(TCarveInput& In, uint64_t Start, uint64_t& End, std::vector<uint8_t>& Piece) {
  uint8_t Level;
  if (!CarveU8(In, Start + 3, Level)) return TStream::Bad;
  const uint64_t Gap = static_cast<uint64_t>(Level - '0') * 100000 * 5 / 4 + 4096;
  const uint64_t Origin = (Start + 4) * 8;  // the first bit of the first block
  uint64_t LastMagic = Start + 4;           // byte of the latest magic seen
  uint64_t Reg = 0;
  for (uint64_t At = Start + 4; At < In.Size();) {
    size_t Count = static_cast<size_t>(std::min<uint64_t>(Piece.size(), In.Size() - At));
    if (!In.Read(At, Piece.data(), Count)) break;
    for (size_t i = 0; i < Count; ++i) {
      Reg = (Reg << 8) | Piece[i];
      uint64_t Byte = At + i;
      // The byte three before this one lies inside either magic at every shift: only the few
      // values it can then have are looked at further.
      if (!Filter.Bytes[(Reg >> 24) & 0xFF]) {
        if (Byte - LastMagic > Gap) {
          End = Byte;
          return TStream::Bad;
        }
        continue;
      }
      for (unsigned s = 0; s < 8; ++s) {
        uint64_t v = (Reg >> s) & Mask48;
        if (v != EndMagic && v != BlockMagic) continue;
        uint64_t After = Byte * 8 + 8 - s;  // the bit after the magic
        if (After < Origin + 48) continue;
        if (v == BlockMagic) {
          LastMagic = Byte;
          continue;
        }
        End = (After + 32 + 7) / 8;
        if (End > In.Size()) {
          End = In.Size();
          return TStream::Truncated;
        }
        return TStream::Ok;
      }
      if (Byte - LastMagic > Gap) {
        End = Byte;
        return TStream::Bad;
      }
    }
    At += Count;
  }
  End = In.Size();
  return TStream::Truncated;
}

TCarveMeasure Bzip2Measure(TCarveInput& In) {
  TCarveMeasure m;
  uint8_t h[10];
  if (!In.Read(0, h, 10) || !StreamStart(h)) return m;
  std::vector<uint8_t> Piece(PieceBytes);
  uint64_t At = 0;
  for (uint32_t n = 0; n < MaxStreams; ++n) {
    if (n > 0 && (!In.Read(At, h, 10) || !StreamStart(h))) break;
    uint64_t End = 0;
    TStream r = StreamEnd(In, At, End, Piece);
    if (r != TStream::Ok) {
      m.Found = true;
      m.Complete = false;
      m.Length = std::max<uint64_t>(End, At + 10);
      if (m.Length > In.Size()) m.Length = In.Size();
      m.End = r == TStream::Truncated ? TCarveEnd::MaxSize : TCarveEnd::Trailer;
      return m;
    }
    At = End;
  }
  m.Found = m.Complete = true;
  m.Length = At;
  m.End = TCarveEnd::Trailer;
  return m;
}

}  // namespace

const TCarveFormat Bzip2Format = {"bz2", 4ull << 30, true, Bzip2Header, Bzip2Measure};

// 7z archives. A 32-byte start header: the magic 37 7A BC AF 27 1C, version 0.x, StartHeaderCRC
// u32@8 (the CRC-32 of bytes 12 to 31), NextHeaderOffset u64@12, NextHeaderSize u64@20 and
// NextHeaderCRC u32@28. The packed streams follow, then the next header, which ends the file:
// end = 32 + NextHeaderOffset + NextHeaderSize. The next header starts with 01 (Header) or 17
// (EncodedHeader) and is checked against its CRC, read in pieces. A next header size of 0 is an
// archive its writer never finished: no end to find, so no file.
#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "carve_formats.h"

namespace {

const uint8_t Magic[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
const size_t PieceBytes = 256 * 1024;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

bool SevenZipHeader(const uint8_t* b, size_t Size) {
  if (Size < 32 || memcmp(b, Magic, 6) != 0 || b[6] != 0 || b[7] > 4) return false;
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), b + 12, 20)) == Le32(b + 8);
}

TCarveMeasure SevenZipMeasure(TCarveInput& In) {
  TCarveMeasure m;
  uint8_t h[32];
  if (!In.Read(0, h, 32) || !SevenZipHeader(h, 32)) return m;
  uint64_t Offset = Le64(h + 12), Size = Le64(h + 20);
  const uint64_t Max = SevenZipFormat.MaxSize;
  if (Size == 0 || Offset > Max || Size > Max - 32 - std::min(Offset, Max - 32)) return m;
  uint64_t Next = 32 + Offset, End = Next + Size;
  if (End > Max) return m;
  m.Found = true;
  if (End > In.Size()) {
    // The next header lies past what there is: the packed streams that are here, incomplete.
    m.Complete = false;
    m.Length = In.Size();
    m.End = TCarveEnd::MaxSize;
    return m;
  }
  uint8_t First;
  bool Checks = CarveU8(In, Next, First) && (First == 0x01 || First == 0x17);
  uLong Crc = crc32(0, nullptr, 0);
  std::vector<uint8_t> Piece(static_cast<size_t>(std::min<uint64_t>(PieceBytes, Size)));
  for (uint64_t At = Next; Checks && At < End;) {
    size_t Count = static_cast<size_t>(std::min<uint64_t>(Piece.size(), End - At));
    if (!In.Read(At, Piece.data(), Count)) Checks = false;
    else Crc = crc32(Crc, Piece.data(), static_cast<uInt>(Count));
    At += Count;
  }
  if (Checks && static_cast<uint32_t>(Crc) == Le32(h + 28)) {
    m.Complete = true;
    m.Length = End;
    m.End = TCarveEnd::SizeField;
  } else {
    // The bytes where the next header should be are not it: the packed streams before it are
    // all that is left to keep.
    m.Complete = false;
    m.Length = Next;
    m.End = TCarveEnd::SizeField;
  }
  return m;
}

}  // namespace

const TCarveFormat SevenZipFormat = {"7z", 8ull << 30, true, SevenZipHeader, SevenZipMeasure};

// RAR archives, both block layouts. RAR 4 (52 61 72 21 1A 07 00): blocks of HEAD_CRC u16,
// HEAD_TYPE u8, HEAD_FLAGS u16, HEAD_SIZE u16 and, with flag 0x8000, ADD_SIZE u32 (a file or
// service block's packed size, with a high half at +32 when flag 0x100 says so); HEAD_CRC is the
// low 16 bits of the CRC-32 of the header from HEAD_TYPE on; the end block is type 7B. RAR 5
// (52 61 72 21 1A 07 01 00): blocks of CRC-32 u32 (of what follows it in the header), HeaderSize
// vint, then HeaderType, HeaderFlags, [ExtraSize], [DataSize] vints; the end block is type 5.
// The walk follows the blocks, checking every header's CRC, to the end block. Encrypted headers
// (RAR 4 main flag 0x80, RAR 5 encryption block) cannot be walked: the file is then kept,
// incomplete, to the next cluster that starts a file. A header that fails its CRC ends the file,
// incomplete, before it. RAR 4 keeps the first file's DOS modification time.
#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "carve_formats.h"

namespace {

const uint8_t Rar4Magic[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const uint8_t Rar5Magic[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
const uint32_t MaxBlocks = 4000000;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t Crc(const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), p, static_cast<uInt>(n)));
}

// A RAR 5 vint at p (at most Max bytes, at most 10): false when it does not end in time.
bool Vint(const uint8_t* p, size_t Max, uint64_t& V, size_t& Length) {
  V = 0;
  for (size_t i = 0; i < std::min<size_t>(Max, 10); ++i) {
    V |= static_cast<uint64_t>(p[i] & 0x7F) << (7 * i);
    if ((p[i] & 0x80) == 0) {
      Length = i + 1;
      return i < 9 || p[i] <= 1;
    }
  }
  return false;
}

// A RAR 5 header at At: its CRC checked; Type, Flags, the header's length and the data's.
struct TRar5Block {
  uint64_t Type = 0, Flags = 0, HeaderBytes = 0, DataBytes = 0;
};
const size_t Rar5MaxHeader = 2 * 1024 * 1024;

enum class TRead { Ok, Truncated, Bad };

TRead Rar5Block(TCarveInput& In, uint64_t At, TRar5Block& b, std::vector<uint8_t>& Buffer) {
  uint8_t s[7];
  uint64_t Left = In.Size() > At ? In.Size() - At : 0;
  size_t Have = static_cast<size_t>(std::min<uint64_t>(7, Left));
  if (Have < 6) return TRead::Truncated;
  if (!In.Read(At, s, Have)) return TRead::Truncated;
  uint64_t Size;
  size_t SizeBytes;
  if (!Vint(s + 4, std::min<size_t>(3, Have - 4), Size, SizeBytes) || Size == 0 || Size > Rar5MaxHeader)
    return TRead::Bad;
  size_t Total = 4 + SizeBytes + static_cast<size_t>(Size);
  if (Total > Left) return TRead::Truncated;
  Buffer.resize(Total);
  if (!In.Read(At, Buffer.data(), Total)) return TRead::Truncated;
  if (Crc(Buffer.data() + 4, Total - 4) != Le32(Buffer.data())) return TRead::Bad;
  const uint8_t* p = Buffer.data() + 4 + SizeBytes;
  size_t Rest = static_cast<size_t>(Size), n;
  if (!Vint(p, Rest, b.Type, n)) return TRead::Bad;
  p += n, Rest -= n;
  if (!Vint(p, Rest, b.Flags, n)) return TRead::Bad;
  p += n, Rest -= n;
  if (b.Flags & 1) {
    uint64_t ExtraBytes;
    if (!Vint(p, Rest, ExtraBytes, n)) return TRead::Bad;
    p += n, Rest -= n;
  }
  b.DataBytes = 0;
  if ((b.Flags & 2) && !Vint(p, Rest, b.DataBytes, n)) return TRead::Bad;
  b.HeaderBytes = Total;
  return TRead::Ok;
}

bool Rar4Main(const uint8_t* b, size_t Size) {
  // The main block right after the marker: type 73, 13 bytes, its CRC right.
  if (Size < 20 || b[9] != 0x73 || Le16(b + 12) != 13) return false;
  return (Crc(b + 9, 11) & 0xFFFF) == Le16(b + 7);
}

bool RarHeader(const uint8_t* b, size_t Size) {
  if (Size < 32) return false;
  if (memcmp(b, Rar4Magic, 7) == 0) return Rar4Main(b, Size);
  if (memcmp(b, Rar5Magic, 8) != 0) return false;
  uint64_t HeaderSize, Type, Flags;
  size_t n, t;
  if (!Vint(b + 12, 3, HeaderSize, n) || HeaderSize == 0 || 12 + n + HeaderSize > Size) return false;
  if (Crc(b + 12, n + static_cast<size_t>(HeaderSize)) != Le32(b + 8)) return false;
  if (!Vint(b + 12 + n, static_cast<size_t>(HeaderSize), Type, t)) return false;
  if (!Vint(b + 12 + n + t, static_cast<size_t>(HeaderSize) - t, Flags, t)) return false;
  return Type == 1 || Type == 4;
}

// The first cluster after the start that begins another file, else the end of the input: how far
// a file whose end cannot be found is kept.
uint64_t NextFileStart(TCarveInput& In, uint64_t From) {
  uint64_t Cluster = In.ClusterBytes() ? In.ClusterBytes() : 512;
  for (uint64_t At = (From / Cluster + 1) * Cluster; At < In.Size(); At += Cluster)
    if (In.StartsFile(At)) return At;
  return In.Size();
}

TCarveMeasure Unwalkable(TCarveInput& In, uint64_t From) {
  TCarveMeasure m;
  m.Found = true;
  m.Complete = false;
  m.Length = NextFileStart(In, From);
  m.End = TCarveEnd::MaxSize;
  return m;
}

TCarveMeasure Cut(uint64_t At, TCarveInput& In, bool Truncated) {
  TCarveMeasure m;
  m.Found = true;
  m.Complete = false;
  // A header cut by the end of the input keeps all there is; a wrong header ends the prefix before it.
  m.Length = Truncated ? In.Size() : At;
  m.End = Truncated ? TCarveEnd::MaxSize : TCarveEnd::Walk;
  return m;
}

TCarveMeasure Rar4Measure(TCarveInput& In) {
  uint8_t h[40];
  if (!In.Read(0, h, 20) || !Rar4Main(h, 20)) return {};
  if (Le16(h + 10) & 0x0080) return Unwalkable(In, 20);
  uint16_t Date = 0, Time = 0;
  bool FirstFile = true;
  uint64_t At = 20;
  std::vector<uint8_t> Header;
  for (uint32_t n = 0; n < MaxBlocks; ++n) {
    if (!In.Read(At, h, 7)) return Cut(At, In, true);
    uint8_t Type = h[2];
    uint16_t Flags = Le16(h + 3), Size = Le16(h + 5);
    if (Type < 0x72 || Type > 0x7B || Size < 7 || ((Flags & 0x8000) && Size < 11)) return Cut(At, In, false);
    Header.resize(Size);
    if (!In.Read(At, Header.data(), Size)) return Cut(At, In, true);
    if ((Crc(Header.data() + 2, Size - 2) & 0xFFFF) != Le16(h)) return Cut(At, In, false);
    uint64_t Length = Size;
    if (Flags & 0x8000) Length += Le32(&Header[7]);
    if ((Type == 0x74 || Type == 0x7A) && (Flags & 0x0100)) {
      if (Size < 36) return Cut(At, In, false);
      Length += static_cast<uint64_t>(Le32(&Header[32])) << 32;
    }
    if (Type == 0x74 && FirstFile && Size >= 24) {
      FirstFile = false;
      Time = Le16(&Header[20]);
      Date = Le16(&Header[22]);
    }
    if (Length > In.Size() - At) return Cut(At, In, true);
    At += Length;
    if (Type == 0x7B) {
      TCarveMeasure m;
      m.Found = m.Complete = true;
      m.Length = At;
      m.End = TCarveEnd::Walk;
      int Month = (Date >> 5) & 15, Day = Date & 31;
      if (Month >= 1 && Month <= 12 && Day >= 1) m.DosDate = Date, m.DosTime = Time;
      return m;
    }
  }
  return Cut(At, In, false);
}

TCarveMeasure Rar5Measure(TCarveInput& In) {
  uint64_t At = 8;
  std::vector<uint8_t> Buffer;
  for (uint32_t n = 0; n < MaxBlocks; ++n) {
    TRar5Block b;
    TRead r = Rar5Block(In, At, b, Buffer);
    if (r != TRead::Ok) {
      if (n == 0) return {};
      return Cut(At, In, r == TRead::Truncated);
    }
    if (b.Type == 4) return Unwalkable(In, At);
    if (b.Type < 1 || b.Type > 5) return Cut(At, In, false);
    if (b.DataBytes > In.Size() - At - b.HeaderBytes) return Cut(At, In, true);
    At += b.HeaderBytes + b.DataBytes;
    if (b.Type == 5) {
      TCarveMeasure m;
      m.Found = m.Complete = true;
      m.Length = At;
      m.End = TCarveEnd::Walk;
      return m;
    }
  }
  return Cut(At, In, false);
}

TCarveMeasure RarMeasure(TCarveInput& In) {
  uint8_t b[8];
  if (!In.Read(0, b, 8)) return {};
  if (memcmp(b, Rar4Magic, 7) == 0) return Rar4Measure(In);
  if (memcmp(b, Rar5Magic, 8) == 0) return Rar5Measure(In);
  return {};
}

}  // namespace

const TCarveFormat RarFormat = {"rar", 4ull << 30, true, RarHeader, RarMeasure};

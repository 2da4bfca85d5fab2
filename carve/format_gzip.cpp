// gzip files. Each member: 1F 8B 08, flags (01 text, 02 header CRC, 04 extra, 08 name, 10 comment;
// 20-80 zero), mtime u32, extra flags, OS, then [u16 length + extra][name\0][comment\0][CRC16],
// raw deflate data, and a trailer of CRC-32 and size mod 2^32 of what it inflates to. gzip keeps
// no length: each member is inflated by zlib (raw deflate), read from the input in pieces into an
// output buffer that is thrown away, to the stream's end, and its trailer checked. A member
// right after (1F 8B 08 and a header that parses) belongs to the same file. A deflate error or a
// wrong trailer ends the file as a truncated prefix where the data stops fitting; a stream the input
// cuts keeps all there is. A tar inside (ustar at 257 of the first member's output) makes "tgz".
#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "carve_formats.h"

namespace {

const size_t InBytes = 64 * 1024, OutBytes = 32 * 1024;
const uint32_t MaxMembers = 100000;
const uint64_t MaxTextField = 64 * 1024;  // a name or comment longer than this is not a header

// The bytes of a member header at At, or 0 when none starts there.
uint64_t MemberHeader(TCarveInput& In, uint64_t At) {
  uint8_t h[10];
  if (!In.Read(At, h, 10) || h[0] != 0x1F || h[1] != 0x8B || h[2] != 8 || (h[3] & 0xE0) != 0) return 0;
  uint8_t Flags = h[3];
  uint64_t p = At + 10;
  if (Flags & 0x04) {
    uint16_t Extra;
    if (!CarveU16LE(In, p, Extra)) return 0;
    p += 2 + Extra;
  }
  for (uint8_t Field : {uint8_t(0x08), uint8_t(0x10)}) {
    if (!(Flags & Field)) continue;
    uint8_t Text[256];
    bool Ended = false;
    for (uint64_t Read = 0; !Ended && Read < MaxTextField; Read += sizeof(Text)) {
      uint64_t Left = In.Size() > p ? In.Size() - p : 0;
      size_t Count = static_cast<size_t>(std::min<uint64_t>(sizeof(Text), Left));
      if (Count == 0 || !In.Read(p, Text, Count)) return 0;
      const void* Nul = memchr(Text, 0, Count);
      if (Nul != nullptr) {
        p += static_cast<const uint8_t*>(Nul) - Text + 1;
        Ended = true;
      } else {
        p += Count;
      }
    }
    if (!Ended) return 0;
  }
  if (Flags & 0x02) p += 2;
  if (p >= In.Size()) return 0;
  return p - At;
}

bool GzipHeader(const uint8_t* b, size_t Size) {
  if (Size < 18 || b[0] != 0x1F || b[1] != 0x8B || b[2] != 8 || (b[3] & 0xE0) != 0) return false;
  if (b[8] != 0 && b[8] != 2 && b[8] != 4) return false;  // extra flags: none, best, fastest
  return b[9] <= 13 || b[9] == 255;                       // a known OS, or unknown
}

enum class TMember { Ok, Truncated, Bad };

// Inflates the member whose deflate data starts at At; End is set past its trailer, or to where
// the data went wrong.
TMember Inflate(TCarveInput& In, uint64_t At, uint64_t& End, bool& Tar, std::vector<uint8_t>& InBuf,
                std::vector<uint8_t>& OutBuf) {
  z_stream z;
  memset(&z, 0, sizeof(z));
  if (inflateInit2(&z, -15) != Z_OK) return TMember::Bad;
  uLong Crc = crc32(0, nullptr, 0);
  uint64_t Out = 0, Pos = At;
  TMember r = TMember::Truncated;
  bool First = true;
  for (;;) {
    if (z.avail_in == 0) {
      uint64_t Left = In.Size() - Pos;
      size_t Count = static_cast<size_t>(std::min<uint64_t>(InBuf.size(), Left));
      if (Count == 0 || !In.Read(Pos, InBuf.data(), Count)) break;
      z.next_in = InBuf.data();
      z.avail_in = static_cast<uInt>(Count);
      Pos += Count;
    }
    z.next_out = OutBuf.data();
    z.avail_out = static_cast<uInt>(OutBuf.size());
    int e = inflate(&z, Z_NO_FLUSH);
    size_t Made = OutBuf.size() - z.avail_out;
    if (First && Made > 0) {
      // The first output from the stream's start: a tar's first header says "ustar" at 257.
      Tar = Made >= 262 && memcmp(&OutBuf[257], "ustar", 5) == 0;
      First = false;
    }
    Crc = crc32(Crc, OutBuf.data(), static_cast<uInt>(Made));
    Out += Made;
    if (e == Z_STREAM_END) {
      r = TMember::Ok;
      break;
    }
    if (e != Z_OK && !(e == Z_BUF_ERROR && z.avail_in == 0)) {
      r = TMember::Bad;
      break;
    }
  }
  uint64_t Used = Pos - z.avail_in;  // the first byte the stream did not take
  inflateEnd(&z);
  if (r != TMember::Ok) {
    End = r == TMember::Bad ? std::max<uint64_t>(At, Used) : In.Size();
    return r;
  }
  uint8_t t[8];
  if (!In.Read(Used, t, 8)) {
    End = In.Size();
    return TMember::Truncated;
  }
  uint32_t Sum = static_cast<uint32_t>(t[0] | (t[1] << 8) | (t[2] << 16) | (static_cast<uint32_t>(t[3]) << 24));
  uint32_t Size = static_cast<uint32_t>(t[4] | (t[5] << 8) | (t[6] << 16) | (static_cast<uint32_t>(t[7]) << 24));
  if (Sum != static_cast<uint32_t>(Crc) || Size != static_cast<uint32_t>(Out)) {
    End = Used;
    return TMember::Bad;
  }
  End = Used + 8;
  return TMember::Ok;
}

TCarveMeasure GzipMeasure(TCarveInput& In) {
  TCarveMeasure m;
  std::vector<uint8_t> InBuf(InBytes), OutBuf(OutBytes);
  uint64_t At = 0;
  for (uint32_t n = 0; n < MaxMembers; ++n) {
    uint64_t Header = MemberHeader(In, At);
    if (Header == 0) break;  // no further member: the file ended with the last
    bool Tar = false;
    uint64_t End = 0;
    TMember r = Inflate(In, At + Header, End, Tar, InBuf, OutBuf);
    if (n == 0 && Tar) m.Extension = "tgz";
    if (r != TMember::Ok) {
      m.Found = true;
      m.Complete = false;
      m.Length = std::max<uint64_t>(End, At + Header);
      m.End = r == TMember::Truncated ? TCarveEnd::MaxSize : TCarveEnd::Walk;
      return m;
    }
    At = End;
  }
  if (At == 0) return m;
  m.Found = m.Complete = true;
  m.Length = At;
  m.End = TCarveEnd::Walk;
  return m;
}

}  // namespace

const TCarveFormat GzipFormat = {"gz", 4ull << 30, true, GzipHeader, GzipMeasure};

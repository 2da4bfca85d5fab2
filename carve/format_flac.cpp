// FLAC: "fLaC", metadata blocks (a byte of last-flag and type, a u24 BE length), the first a
// STREAMINFO of 34 bytes with sane block sizes (16 or more, min <= max), a sample rate, and the
// stream's sample count (0: not known). Then frames with no length field: each starts with sync
// FF F8 (fixed block size) or FF F9 (variable), its header ends with a CRC-8 (polynomial 07), the
// frame with a CRC-16 (polynomial 8005) over all its bytes. The CRC-16 running from a frame's
// start is zero at its end, so a frame ends at the first such point where a valid header of the
// next frame starts, or, for the last, where the samples reach the stream's count (or, with the
// count not known, where no valid frame follows). A damaged frame cuts the file before it; a
// frame the candidate's bytes end in leaves the file cut at their end, for the scanner to join.
#include <cstring>
#include <memory>

#include "carve_crc_media.h"
#include "carve_formats.h"

namespace {

constexpr uint64_t MaxSize = 1536ull << 20;
constexpr uint32_t MaxBlocks = 4096;          // metadata blocks
constexpr uint64_t MaxFrameBytes = 1u << 22;  // a frame's bytes looked through when STREAMINFO does not bound them
constexpr size_t Window = 1u << 16;

struct TInfo {
  uint32_t MinBlock = 0, MaxBlock = 0, MaxFrame = 0;
  uint64_t TotalSamples = 0;
};

bool ParseInfo(const uint8_t* b, TInfo& i) {
  // b: the 34 bytes of STREAMINFO.
  i.MinBlock = (b[0] << 8) | b[1];
  i.MaxBlock = (b[2] << 8) | b[3];
  const uint32_t MinFrame = (b[4] << 16) | (b[5] << 8) | b[6];
  i.MaxFrame = (b[7] << 16) | (b[8] << 8) | b[9];
  const uint32_t Rate = (b[10] << 12) | (b[11] << 4) | (b[12] >> 4);
  i.TotalSamples = (static_cast<uint64_t>(b[13] & 0x0F) << 32) | (static_cast<uint32_t>(b[14]) << 24) |
                   (b[15] << 16) | (b[16] << 8) | b[17];
  if (i.MinBlock < 16 || i.MaxBlock < i.MinBlock) return false;
  if (i.MaxFrame != 0 && MinFrame > i.MaxFrame) return false;
  return Rate != 0 && Rate <= 655350;
}

bool Header(const uint8_t* Bytes, size_t Size) {
  if (Size < 42 || memcmp(Bytes, "fLaC", 4) != 0) return false;
  if ((Bytes[4] & 0x7F) != 0 || Bytes[5] != 0 || Bytes[6] != 0 || Bytes[7] != 34) return false;
  TInfo i;
  return ParseInfo(Bytes + 8, i);
}

// Reads forward through the input a window at a time.
class TStream {
 public:
  TStream(TCarveInput& AInput, uint64_t At) : Pos(At), Input(AInput) {}
  // The byte at Pos, moving on; false at the end of the input.
  bool Next(uint8_t& b) {
    if (Pos < Start || Pos >= Start + Have) {
      if (Pos >= Input.Size()) return false;
      const uint64_t Left = Input.Size() - Pos;
      Have = static_cast<size_t>(Left < Window ? Left : Window);
      Start = Pos;
      if (!Input.Read(Pos, Buffer, Have)) {
        Have = 0;
        return false;
      }
    }
    b = Buffer[Pos - Start];
    ++Pos;
    return true;
  }
  uint64_t Pos;

 private:
  TCarveInput& Input;
  uint8_t Buffer[Window];
  uint64_t Start = 0;
  size_t Have = 0;
};

struct TFrameHeader {
  uint32_t Samples = 0;
  bool Variable = false;
  uint8_t RateCode = 0;
};

// A frame header at At: sync, reserved bits clear, coded number, the extra size and rate bytes,
// and its CRC-8.
bool FrameHeaderAt(TCarveInput& Input, uint64_t At, TFrameHeader& f) {
  uint8_t b[16];
  size_t Have = 16;
  if (At >= Input.Size()) return false;
  if (Input.Size() - At < Have) Have = static_cast<size_t>(Input.Size() - At);
  if (Have < 6 || !Input.Read(At, b, Have)) return false;
  if (b[0] != 0xFF || (b[1] & 0xFE) != 0xF8) return false;
  const uint8_t BlockCode = b[2] >> 4, RateCode = b[2] & 0x0F, Channels = b[3] >> 4, Depth = (b[3] >> 1) & 7;
  if (BlockCode == 0 || RateCode == 15 || Channels > 10 || Depth == 3 || (b[3] & 1)) return false;
  size_t n = 4;
  // The frame or sample number, UTF-8 coded: 1 to 7 bytes.
  int Extra = 0;
  if (b[n] < 0x80) Extra = 0;
  else if ((b[n] & 0xE0) == 0xC0) Extra = 1;
  else if ((b[n] & 0xF0) == 0xE0) Extra = 2;
  else if ((b[n] & 0xF8) == 0xF0) Extra = 3;
  else if ((b[n] & 0xFC) == 0xF8) Extra = 4;
  else if ((b[n] & 0xFE) == 0xFC) Extra = 5;
  else if (b[n] == 0xFE) Extra = 6;
  else return false;
  ++n;
  for (int k = 0; k < Extra; ++k, ++n)
    if (n >= Have || (b[n] & 0xC0) != 0x80) return false;
  uint32_t Samples;
  if (BlockCode == 1) Samples = 192;
  else if (BlockCode <= 5) Samples = 576u << (BlockCode - 2);
  else if (BlockCode >= 8) Samples = 256u << (BlockCode - 8);
  else if (BlockCode == 6) {
    if (n >= Have) return false;
    Samples = b[n++] + 1u;
  } else {
    if (n + 1 >= Have) return false;
    Samples = ((b[n] << 8) | b[n + 1]) + 1u;
    n += 2;
  }
  if (RateCode == 12) n += 1;
  else if (RateCode == 13 || RateCode == 14) n += 2;
  if (n >= Have || CarveCrc8(0, b, n) != b[n]) return false;
  f.Samples = Samples;
  f.Variable = (b[1] & 1) != 0;
  f.RateCode = RateCode;
  return true;
}

TCarveMeasure Measure(TCarveInput& Input) {
  TCarveMeasure m;
  const uint64_t Size = Input.Size();
  uint8_t b[42];
  if (!Input.Read(0, b, 42) || !Header(b, 42)) return m;
  TInfo Info;
  ParseInfo(b + 8, Info);
  // The metadata blocks.
  uint64_t At = 4;
  bool Last = false;
  for (uint32_t n = 0; n < MaxBlocks && !Last; ++n) {
    uint8_t h[4];
    if (!Input.Read(At, h, 4)) return m;
    const uint8_t Kind = h[0] & 0x7F;
    const uint32_t Length = (h[1] << 16) | (h[2] << 8) | h[3];
    if (Kind == 127 || (n > 0 && Kind == 0)) return m;
    Last = (h[0] & 0x80) != 0;
    if (Length > Size - At - 4) {  // cut inside the metadata
      m.Found = true;
      m.Length = CarveCutEnd(Input, At);
      m.End = TCarveEnd::MaxSize;
      return m;
    }
    At += 4 + Length;
  }
  if (!Last) return m;
  m.Found = true;
  m.End = TCarveEnd::Walk;
  m.Length = At;
  // The frames.
  TFrameHeader First, f;
  if (!FrameHeaderAt(Input, At, First)) {
    // No frame after the metadata: a file cut there, or not a FLAC stream at all.
    m.Found = At == Size;
    return m;
  }
  const uint64_t FrameLimit = Info.MaxFrame != 0 ? Info.MaxFrame + 16ull : MaxFrameBytes;
  auto Stream = std::make_unique<TStream>(Input, At);
  uint64_t Samples = 0;
  bool Ended = false;
  f = First;
  while (!Ended) {
    // At: the start of a frame whose header f is valid. Find its end.
    const uint64_t Start = At;
    uint16_t Crc = 0;
    uint64_t FirstZero = 0;
    bool Next = false, AtInputEnd = false;
    Stream->Pos = Start;
    uint8_t c;
    while (Stream->Pos - Start < FrameLimit) {
      if (!Stream->Next(c)) {
        AtInputEnd = true;
        break;
      }
      Crc = CarveCrc16Byte(Crc, c);
      if (Crc != 0 || Stream->Pos - Start < 8) continue;
      const uint64_t End = Stream->Pos;
      if (Info.TotalSamples != 0 && Samples + f.Samples >= Info.TotalSamples) {
        FirstZero = End;
        break;
      }
      if (FirstZero == 0) FirstZero = End;
      TFrameHeader g;
      if (FrameHeaderAt(Input, End, g) && g.Variable == First.Variable && g.RateCode == First.RateCode) {
        At = End;
        Samples += f.Samples;
        f = g;
        Next = true;
        break;
      }
    }
    if (Next) continue;
    if (AtInputEnd && FirstZero != Size) {
      // The candidate's bytes end inside this frame: the file goes on past them.
      m.Length = CarveCutEnd(Input, Start);
      return m;
    }
    if (FirstZero == 0) {
      // No end of this frame within its largest size: damaged, so cut at its start.
      m.Length = Start;
      return m;
    }
    Samples += f.Samples;
    At = FirstZero;
    Ended = true;
  }
  m.Length = At;
  m.Complete = Info.TotalSamples == 0 || Samples >= Info.TotalSamples;
  return m;
}

}  // namespace

const TCarveFormat FlacFormat = {"flac", MaxSize, true, Header, Measure};

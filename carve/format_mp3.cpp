// MP3 (MPEG audio layers I to III): an optional ID3v2 tag (10 bytes + its syncsafe size, + 10 for
// a v2.4 footer; zeros may pad it), then frames of one MPEG version, layer and sample rate, each
// as long as its bit rate and sample rate say, then trailing tags: ID3v1 "TAG" (128 bytes),
// an APE tag that starts with its header ("APETAGEX", 32 + its size), Lyrics3 ("LYRICSBEGIN" up
// to "LYRICSEND" or its six-digit size and "LYRICS200"). The file ends at the first byte that is
// neither. Without an ID3v2 tag the sync is all there is to go by, so a bare stream needs four
// whole frames in a row of layer II or III at a listed bit rate (free bit rate never). A Xing or
// Info header in the first frame counts the frames: fewer found means a cut file. A frame over a
// cluster where another file starts ends the stream before it.
#include <cstring>

#include "carve_crc_media.h"
#include "carve_formats.h"

namespace {

constexpr uint64_t MaxSize = 512ull << 20;
constexpr uint32_t MaxTags = 8;
constexpr uint32_t BareFrames = 4;
constexpr uint64_t MaxPadding = 1u << 20;  // zeros after an ID3v2 tag looked through

struct TFrame {
  uint32_t Key = 0;  // version, layer and sample rate bits: the same in every frame
  uint32_t Bytes = 0;
  uint32_t Samples = 0;
  int Version = 0;  // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
  int Layer = 0;    // 1, 2 or 3
  bool Mono = false;
};

const uint16_t BitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // V1 L1
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // V1 L2
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // V1 L3
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // V2/2.5 L1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // V2/2.5 L2, L3
};
const uint32_t SampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// A frame header at b (4 bytes); false for anything a listed frame cannot be.
bool ParseFrame(const uint8_t* b, TFrame& f) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  const int Version = (b[1] >> 3) & 3, LayerBits = (b[1] >> 1) & 3;
  const int RateIndex = b[2] >> 4, SrIndex = (b[2] >> 2) & 3, Padding = (b[2] >> 1) & 1;
  if (Version == 1 || LayerBits == 0 || RateIndex == 0 || RateIndex == 15 || SrIndex == 3 || (b[3] & 3) == 2)
    return false;
  f.Version = Version;
  f.Layer = 4 - LayerBits;
  f.Mono = (b[3] >> 6) == 3;
  const uint32_t Sr = SampleRates[Version][SrIndex];
  const uint32_t Br = 1000u * (Version == 3 ? BitRates[f.Layer - 1][RateIndex] : BitRates[f.Layer == 1 ? 3 : 4][RateIndex]);
  if (f.Layer == 1) {
    f.Bytes = (12 * Br / Sr + Padding) * 4;
    f.Samples = 384;
  } else if (f.Layer == 2 || Version == 3) {
    f.Bytes = 144 * Br / Sr + Padding;
    f.Samples = 1152;
  } else {
    f.Bytes = 72 * Br / Sr + Padding;
    f.Samples = 576;
  }
  f.Key = (static_cast<uint32_t>(b[1] & 0x1E) << 8) | (b[2] & 0x0C);
  return f.Bytes >= 4;
}

// Whether the ID3v2 header at b is one; Bytes then is the whole tag's length.
bool ParseId3(const uint8_t* b, uint64_t& Bytes) {
  if (memcmp(b, "ID3", 3) != 0 || b[3] < 2 || b[3] > 4 || b[4] != 0) return false;
  const uint8_t FlagMask = b[3] == 2 ? 0x3F : b[3] == 3 ? 0x1F : 0x0F;
  if ((b[5] & FlagMask) != 0) return false;
  if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return false;
  Bytes = 10 + ((static_cast<uint64_t>(b[6]) << 21) | (b[7] << 14) | (b[8] << 7) | b[9]);
  if (b[3] == 4 && (b[5] & 0x10)) Bytes += 10;
  return true;
}

bool Header(const uint8_t* Bytes, size_t Size) {
  if (Size < 10) return false;
  uint64_t TagBytes;
  if (Bytes[0] == 'I') return ParseId3(Bytes, TagBytes);
  // A bare stream: frames of layer II or III chained through the bytes there are, at least two.
  TFrame First, f;
  if (!ParseFrame(Bytes, First) || First.Layer == 1) return false;
  size_t At = 0;
  uint32_t Frames = 0;
  while (At + 4 <= Size && Frames < BareFrames) {
    if (!ParseFrame(Bytes + At, f) || f.Key != First.Key) return false;
    At += f.Bytes;
    ++Frames;
  }
  return Frames >= 2;
}

// The Xing/Info frame count of the first frame at At, 0 when it has none.
uint32_t XingFrames(TCarveInput& Input, uint64_t At, const TFrame& f) {
  const uint64_t Side = f.Version == 3 ? (f.Mono ? 21 : 36) : (f.Mono ? 13 : 21);
  uint8_t b[12];
  if (f.Layer != 3 || Side + 12 > f.Bytes || !Input.Read(At + Side, b, 12)) return 0;
  if (memcmp(b, "Xing", 4) != 0 && memcmp(b, "Info", 4) != 0) return 0;
  if (!(b[7] & 1)) return 0;
  return (static_cast<uint32_t>(b[8]) << 24) | (b[9] << 16) | (b[10] << 8) | b[11];
}

// The length of a trailing tag at At, 0 when there is none.
uint64_t TrailingTag(TCarveInput& Input, uint64_t At) {
  uint8_t b[32];
  if (Input.Read(At, b, 3) && memcmp(b, "TAG", 3) == 0 && At + 128 <= Input.Size()) return 128;
  if (Input.Read(At, b, 32) && memcmp(b, "APETAGEX", 8) == 0) {
    const uint32_t Size = b[12] | (b[13] << 8) | (b[14] << 16) | (static_cast<uint32_t>(b[15]) << 24);
    const uint32_t Flags = b[20] | (b[21] << 8) | (b[22] << 16) | (static_cast<uint32_t>(b[23]) << 24);
    // Only the header of a tag can be found going forward; its size counts the items and footer.
    if (!(Flags & 0x20000000u) || Size < 32 || Size > (16u << 20)) return 0;
    uint8_t Footer[8];
    if (!Input.Read(At + Size, Footer, 8) || memcmp(Footer, "APETAGEX", 8) != 0) return 0;
    return 32 + static_cast<uint64_t>(Size);
  }
  if (Input.Read(At, b, 11) && memcmp(b, "LYRICSBEGIN", 11) == 0) {
    // Lyrics3: LYRICSEND within 5100 bytes (v1), or a six-digit size and LYRICS200 (v2).
    uint8_t Chunk[4096 + 16];
    const uint64_t Limit = 11 + 1000000 + 15;
    for (uint64_t Off = 11; Off < Limit; Off += 4096) {
      size_t Count = sizeof(Chunk);
      if (At + Off >= Input.Size()) return 0;
      if (Input.Size() - (At + Off) < Count) Count = static_cast<size_t>(Input.Size() - (At + Off));
      if (!Input.Read(At + Off, Chunk, Count)) return 0;
      for (size_t i = 0; i + 9 <= Count; ++i) {
        if (memcmp(Chunk + i, "LYRICSEND", 9) == 0 && Off + i <= 5100 + 11) return Off + i + 9;
        if (memcmp(Chunk + i, "LYRICS200", 9) == 0 && Off + i >= 17) {
          char Digits[7] = {};
          if (!Input.Read(At + Off + i - 6, Digits, 6)) return 0;
          uint64_t n = 0;
          for (int k = 0; k < 6; ++k) {
            if (Digits[k] < '0' || Digits[k] > '9') return 0;
            n = n * 10 + static_cast<uint64_t>(Digits[k] - '0');
          }
          return n == Off + i - 6 ? Off + i + 9 : 0;
        }
      }
    }
  }
  return 0;
}

TCarveMeasure Measure(TCarveInput& Input) {
  TCarveMeasure m;
  const uint64_t Size = Input.Size();
  uint8_t b[10];
  if (!Input.Read(0, b, 10)) return m;
  uint64_t At = 0;
  const bool Tagged = b[0] == 'I';
  if (Tagged) {
    uint64_t TagBytes;
    if (!ParseId3(b, TagBytes)) return m;
    if (TagBytes >= Size) {  // the tag alone is more than there is
      m.Found = true;
      m.Length = CarveCutEnd(Input, 10);
      m.End = TCarveEnd::MaxSize;
      return m;
    }
    At = TagBytes;
    // Zero padding some writers leave after the size.
    uint8_t z[4096];
    for (uint64_t Skipped = 0; Skipped < MaxPadding && At < Size;) {
      size_t Count = static_cast<size_t>(Size - At < sizeof(z) ? Size - At : sizeof(z));
      if (!Input.Read(At, z, Count)) return m;
      size_t i = 0;
      while (i < Count && z[i] == 0) ++i;
      At += i;
      Skipped += i;
      if (i < Count) break;
    }
  }
  uint8_t h[4];
  TFrame First, f;
  if (!Input.Read(At, h, 4) || !ParseFrame(h, First) || (!Tagged && First.Layer == 1)) return m;
  const uint64_t FirstAt = At;
  const uint64_t Cluster = Input.ClusterBytes() != 0 ? Input.ClusterBytes() : 512;
  const uint32_t Counted = XingFrames(Input, FirstAt, First);
  uint64_t Frames = 0;
  bool Cut = false;
  while (At < Size) {
    if (!Input.Read(At, h, 4)) {
      Cut = true;  // a few bytes of something at the very end
      break;
    }
    if (!ParseFrame(h, f) || f.Key != First.Key) break;
    if (f.Bytes > Size - At) {
      Cut = true;
      break;
    }
    // Frames carry no check: one that runs over a cluster where another file starts is not ours
    // (a cluster that starts with one of our own frames is ours).
    const uint64_t Boundary = (At / Cluster + 1) * Cluster;
    if (Boundary < At + f.Bytes && Input.StartsFile(Boundary)) break;
    At += f.Bytes;
    ++Frames;
  }
  if (!Tagged && Frames < BareFrames) return m;
  if (Frames == 0) return m;
  // Bytes left at the end that could begin a frame header of this stream but are not all there.
  if (Cut && At + 4 > Size) {
    uint8_t Tail[4] = {};
    size_t n = static_cast<size_t>(Size - At);
    Cut = n > 0 && Input.Read(At, Tail, n) && Tail[0] == 0xFF;
  }
  if (Cut) At = CarveCutEnd(Input, At);  // the last frame goes on past the candidate's bytes
  for (uint32_t t = 0; !Cut && t < MaxTags && At < Size; ++t) {
    const uint64_t Tag = TrailingTag(Input, At);
    if (Tag == 0) break;
    At += Tag;
  }
  m.Found = true;
  m.Length = At;
  m.End = TCarveEnd::Walk;
  // The Xing count (LAME, ffmpeg) leaves out the frame that holds it: fewer is a cut file.
  m.Complete = !Cut && (Counted == 0 || Frames >= static_cast<uint64_t>(Counted) + 1);
  if (First.Layer == 2) m.Extension = "mp2";
  return m;
}

}  // namespace

const TCarveFormat Mp3Format = {"mp3", MaxSize, false, Header, Measure};

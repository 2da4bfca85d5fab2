// Ogg: pages of "OggS", version 0, flags (01 continued, 02 first page of a stream, 04 last), a
// granule position, the stream's serial, the page's sequence number, a CRC-32 (polynomial
// 04C11DB7, not reflected, initial 0, no final XOR, over the page with the CRC field zero), and n
// lacing bytes: the page is 27 + n + their sum bytes long. A file starts with a first page (its
// granule 0), whose packet names the codec and so the extension. The walk checks every page's CRC
// and that its serial is a stream that began and has not ended; the file ends after the last
// page of the last stream still open, unless a first page of a chained stream follows at once.
// A damaged page cuts the file before it; a page that runs past the candidate's bytes leaves the
// file cut at their end, so that the scanner may try to join more clusters.
#include <cstring>
#include <memory>

#include "carve_crc_media.h"
#include "carve_formats.h"

namespace {

constexpr uint64_t MaxSize = 1ull << 30;
constexpr size_t MaxPage = 27 + 255 + 255 * 255;
constexpr size_t MaxStreams = 64;       // streams open at once
constexpr uint32_t MaxPages = 1u << 24;

uint32_t Le32(const uint8_t* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// The length of the page at b (Size bytes there) when its header and CRC are good; 0 when not,
// or when it is not all there.
size_t PageLength(const uint8_t* b, size_t Size) {
  if (Size < 27 || memcmp(b, "OggS", 4) != 0 || b[4] != 0 || (b[5] & 0xF8) != 0) return 0;
  const size_t n = b[26];
  if (Size < 27 + n) return 0;
  size_t Length = 27 + n;
  for (size_t i = 0; i < n; ++i) Length += b[27 + i];
  if (Length > Size) return 0;
  static const uint8_t Zero[4] = {0, 0, 0, 0};
  uint32_t Crc = CarveOggCrc(0, b, 22);
  Crc = CarveOggCrc(Crc, Zero, 4);
  Crc = CarveOggCrc(Crc, b + 26, Length - 26);
  return Crc == Le32(b + 22) ? Length : 0;
}

bool FirstPage(const uint8_t* b, size_t Size) {
  if (PageLength(b, Size) == 0 || b[5] != 0x02) return false;
  for (int i = 6; i < 14; ++i)
    if (b[i] != 0) return false;
  return Le32(b + 18) == 0;  // sequence 0
}

bool Header(const uint8_t* Bytes, size_t Size) { return FirstPage(Bytes, Size); }

const char* CodecExtension(const uint8_t* Packet, size_t Size) {
  if (Size >= 7 && memcmp(Packet, "\x01vorbis", 7) == 0) return "";
  if (Size >= 8 && memcmp(Packet, "OpusHead", 8) == 0) return "opus";
  if (Size >= 7 && memcmp(Packet, "\x80theora", 7) == 0) return "ogv";
  if (Size >= 5 && memcmp(Packet, "\x7F""FLAC", 5) == 0) return "oga";
  if (Size >= 8 && memcmp(Packet, "Speex   ", 8) == 0) return "spx";
  return "";
}

TCarveMeasure Measure(TCarveInput& Input) {
  TCarveMeasure m;
  const uint64_t Size = Input.Size();
  std::unique_ptr<uint8_t[]> Page(new uint8_t[MaxPage]);
  uint32_t Open[MaxStreams];
  size_t OpenCount = 0;
  bool Data = false;  // a page that is not a first page came in this link of the chain
  uint64_t At = 0;
  bool Cut = false, Ended = false;
  for (uint32_t n = 0; n < MaxPages && At < Size; ++n) {
    // The header and lacing first, then just the page's bytes.
    size_t Have = static_cast<size_t>(Size - At < 27 + 255 ? Size - At : 27 + 255);
    if (!Input.Read(At, Page.get(), Have)) break;
    size_t Want = Have < 27 ? 0 : 27 + Page[26];
    for (size_t i = 0; i < Page[26] && 27 + i < Have; ++i) Want += Page[27 + i];
    if (Want > Have && Want <= Size - At) {
      if (!Input.Read(At + Have, Page.get() + Have, Want - Have)) break;
      Have = Want;
    }
    const bool PastInput = Want > Size - At || (Have >= 27 && Have < 27u + Page[26]);
    if (PastInput && OpenCount != 0 && Have >= 27 && memcmp(Page.get(), "OggS", 4) == 0) {
      // A page that runs past the input: the file goes on where the candidate's bytes stop.
      Cut = true;
      At = CarveCutEnd(Input, At);
      break;
    }
    const size_t Length = PageLength(Page.get(), Have);
    if (Length == 0) {
      // Not a page (or a damaged one) while streams are open: cut before it.
      Cut = OpenCount != 0;
      break;
    }
    const uint8_t* p = Page.get();
    const uint32_t Serial = Le32(p + 14);
    size_t Index = OpenCount;
    for (size_t i = 0; i < OpenCount; ++i)
      if (Open[i] == Serial) Index = i;
    if (p[5] & 0x02) {
      // A first page: in the group at a link's start, of a serial not open.
      if (Index != OpenCount || OpenCount == MaxStreams || (Data && OpenCount != 0) || !FirstPage(p, Length)) {
        Cut = OpenCount != 0;
        break;
      }
      if (n == 0) m.Extension = CodecExtension(p + 27 + p[26], Length - 27 - p[26]);
      if (OpenCount == 0) Data = false;
      Open[OpenCount++] = Serial;
      Ended = false;
    } else {
      if (Index == OpenCount) {
        Cut = OpenCount != 0;
        break;
      }
      Data = true;
    }
    At += Length;
    if (p[5] & 0x04) {
      Open[Index] = Open[--OpenCount];
      // The file ends here unless a chained stream's first page follows at once.
      if (OpenCount == 0) Ended = true;
    }
  }
  if (At == 0) return m;
  m.Found = true;
  m.Length = At;
  m.End = TCarveEnd::Walk;
  m.Complete = Ended && !Cut;
  return m;
}

}  // namespace

const TCarveFormat OggFormat = {"ogg", MaxSize, true, Header, Measure};

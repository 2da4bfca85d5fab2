// Matroska and WebM (EBML): elements of an ID (a variable-length integer with its marker bit
// kept, 1 to 4 bytes), a size (1 to 8 bytes, marker removed; all value bits set: not known) and
// data. The file is an EBML header "1A 45 DF A3" whose DocType is "matroska" or "webm", then a
// Segment "18 53 80 67": it ends where the segment's size says, when its level-1 elements (SeekHead,
// Info, Tracks, Cluster, Cues, Chapters, Tags, Attachments, Void, CRC-32) fill it; else it is cut
// where they stop. A segment of unknown size (a live or interrupted writer) is walked over them
// to the first element that is none of these; a cluster of unknown size is walked over its own
// children and ends at the next level-1 element.
#include <cstring>

#include "carve_crc_media.h"
#include "carve_formats.h"

namespace {

constexpr uint64_t MaxSize = 64ull << 30;
constexpr uint32_t MaxElements = 1u << 22;
constexpr uint64_t Unknown = ~0ull;
constexpr uint32_t EbmlId = 0x1A45DFA3, SegmentId = 0x18538067, ClusterId = 0x1F43B675;

// A variable-length integer at b (Have bytes): its length, and its value with (Id) or without the
// marker; Unknown for a size whose value bits are all set. 0 when it is not one.
size_t Vint(const uint8_t* b, size_t Have, bool Id, uint64_t& Value) {
  if (Have == 0 || b[0] == 0) return 0;
  size_t Length = 1;
  while (!(b[0] & (0x80 >> (Length - 1)))) ++Length;
  if (Length > (Id ? 4u : 8u) || Length > Have) return 0;
  uint64_t v = Id ? b[0] : (b[0] & (0xFFu >> Length));
  bool AllOnes = v == (0xFFu >> Length);
  for (size_t i = 1; i < Length; ++i) {
    v = (v << 8) | b[i];
    AllOnes = AllOnes && b[i] == 0xFF;
  }
  Value = (!Id && AllOnes) ? Unknown : v;
  return Length;
}

struct TElement {
  uint32_t Id = 0;
  uint64_t Data = 0;  // where its data starts
  uint64_t Size = 0;  // Unknown when not stated
};

bool ElementAt(TCarveInput& Input, uint64_t At, TElement& e) {
  uint8_t b[12];
  const uint64_t Left = At < Input.Size() ? Input.Size() - At : 0;
  const size_t Have = static_cast<size_t>(Left < sizeof(b) ? Left : sizeof(b));
  if (Have < 2 || !Input.Read(At, b, Have)) return false;
  uint64_t Id, Size;
  const size_t IdBytes = Vint(b, Have, true, Id);
  if (IdBytes == 0) return false;
  const size_t SizeBytes = Vint(b + IdBytes, Have - IdBytes, false, Size);
  if (SizeBytes == 0) return false;
  e.Id = static_cast<uint32_t>(Id);
  e.Data = At + IdBytes + SizeBytes;
  e.Size = Size;
  return true;
}

bool LevelOne(uint32_t Id) {
  switch (Id) {
    case 0x114D9B74: case 0x1549A966: case 0x1654AE6B: case ClusterId: case 0x1C53BB6B:
    case 0x1043A770: case 0x1254C367: case 0x1941A469: case 0xEC: case 0xBF:
      return true;
    default:
      return false;
  }
}

bool ClusterChild(uint32_t Id) {
  switch (Id) {
    case 0xE7: case 0xA3: case 0xA0: case 0xA7: case 0xAB: case 0x5854: case 0xAF: case 0xEC: case 0xBF:
      return true;
    default:
      return false;
  }
}

// The EBML header at b: its DocType's extension ("" matroska, "webm") and where it ends; nullptr
// when it is not one.
const char* ParseHeader(const uint8_t* b, size_t Size, size_t& End) {
  uint64_t Id, Length;
  size_t n = Vint(b, Size, true, Id);
  if (n != 4 || Id != EbmlId) return nullptr;
  const size_t s = Vint(b + 4, Size - 4, false, Length);
  if (s == 0 || Length == Unknown || Length < 4 || Length > 256 || 4 + s + Length > Size) return nullptr;
  const size_t Start = 4 + s;
  End = Start + static_cast<size_t>(Length);
  const char* Ext = nullptr;
  for (size_t At = Start; At < End;) {
    uint64_t ChildId, ChildSize;
    const size_t a = Vint(b + At, End - At, true, ChildId);
    if (a == 0) return nullptr;
    const size_t c = Vint(b + At + a, End - At - a, false, ChildSize);
    if (c == 0 || ChildSize == Unknown || ChildSize > End - At - a - c) return nullptr;
    const uint8_t* Data = b + At + a + c;
    if (ChildId == 0x4282) {
      size_t Len = static_cast<size_t>(ChildSize);
      while (Len > 0 && Data[Len - 1] == 0) --Len;  // the string may be padded with zeros
      if (Len == 8 && memcmp(Data, "matroska", 8) == 0) Ext = "";
      else if (Len == 4 && memcmp(Data, "webm", 4) == 0) Ext = "webm";
      else return nullptr;
    }
    At += a + c + static_cast<size_t>(ChildSize);
  }
  return Ext;
}

bool Header(const uint8_t* Bytes, size_t Size) {
  size_t End;
  if (Size < 16 || ParseHeader(Bytes, Size, End) == nullptr) return false;
  if (End + 4 > Size) return false;
  return (static_cast<uint32_t>(Bytes[End]) << 24 | Bytes[End + 1] << 16 | Bytes[End + 2] << 8 | Bytes[End + 3]) ==
         SegmentId;
}

struct TWalkEnd {
  uint64_t At = 0;    // where the walk stopped
  uint64_t Last = 0;  // the start of the last element it took
  bool Cut = false;   // an element runs past the limit
};

// Walks the level-1 elements of a segment from At on, up to Limit.
TWalkEnd WalkSegment(TCarveInput& Input, uint64_t At, uint64_t Limit) {
  TWalkEnd w;
  w.Last = At;
  uint32_t Count = 0;
  bool InCluster = false;  // inside a cluster of unknown size: its children, until a level-1 element
  while (At < Limit && Count++ < MaxElements) {
    TElement e;
    if (!ElementAt(Input, At, e)) {
      w.Cut = Limit - At < 12;  // the input ends inside an element header
      break;
    }
    if (LevelOne(e.Id)) {
      InCluster = false;
      if (e.Size == Unknown) {
        if (e.Id != ClusterId) break;
        InCluster = true;
        w.Last = At;
        At = e.Data;
        continue;
      }
    } else if (!(InCluster && ClusterChild(e.Id)) || e.Size == Unknown) {
      break;
    }
    if (e.Size > Limit - e.Data || e.Data > Limit) {
      w.Cut = true;
      break;
    }
    w.Last = At;
    At = e.Data + e.Size;
  }
  w.At = At;
  return w;
}

TCarveMeasure Measure(TCarveInput& Input) {
  TCarveMeasure m;
  uint8_t b[512];
  const size_t Have = static_cast<size_t>(Input.Size() < sizeof(b) ? Input.Size() : sizeof(b));
  size_t HeaderEnd;
  if (!Input.Read(0, b, Have)) return m;
  const char* Ext = ParseHeader(b, Have, HeaderEnd);
  TElement Segment;
  if (Ext == nullptr || !ElementAt(Input, HeaderEnd, Segment) || Segment.Id != SegmentId) return m;
  const uint64_t Size = Input.Size();
  m.Extension = Ext;
  if (Segment.Size != Unknown && Segment.Data <= Size && Segment.Size <= Size - Segment.Data) {
    // Its elements must fill it: else the bytes are not all the file's (cut, and other data
    // after the cut), and the file ends where they stop, or at another file's start before.
    const uint64_t End = Segment.Data + Segment.Size;
    const TWalkEnd w = WalkSegment(Input, Segment.Data, End);
    if (w.At == Segment.Data && Segment.Size > 0) return m;
    m.Found = true;
    if (w.At == End && !w.Cut) {
      m.Complete = true;
      m.Length = End;
      m.End = TCarveEnd::SizeField;
    } else {
      const uint64_t Next = CarveCutEnd(Input, Segment.Data);
      m.Length = Next < w.At ? Next : w.At;
      m.End = TCarveEnd::Walk;
    }
    return m;
  }
  // A segment not all there, or of no stated size: as far as its elements go.
  const TWalkEnd w = WalkSegment(Input, Segment.Data, Size);
  if (w.At == Segment.Data && !w.Cut) return m;
  m.Found = true;
  m.End = TCarveEnd::Walk;
  if (Segment.Size != Unknown || w.Cut) {
    m.Complete = false;
    // Not proved whole: up to where its elements stop, and not over another file's start.
    const uint64_t Next = CarveCutEnd(Input, Segment.Data);
    m.Length = w.Cut ? Next : (Next < w.At ? Next : w.At);
    if (w.Cut) m.End = TCarveEnd::MaxSize;
  } else {
    m.Complete = true;
    m.Length = w.At;
  }
  return m;
}

}  // namespace

const TCarveFormat MatroskaFormat = {"mkv", MaxSize, false, Header, Measure};

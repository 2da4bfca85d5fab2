// ISO base media files (MP4, M4A, M4V, QuickTime MOV, 3GP, 3G2, HEIF/HEIC, AVIF, Canon CR3): a
// file type box "ftyp" of 20 to 256 bytes (a multiple of 4) whose brands name one of these, then
// top-level boxes (u32 BE size of the whole box and a type; size 1: a u64 size follows the type;
// size 0: the box runs to the end of the file). The walk goes over every known top-level box,
// mdat before moov or after it, and ends at the first position that holds none (a second ftyp is
// the next file). A box that runs past the candidate's bytes, or to an end it does not state
// (size 0), leaves a cut file. The file is whole when a moov (or for still images a meta, for
// fragmented files a moof) was met and the chunk offsets of its tracks (stco, co64) lie inside
// it, and so do the item extents of a still image's meta box (iloc). The time is the movie
// header's creation time, seconds since 1904 in UTC, kept as UTC. A file not proved whole ends
// before the first cluster after its ftyp that starts another file.
// Old QuickTime files without ftyp are not taken: a moov or mdat at a cluster start says too
// little.
#include <cstring>
#include <vector>

#include "carve_crc_media.h"
#include "carve_formats.h"

namespace {

constexpr uint64_t MaxSize = 64ull << 30;
constexpr uint32_t MaxBoxes = 1u << 20;     // top-level boxes walked
constexpr uint32_t MaxChildren = 4096;      // boxes looked at inside one box of the moov
constexpr int MaxDepth = 6;
constexpr uint64_t MaxItemLocationBytes = 1u << 20;  // an iloc larger is not checked
constexpr uint64_t Seconds1904To1970 = 2082844800ull;

uint32_t Type(const char* t) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24) | (static_cast<uint8_t>(t[1]) << 16) |
         (static_cast<uint8_t>(t[2]) << 8) | static_cast<uint8_t>(t[3]);
}

bool TopLevel(uint32_t t) {
  static const char* const Known[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "uuid", "meta", "moof",
                                      "mfra", "sidx", "styp", "pdin", "pnot", "emsg", "prft", "ssix"};
  for (const char* k : Known)
    if (Type(k) == t) return true;
  return false;
}

// The extension a brand names: "" for plain MP4, nullptr for a brand not known.
const char* BrandExtension(uint32_t Brand) {
  static const struct {
    const char* Brand;
    const char* Ext;
  } Brands[] = {
      {"isom", ""},     {"iso2", ""},     {"iso3", ""},     {"iso4", ""},     {"iso5", ""},     {"iso6", ""},
      {"mp41", ""},     {"mp42", ""},     {"avc1", ""},     {"dash", ""},     {"mmp4", ""},     {"MSNV", ""},
      {"M4A ", "m4a"},  {"M4B ", "m4a"},  {"M4P ", "m4a"},  {"M4V ", "m4v"},  {"M4VH", "m4v"},  {"M4VP", "m4v"},
      {"qt  ", "mov"},  {"3gp4", "3gp"},  {"3gp5", "3gp"},  {"3gp6", "3gp"},  {"3gp7", "3gp"},  {"3gs6", "3gp"},
      {"3gs7", "3gp"},  {"3ge6", "3gp"},  {"3ge7", "3gp"},  {"3gg6", "3gp"},  {"3g2a", "3g2"},  {"3g2b", "3g2"},
      {"3g2c", "3g2"},  {"heic", "heic"}, {"heix", "heic"}, {"heim", "heic"}, {"heis", "heic"}, {"hevc", "heic"},
      {"hevx", "heic"}, {"mif1", "heif"}, {"msf1", "heif"}, {"avif", "avif"}, {"avis", "avif"}, {"crx ", "cr3"},
  };
  for (const auto& b : Brands)
    if (Type(b.Brand) == Brand) return b.Ext;
  return nullptr;
}

uint32_t Be32(const uint8_t* b) {
  return (static_cast<uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

// The extension the ftyp's brands name (the major brand's, unless it is a general HEIF one and a
// compatible brand says more), or nullptr when none is known.
const char* FtypExtension(const uint8_t* b, uint32_t Size) {
  const char* Major = BrandExtension(Be32(b + 8));
  const char* Any = nullptr;
  for (uint32_t At = 16; At + 4 <= Size; At += 4) {
    const char* e = BrandExtension(Be32(b + At));
    if (e != nullptr && (Any == nullptr || strcmp(Any, "heif") == 0)) Any = e;
  }
  if (Major != nullptr && strcmp(Major, "heif") != 0) return Major;
  if (Major != nullptr && Any != nullptr && (strcmp(Any, "heic") == 0 || strcmp(Any, "avif") == 0)) return Any;
  return Major != nullptr ? Major : Any;
}

bool FtypSizeOk(uint32_t Size) { return Size >= 20 && Size <= 256 && Size % 4 == 0; }

bool Header(const uint8_t* Bytes, size_t Size) {
  if (Size < 20 || memcmp(Bytes + 4, "ftyp", 4) != 0) return false;
  const uint32_t Box = Be32(Bytes);
  if (!FtypSizeOk(Box) || Box > Size) return false;
  return FtypExtension(Bytes, Box) != nullptr;
}

struct TWalk {
  bool Time = false;
  uint16_t Date = 0, Clock = 0;
  bool OffsetsOutside = false;
};

// A box header at At inside [At, End): its type, where its contents start, where it ends.
bool BoxAt(TCarveInput& Input, uint64_t At, uint64_t End, uint32_t& T, uint64_t& Body, uint64_t& BoxEnd) {
  uint8_t h[16];
  if (End - At < 8 || !Input.Read(At, h, 8)) return false;
  uint64_t Size = Be32(h);
  T = Be32(h + 4);
  Body = At + 8;
  if (Size == 1) {
    if (End - At < 16 || !Input.Read(At + 8, h + 8, 8)) return false;
    Size = (static_cast<uint64_t>(Be32(h + 8)) << 32) | Be32(h + 12);
    Body = At + 16;
    if (Size < 16) return false;
  } else if (Size == 0) {
    Size = End - At;
  } else if (Size < 8) {
    return false;
  }
  if (Size > End - At) return false;
  BoxEnd = At + Size;
  return true;
}

// The chunk offsets of a stco (4 bytes each) or co64 (8 bytes): the first and last must lie in the file.
void CheckOffsets(TCarveInput& Input, uint64_t Body, uint64_t End, bool Wide, uint64_t FileBytes, TWalk& w) {
  uint8_t b[8];
  if (End - Body < 8 || !Input.Read(Body, b, 8)) return;
  const uint64_t Count = Be32(b + 4), Entry = Wide ? 8 : 4;
  if (Count == 0) return;
  if (Count > (End - Body - 8) / Entry) {
    w.OffsetsOutside = true;
    return;
  }
  for (uint64_t Index : {uint64_t{0}, Count - 1}) {
    if (!Input.Read(Body + 8 + Index * Entry, b, static_cast<size_t>(Entry))) return;
    const uint64_t Offset = Wide ? (static_cast<uint64_t>(Be32(b)) << 32) | Be32(b + 4) : Be32(b);
    if (Offset < 8 || Offset >= FileBytes) w.OffsetsOutside = true;
  }
}

// The boxes of the moov that lead to the movie header and the chunk offsets.
void WalkMovie(TCarveInput& Input, uint64_t At, uint64_t End, int Depth, uint64_t FileBytes, TWalk& w) {
  if (Depth > MaxDepth) return;
  for (uint32_t n = 0; n < MaxChildren && At < End; ++n) {
    uint32_t T;
    uint64_t Body, BoxEnd;
    if (!BoxAt(Input, At, End, T, Body, BoxEnd)) return;
    if (T == Type("trak") || T == Type("mdia") || T == Type("minf") || T == Type("stbl")) {
      WalkMovie(Input, Body, BoxEnd, Depth + 1, FileBytes, w);
    } else if (T == Type("stco") || T == Type("co64")) {
      CheckOffsets(Input, Body, BoxEnd, T == Type("co64"), FileBytes, w);
    } else if (T == Type("mvhd") && Depth == 0) {
      uint8_t b[12];
      if (BoxEnd - Body >= 12 && Input.Read(Body, b, 12)) {
        const uint64_t Created = b[0] == 1 ? (static_cast<uint64_t>(Be32(b + 4)) << 32) | Be32(b + 8) : Be32(b + 4);
        if (Created > Seconds1904To1970 && Created - Seconds1904To1970 < (1ull << 40))
          w.Time = CarveDosTimeFromUnix(static_cast<int64_t>(Created - Seconds1904To1970), w.Date, w.Clock);
      }
    }
    At = BoxEnd;
  }
}

// An unsigned field of Bytes (0, 4 or 8) bytes, big-endian, at p; false past End.
bool Field(const uint8_t*& p, const uint8_t* End, unsigned Bytes, uint64_t& v) {
  v = 0;
  if (static_cast<size_t>(End - p) < Bytes) return false;
  for (unsigned i = 0; i < Bytes; ++i) v = (v << 8) | *p++;
  return true;
}

// The item locations of a still image's meta box (iloc): every extent stored in the file itself
// (construction method 0) must end inside it.
void CheckItemLocations(TCarveInput& Input, uint64_t At, uint64_t End, uint64_t FileBytes, TWalk& w) {
  uint8_t v[4];
  if (End - At >= 4 && Input.Read(At, v, 4) && (v[0] | v[1] | v[2] | v[3]) == 0) At += 4;  // a full box
  for (uint32_t n = 0; n < MaxChildren && At < End; ++n) {
    uint32_t T;
    uint64_t Body, BoxEnd;
    if (!BoxAt(Input, At, End, T, Body, BoxEnd)) return;
    At = BoxEnd;
    if (T != Type("iloc") || BoxEnd - Body > MaxItemLocationBytes) continue;
    std::vector<uint8_t> b(static_cast<size_t>(BoxEnd - Body));
    if (b.size() < 8 || !Input.Read(Body, b.data(), b.size())) return;
    const uint8_t* p = b.data() + 4;
    const uint8_t* const e = b.data() + b.size();
    const uint8_t Version = b[0];
    if (Version > 2) return;
    const unsigned OffsetSize = p[0] >> 4, LengthSize = p[0] & 15, BaseSize = p[1] >> 4;
    const unsigned IndexSize = Version >= 1 ? (p[1] & 15) : 0;
    p += 2;
    for (unsigned s : {OffsetSize, LengthSize, BaseSize, IndexSize})
      if (s != 0 && s != 4 && s != 8) return;
    if (LengthSize == 0) return;  // every extent runs to the end: nothing to check, and nothing read per extent
    uint64_t Items;
    if (!Field(p, e, Version < 2 ? 2 : 4, Items)) return;
    for (uint64_t i = 0; i < Items; ++i) {
      uint64_t Id, Method = 0, Reference, Base, Extents;
      if (!Field(p, e, Version < 2 ? 2 : 4, Id)) return;
      if (Version >= 1 && !Field(p, e, 2, Method)) return;
      if (!Field(p, e, 2, Reference) || !Field(p, e, BaseSize, Base) || !Field(p, e, 2, Extents)) return;
      for (uint64_t x = 0; x < Extents; ++x) {
        uint64_t Index, Offset, Length;
        if (!Field(p, e, IndexSize, Index) || !Field(p, e, OffsetSize, Offset) || !Field(p, e, LengthSize, Length))
          return;
        if ((Method & 15) != 0 || Reference != 0 || Length == 0) continue;
        if (Base > FileBytes || Offset > FileBytes - Base || Length > FileBytes - Base - Offset) w.OffsetsOutside = true;
      }
    }
    return;
  }
}

TCarveMeasure Measure(TCarveInput& Input) {
  TCarveMeasure m;
  const uint64_t Size = Input.Size();
  uint8_t f[256];
  if (Size < 20 || !Input.Read(0, f, 8)) return m;
  const uint32_t FtypBytes = Be32(f);
  if (!FtypSizeOk(FtypBytes) || FtypBytes > Size || !Input.Read(0, f, FtypBytes) || memcmp(f + 4, "ftyp", 4) != 0)
    return m;
  const char* Ext = FtypExtension(f, FtypBytes);
  if (Ext == nullptr) return m;
  uint64_t At = FtypBytes, MovieAt = 0, MovieEnd = 0, MetaAt = 0, MetaEnd = 0;
  bool Index = false, Media = false, Cut = false;
  for (uint32_t n = 0; n < MaxBoxes && At < Size; ++n) {
    uint8_t h[16];
    if (Size - At < 8 || !Input.Read(At, h, 8)) {
      Cut = true;
      break;
    }
    const uint32_t T = Be32(h + 4);
    uint64_t BoxSize = Be32(h), HeaderBytes = 8;
    if (!TopLevel(T) || T == Type("ftyp") || (BoxSize != 0 && BoxSize != 1 && BoxSize < 8)) break;
    if (BoxSize == 1) {
      if (Size - At < 16 || !Input.Read(At + 8, h + 8, 8)) {
        Cut = true;
        break;
      }
      BoxSize = (static_cast<uint64_t>(Be32(h + 8)) << 32) | Be32(h + 12);
      HeaderBytes = 16;
      if (BoxSize < 16) break;
    }
    if (T == Type("uuid")) HeaderBytes += 16;
    if (BoxSize != 0 && BoxSize < HeaderBytes) break;
    if (BoxSize == 0 || BoxSize > Size - At) {
      // Runs to an end the box does not state, or past the bytes there are.
      Cut = true;
      Media = Media || T == Type("mdat");
      Index = Index || T == Type("moov") || T == Type("meta") || T == Type("moof");
      At = CarveCutEnd(Input, At);
      break;
    }
    if (T == Type("moov") && MovieEnd == 0) {
      MovieAt = At + HeaderBytes;
      MovieEnd = At + BoxSize;
    }
    if (T == Type("meta") && MetaEnd == 0) {
      MetaAt = At + HeaderBytes;
      MetaEnd = At + BoxSize;
    }
    if (T == Type("moov") || T == Type("meta") || T == Type("moof")) Index = true;
    if (T == Type("mdat")) Media = true;
    At += BoxSize;
  }
  if (!Index && !Media) return m;  // an ftyp and nothing of a file after it
  m.Found = true;
  m.Length = At;
  m.End = Cut ? TCarveEnd::MaxSize : TCarveEnd::Walk;
  m.Extension = Ext;
  TWalk w;
  if (MovieEnd != 0) WalkMovie(Input, MovieAt, MovieEnd, 0, At, w);
  if (MetaEnd != 0) CheckItemLocations(Input, MetaAt, MetaEnd, At, w);
  m.Complete = !Cut && Index && !w.OffsetsOutside;
  // An mdat's bytes carry no check: a file that did not prove whole does not run over another
  // file's start (the rest of a movie written in pieces lies elsewhere).
  if (!m.Complete) {
    const uint64_t Next = CarveCutEnd(Input, FtypBytes);
    if (Next < m.Length) m.Length = Next;
  }
  if (w.Time) {
    m.DosDate = w.Date;
    m.DosTime = w.Clock;
  }
  return m;
}

}  // namespace

const TCarveFormat IsoMediaFormat = {"mp4", MaxSize, false, Header, Measure};

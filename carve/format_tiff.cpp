// TIFF and the raw photos built on it (CR2, NEF, ARW, DNG, PEF), BigTIFF included. The header is
// the byte order, 42 (43 for BigTIFF) and a first IFD offset past the header; where the first IFD
// lies in the bytes given, its entry count and first entries must look like one. The measure
// walks every IFD (the next-IFD chain, SubIFDs, Exif, GPS and Interoperability IFDs) with a set
// of those already seen and limits on their number, depth and chain, and ends at the largest end
// of what they point to: the IFDs themselves, out-of-line values, strips, tiles and the JPEG
// interchange stream. That end is a lower bound (a MakerNote may keep data past it); writers
// such as ImageMagick end their files exactly there. Raw files are named by their content:
// "CR" at 8 (cr2), DNGVersion (dng), else the Make (NIKON: nef, SONY: arw, PENTAX: pef).
// Time: DateTimeOriginal of the Exif IFD, else DateTime of IFD0.
#include <cstring>
#include <vector>

#include "carve_formats.h"
#include "carve_tiff.h"

namespace {

const uint64_t MaxBytes = 1ull << 30;
const size_t MaxIfds = 256;       // IFDs walked in all
const int MaxDepth = 4;           // IFDs below IFDs
const int MaxChain = 64;          // next-IFD links followed from one IFD
const uint64_t MaxEntries = 1000; // entries of one IFD
const uint64_t MaxParts = 1u << 20;  // strips or tiles of one IFD

uint16_t Get16(const uint8_t* b, bool Mm) { return Mm ? static_cast<uint16_t>((b[0] << 8) | b[1]) : static_cast<uint16_t>(b[0] | (b[1] << 8)); }

bool TiffHeader(const uint8_t* B, size_t Size) {
  if (Size < 16) return false;
  bool Mm;
  if (B[0] == 'I' && B[1] == 'I')
    Mm = false;
  else if (B[0] == 'M' && B[1] == 'M')
    Mm = true;
  else
    return false;
  uint16_t Magic = Get16(B + 2, Mm);
  uint64_t Ifd;
  size_t EntrySize, CountSize;
  if (Magic == 42) {
    Ifd = Mm ? (static_cast<uint32_t>(B[4]) << 24 | static_cast<uint32_t>(B[5]) << 16 | B[6] << 8 | B[7])
             : (B[4] | B[5] << 8 | static_cast<uint32_t>(B[6]) << 16 | static_cast<uint32_t>(B[7]) << 24);
    if (Ifd < 8) return false;
    EntrySize = 12;
    CountSize = 2;
  } else if (Magic == 43) {
    if (Get16(B + 4, Mm) != 8 || Get16(B + 6, Mm) != 0) return false;
    Ifd = 0;
    for (int i = 0; i < 8; ++i) Ifd |= static_cast<uint64_t>(B[8 + i]) << (Mm ? 8 * (7 - i) : 8 * i);
    if (Ifd < 16) return false;
    EntrySize = 20;
    CountSize = 8;
  } else {
    return false;
  }
  if (Ifd > Size || Size - Ifd < CountSize) return true;  // the first IFD is further on: the measure checks it
  uint64_t Count = Get16(B + Ifd, Mm);
  if (Magic == 43) {
    Count = 0;
    for (int i = 0; i < 8; ++i) Count |= static_cast<uint64_t>(B[Ifd + i]) << (Mm ? 8 * (7 - i) : 8 * i);
  }
  if (Count == 0 || Count > MaxEntries) return false;
  uint16_t LastTag = 0;
  for (uint64_t i = 0; i < Count && i < 4; ++i) {
    uint64_t At = Ifd + CountSize + i * EntrySize;
    if (At + 4 > Size) break;
    uint16_t Tag = Get16(B + At, Mm), Type = Get16(B + At + 2, Mm);
    if (Type == 0 || Type > (Magic == 43 ? 18 : 13) || (i > 0 && Tag <= LastTag)) return false;
    LastTag = Tag;
  }
  return true;
}

struct TWalk {
  const TTiffView* View;
  uint64_t End = 0;
  std::vector<uint64_t> Seen;
  bool Dng = false;
  char Make[16] = {0};
  bool Bad = false;  // the first IFD is not one
};

void Extend(TWalk& W, uint64_t At, uint64_t Bytes) {
  if (At > UINT64_MAX - Bytes) return;
  if (At + Bytes > W.End) W.End = At + Bytes;
}

// Pairs offsets with byte counts (strips, tiles), in pieces.
void PairParts(TWalk& W, const TTiffEntry& Offsets, const TTiffEntry& Counts) {
  const TTiffView& V = *W.View;
  uint64_t n = Offsets.Count < Counts.Count ? Offsets.Count : Counts.Count;
  if (n > MaxParts) n = MaxParts;
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t o, c;
    if (!TiffInteger(V, Offsets, i, o) || !TiffInteger(V, Counts, i, c)) return;
    if (c != 0) Extend(W, o, c);
  }
}

void WalkIfd(TWalk& W, uint64_t Ifd, int Depth, bool First) {
  const TTiffView& V = *W.View;
  for (int Chain = 0; Chain < MaxChain && Ifd != 0; ++Chain, First = false) {
    if (W.Seen.size() >= MaxIfds) return;
    for (uint64_t s : W.Seen)
      if (s == Ifd) return;
    W.Seen.push_back(Ifd);
    uint64_t Count;
    if (V.Big) {
      if (!V.U64(Ifd, Count)) Count = 0;
    } else {
      uint16_t c;
      Count = V.U16(Ifd, c) ? c : 0;
    }
    if (Count == 0 || Count > MaxEntries) {
      if (First) W.Bad = true;
      return;
    }
    std::vector<TTiffEntry> Entries;
    Entries.reserve(static_cast<size_t>(Count));
    uint64_t Unknown = 0;
    for (uint64_t i = 0; i < Count; ++i) {
      TTiffEntry e;
      if (!TiffEntry(V, Ifd + V.CountBytes() + i * V.EntryBytes(), e)) {
        if (First) W.Bad = true;
        return;
      }
      if (!e.KnownType) ++Unknown;
      Entries.push_back(e);
    }
    if (Unknown * 2 > Count) {  // mostly unknown types: not an IFD
      if (First) W.Bad = true;
      return;
    }
    uint64_t NextAt = Ifd + V.CountBytes() + Count * V.EntryBytes();
    Extend(W, Ifd, NextAt + (V.Big ? 8 : 4) - Ifd);
    const TTiffEntry *StripOff = nullptr, *StripLen = nullptr, *TileOff = nullptr, *TileLen = nullptr;
    uint64_t JpegAt = 0, JpegLen = 0;
    for (const TTiffEntry& e : Entries) {
      if (!e.KnownType) continue;
      if (!e.Inline) Extend(W, e.ValueAt, e.Bytes);
      uint64_t v;
      switch (e.Tag) {
        case 273: StripOff = &e; break;
        case 279: StripLen = &e; break;
        case 324: TileOff = &e; break;
        case 325: TileLen = &e; break;
        case 513: if (TiffInteger(V, e, 0, v)) JpegAt = v; break;
        case 514: if (TiffInteger(V, e, 0, v)) JpegLen = v; break;
        case 271:
          if (e.Type == 2 && W.Make[0] == 0) {
            uint64_t n = e.Count < sizeof W.Make - 1 ? e.Count : sizeof W.Make - 1;
            if (!V.Bytes(e.ValueAt, W.Make, static_cast<size_t>(n))) W.Make[0] = 0;
          }
          break;
        case 50706: W.Dng = true; break;
        case 330:
          if (Depth < MaxDepth)
            for (uint64_t i = 0; i < e.Count && i < 64; ++i)
              if (TiffInteger(V, e, i, v) && v >= 8) WalkIfd(W, v, Depth + 1, false);
          break;
        case 34665: case 34853: case 40965:
          if (Depth < MaxDepth && TiffInteger(V, e, 0, v) && v >= 8) WalkIfd(W, v, Depth + 1, false);
          break;
        default: break;
      }
    }
    if (StripOff && StripLen) PairParts(W, *StripOff, *StripLen);
    if (TileOff && TileLen) PairParts(W, *TileOff, *TileLen);
    if (JpegAt != 0 && JpegLen != 0) Extend(W, JpegAt, JpegLen);
    if (!V.Offset(NextAt, Ifd)) return;
  }
}

TCarveMeasure TiffMeasure(TCarveInput& Input) {
  TCarveMeasure M;
  TTiffView View;
  uint64_t Ifd0;
  if (!TiffOpen(Input, 0, Input.Size(), View, Ifd0)) return M;
  TWalk W;
  W.View = &View;
  W.End = View.Big ? 16 : 8;
  // Read against the format's cap, not the input: an end past the input is a cut file.
  TTiffView Wide = View;
  Wide.Limit = MaxBytes;
  W.View = &Wide;
  uint16_t Probe;
  if (!Wide.U16(Ifd0, Probe)) {
    // The first IFD is not in the input: nothing here can be measured.
    return M;
  }
  WalkIfd(W, Ifd0, 0, true);
  if (W.Bad) return M;
  M.Found = true;
  M.End = TCarveEnd::Walk;
  if (W.End > Input.Size()) {
    M.Complete = false;
    M.Length = Input.Size();
  } else {
    M.Complete = true;
    M.Length = W.End;
  }
  uint8_t Cr[3];
  if (!View.Motorola && Input.Read(8, Cr, 3) && Cr[0] == 'C' && Cr[1] == 'R' && Cr[2] == 2)
    M.Extension = "cr2";
  else if (W.Dng)
    M.Extension = "dng";
  else if (strncmp(W.Make, "NIKON", 5) == 0)
    M.Extension = "nef";
  else if (strncmp(W.Make, "SONY", 4) == 0)
    M.Extension = "arw";
  else if (strncmp(W.Make, "PENTAX", 6) == 0)
    M.Extension = "pef";
  TiffPhotoTime(View, Ifd0, M.DosDate, M.DosTime);
  return M;
}

}  // namespace

const TCarveFormat TiffFormat = {"tif", MaxBytes, false, TiffHeader, TiffMeasure};

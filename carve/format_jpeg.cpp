// JPEG (JFIF, Exif, MJPEG frames, MPO). The header is SOI, a marker that may come first and, for
// APP0 the JFIF, JFXX or AVI1 (MJPEG) name, for APP1 Exif or an XMP address; the segments in the
// first bytes must chain. The measure walks the segments by their lengths (so the Exif
// thumbnail inside APP1 is stepped over), requires a quantization table and a frame header (8-bit,
// non-zero size, 1, 3 or 4 components) before the first scan but no Huffman table (MJPEG frames
// leave it out), scans the entropy data for EOI (stuffed FF 00 and restart markers in their cycle
// pass; any other marker returns to the segment walk, as between a progressive JPEG's scans),
// and ends at EOI. An MP index (APP2 "MPF") extends the end over the images it lists; an EOI
// followed within its cluster by another SOI goes on to that image (MPO written without an index).
// Time: the Exif DateTimeOriginal, else DateTime.
#include <cstring>

#include "carve_formats.h"
#include "carve_tiff.h"
#include "carve_window.h"

namespace {

const uint64_t MaxBytes = 64ull << 20;
const uint32_t MaxSegments = 1u << 16;  // segments of one image, scans included
const int MaxImages = 16;               // images joined after one another

bool FirstMarkerOk(uint8_t M) {
  return (M >= 0xC0 && M <= 0xCF) || M == 0xDB || M == 0xDD || (M >= 0xE0 && M <= 0xEF) || M == 0xFE;
}

bool JpegHeader(const uint8_t* B, size_t Size) {
  if (Size < 12 || B[0] != 0xFF || B[1] != 0xD8 || B[2] != 0xFF || !FirstMarkerOk(B[3])) return false;
  if (B[3] == 0xE0 && memcmp(B + 6, "JFIF\0", 5) != 0 && memcmp(B + 6, "JFXX\0", 5) != 0 &&
      memcmp(B + 6, "AVI1", 4) != 0)
    return false;
  if (B[3] == 0xE1 && memcmp(B + 6, "Exif\0\0", 6) != 0 && memcmp(B + 6, "http:", 5) != 0) return false;
  // The segments that lie wholly in the bytes given must chain.
  size_t Pos = 2;
  for (int n = 0; n < 64 && Pos + 4 <= Size; ++n) {
    if (B[Pos] != 0xFF) return false;
    uint8_t M = B[Pos + 1];
    if (M == 0xDA) return true;
    if (M == 0xD8 || M == 0xD9 || M == 0x00 || (M >= 0xD0 && M <= 0xD7)) return false;
    if (M == 0xFF) {  // fill
      ++Pos;
      continue;
    }
    size_t L = static_cast<size_t>((B[Pos + 2] << 8) | B[Pos + 3]);
    if (L < 2) return false;
    Pos += 2 + L;
  }
  return true;
}

enum class TStep { Complete, Cut, Bad };

struct TImage {
  TStep Step = TStep::Bad;
  uint64_t End = 0;     // Complete: after EOI; Cut: the valid prefix
  uint64_t MpfEnd = 0;  // where the MP index says the images end; 0: no index
  uint16_t DosDate = 0, DosTime = 0;
};

// The MP index of an APP2 segment at Seg (marker) holding Length bytes after the marker.
void ReadMpf(TCarveInput& In, uint64_t Seg, uint32_t Length, TImage& Out) {
  if (Length < 2 + 4 + 8) return;
  char Name[4];
  if (!In.Read(Seg + 4, Name, 4) || memcmp(Name, "MPF\0", 4) != 0) return;
  uint64_t Base = Seg + 8;
  TTiffView View;
  uint64_t Ifd;
  if (!TiffOpen(In, Base, Length - 6, View, Ifd) || View.Big) return;
  TTiffEntry Entries;
  if (!TiffFind(View, Ifd, 0xB002, Entries) || Entries.Type != 7 || Entries.Count % 16 != 0 ||
      Entries.Count / 16 > 64)
    return;
  uint64_t End = 0;
  for (uint64_t i = 0; i < Entries.Count / 16; ++i) {
    uint32_t Size, Offset;
    if (!View.U32(Entries.ValueAt + i * 16 + 4, Size) || !View.U32(Entries.ValueAt + i * 16 + 8, Offset)) return;
    if (Offset == 0) continue;  // the first image: this one
    uint64_t At = Base + Offset;
    uint8_t Soi[3];
    if (At + 3 <= In.Size() && (!In.Read(At, Soi, 3) || Soi[0] != 0xFF || Soi[1] != 0xD8 || Soi[2] != 0xFF))
      return;  // an image the index lists is not there: the index is not this file's
    uint64_t e = At + static_cast<uint64_t>(Size);
    if (e > End) End = e;
  }
  Out.MpfEnd = End;
}

void ReadExif(TCarveInput& In, uint64_t Seg, uint32_t Length, TImage& Out) {
  if (Length < 2 + 6 + 8 || Out.DosDate != 0) return;
  char Name[6];
  if (!In.Read(Seg + 4, Name, 6) || memcmp(Name, "Exif\0\0", 6) != 0) return;
  TTiffView View;
  uint64_t Ifd0;
  if (!TiffOpen(In, Seg + 10, Length - 8, View, Ifd0) || View.Big) return;
  TiffPhotoTime(View, Ifd0, Out.DosDate, Out.DosTime);
}

// One image from SOI at Start.
TImage MeasureImage(TCarveInput& In, TCarveWindow& W, uint64_t Start) {
  TImage R;
  const uint64_t Size = W.Size();
  uint64_t Pos = Start + 2;
  bool Dqt = false, Sof = false, Sos = false;
  uint64_t GoodEnd = Start + 2;  // end of the last whole segment: the valid prefix when cut
  // Cut short: a prefix is worth keeping only once a scan began; before that it is not taken.
  auto Cut = [&R, &GoodEnd, &Sos]() {
    if (!Sos) return R;
    R.Step = TStep::Cut;
    R.End = GoodEnd;
    return R;
  };
  for (uint32_t Segments = 0; Segments < MaxSegments; ++Segments) {
    uint8_t b;
    if (!W.Byte(Pos, b)) return Cut();
    if (b != 0xFF) return Cut();
    uint8_t M;
    do {  // fill bytes
      if (!W.Byte(++Pos, M)) return Cut();
    } while (M == 0xFF);
    uint64_t Seg = Pos - 1;  // FF of the marker
    ++Pos;                   // after the marker
    if (M == 0xD9) {
      if (!Sos) return R;
      R.Step = TStep::Complete;
      R.End = Pos;
      return R;
    }
    if (M == 0x00 || M == 0xD8) return Cut();
    if ((M >= 0xD0 && M <= 0xD7) || M == 0x01) continue;
    uint16_t L;
    if (!CarveU16BE(In, Pos, L)) return Cut();
    if (L < 2) return Cut();
    if (Pos + L > Size) return Cut();
    if (M == 0xDB) {
      Dqt = true;
    } else if (M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC) {
      uint8_t F[6];
      if (!In.Read(Pos + 2, F, 6)) return Cut();
      uint16_t H = static_cast<uint16_t>((F[1] << 8) | F[2]), Wd = static_cast<uint16_t>((F[3] << 8) | F[4]);
      uint8_t Nc = F[5];
      if (F[0] != 8 || H == 0 || Wd == 0 || !(Nc == 1 || Nc == 3 || Nc == 4) || L != 8 + 3 * Nc)
        return Cut();
      Sof = true;
    } else if (M == 0xC4) {
      // Each table: class and id, 16 counts, the values.
      uint64_t t = Pos + 2, End = Pos + L;
      while (t < End) {
        uint8_t Tc[17];
        if (End - t < 17 || !In.Read(t, Tc, 17) || (Tc[0] >> 4) > 1 || (Tc[0] & 15) > 3) return Cut();
        unsigned Sum = 0;
        for (int i = 1; i <= 16; ++i) Sum += Tc[i];
        if (Sum > 256 || End - t - 17 < Sum) return Cut();
        t += 17 + Sum;
      }
    } else if (M == 0xE1) {
      ReadExif(In, Seg, L, R);
    } else if (M == 0xE2) {
      ReadMpf(In, Seg, L, R);
    }
    Pos += L;
    GoodEnd = Pos;
    if (M != 0xDA) continue;
    // A scan: its header, then entropy data up to the next marker.
    if (!Dqt || !Sof) return Cut();
    uint8_t Ns;
    if (!W.Byte(Seg + 4, Ns) || Ns < 1 || Ns > 4 || L != 6 + 2 * Ns) return Cut();
    Sos = true;
    int NextRst = 0;
    for (;;) {
      // The entropy data holds FF only before a stuffed 00, a restart or a marker.
      uint64_t Ff;
      if (!W.Find(Pos, Start + MaxBytes, 0xFF, Ff)) return Cut();
      Pos = Ff;
      uint64_t At = Pos;
      do {
        if (!W.Byte(++Pos, M)) return Cut();
      } while (M == 0xFF);
      if (M == 0x00) {
        ++Pos;
        continue;
      }
      if (M >= 0xD0 && M <= 0xD7) {
        if (M - 0xD0 != NextRst) {  // a restart out of its cycle: the data goes on elsewhere
          GoodEnd = At;
          return Cut();
        }
        NextRst = (NextRst + 1) & 7;
        ++Pos;
        GoodEnd = Pos;
        continue;
      }
      Pos = At;  // a marker: EOI or the next segment
      GoodEnd = At;
      break;
    }
  }
  return Cut();
}

TCarveMeasure JpegMeasure(TCarveInput& Input) {
  TCarveMeasure M;
  TCarveWindow W(Input);
  const uint64_t Size = Input.Size() < MaxBytes ? Input.Size() : MaxBytes;
  TImage First = MeasureImage(Input, W, 0);
  if (First.Step == TStep::Bad || First.End == 0) return M;
  M.Found = true;
  M.DosDate = First.DosDate;
  M.DosTime = First.DosTime;
  M.Length = First.End;
  M.Complete = First.Step == TStep::Complete;
  M.End = TCarveEnd::Walk;
  if (!M.Complete) return M;
  if (First.MpfEnd > First.End) {
    // The images the index lists come after this one (each of them found starting as a JPEG
    // does, where the input holds it).
    if (First.MpfEnd > Size) {
      M.Complete = false;
      M.Length = Size;
      return M;
    }
    M.Length = First.MpfEnd;
    return M;
  }
  // Another SOI in the same cluster right after EOI: the next image of an MPO.
  const uint32_t Cluster = Input.ClusterBytes() ? Input.ClusterBytes() : 512;
  for (int n = 1; n < MaxImages; ++n) {
    uint64_t End = M.Length;
    if (End % Cluster == 0 || End + 3 > Size) break;
    uint8_t S[3];
    if (!Input.Read(End, S, 3) || S[0] != 0xFF || S[1] != 0xD8 || S[2] != 0xFF) break;
    TImage Next = MeasureImage(Input, W, End);
    if (Next.Step != TStep::Complete) break;
    M.Length = Next.End;
  }
  return M;
}

}  // namespace

const TCarveFormat JpegFormat = {"jpg", MaxBytes, false, JpegHeader, JpegMeasure};

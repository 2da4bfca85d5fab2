// PDF. The header is "%PDF-" and a version 1.0 to 1.7 or 2.0, then an end of line or a comment.
// The end is the last confirmed "%%EOF" (with a CR, LF or CRLF after it): one whose startxref
// value lies before it and points at "xref" or at an object ("N G obj", an xref stream). The
// text is read forward in pieces; the reading stops
//  - after a confirmed %%EOF that is not followed (past white space) by another revision (an
//    incremental update starts with an object, "xref" or a comment), so a file ends at its own
//    last revision and not at a later PDF's;
//  - at a cluster that starts another file, unless that file is a JPEG: PDFs keep JPEG images
//    whole, so one may start at a cluster boundary inside the file;
//  - at the format's cap or the end of the input.
// A linearized file's /L is taken when a %%EOF ends exactly there and it is not before the end
// found. No confirmed %%EOF: a cut file, up to where the reading stopped.
// Time: /CreationDate (D:YYYYMMDDHHmmSS) in the first or last 256 KiB.
#include <cstring>
#include <vector>

#include "carve_formats.h"

namespace {

const uint64_t MaxBytes = 1ull << 30;
const size_t Piece = 64 * 1024;
const size_t Overlap = 16;

bool PdfHeader(const uint8_t* B, size_t Size) {
  if (Size < 16 || memcmp(B, "%PDF-", 5) != 0 || B[6] != '.') return false;
  uint8_t Major = B[5], Minor = B[7];
  if (!((Major == '1' && Minor >= '0' && Minor <= '7') || (Major == '2' && Minor == '0'))) return false;
  uint8_t After = B[8];
  return After == '\r' || After == '\n' || After == ' ' || After == '\t' || After == '%';
}

bool Digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool Space(uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0; }

// Whether the bytes at X start "xref" or "N G obj".
bool XrefAt(TCarveInput& In, uint64_t X) {
  uint8_t B[32];
  size_t n = 0;
  while (n < sizeof B && In.Read(X + n, B + n, 1)) ++n;
  if (n >= 4 && memcmp(B, "xref", 4) == 0) return true;
  size_t i = 0;
  for (int Field = 0; Field < 2; ++Field) {
    size_t d = i;
    while (i < n && Digit(B[i])) ++i;
    if (i == d || i >= n || !Space(B[i])) return false;
    while (i < n && Space(B[i])) ++i;
  }
  return i + 3 <= n && memcmp(B + i, "obj", 3) == 0;
}

// Whether the %%EOF at P closes a revision: its startxref value is before P and points at one.
bool Confirmed(TCarveInput& In, uint64_t P) {
  uint8_t B[64];
  uint64_t From = P > sizeof B ? P - sizeof B : 0;
  size_t n = static_cast<size_t>(P - From);
  if (n < 12 || !In.Read(From, B, n)) return false;
  size_t k = n;
  bool Found = false;
  while (k >= 9) {
    --k;
    if (k + 9 <= n && memcmp(B + k, "startxref", 9) == 0) {
      Found = true;
      break;
    }
  }
  if (!Found) return false;
  size_t i = k + 9;
  while (i < n && Space(B[i])) ++i;
  uint64_t X = 0;
  size_t d = i;
  while (i < n && Digit(B[i]) && i - d < 12) X = X * 10 + (B[i++] - '0');
  if (i == d) return false;
  while (i < n && Space(B[i])) ++i;
  if (i != n || X >= P) return false;
  return XrefAt(In, X);
}

// After a %%EOF (and its end of line) at At: whether another revision follows.
bool RevisionFollows(TCarveInput& In, uint64_t At, uint64_t Limit) {
  for (int i = 0; i < 256 && At < Limit; ++i, ++At) {
    uint8_t c;
    if (!In.Read(At, &c, 1)) return false;
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
    return Digit(c) || c == 'x' || c == '%';
  }
  return false;
}

uint64_t EolAfter(TCarveInput& In, uint64_t At, uint64_t Limit) {
  uint8_t c;
  if (At < Limit && In.Read(At, &c, 1)) {
    if (c == '\r') {
      ++At;
      if (At < Limit && In.Read(At, &c, 1) && c == '\n') ++At;
    } else if (c == '\n') {
      ++At;
    }
  }
  return At;
}

// A cluster where the reading stops: one that starts another file but a JPEG.
bool StopsAt(TCarveInput& In, uint64_t Cluster) {
  if (!In.StartsFile(Cluster)) return false;
  uint8_t S[3];
  return !(In.Read(Cluster, S, 3) && S[0] == 0xFF && S[1] == 0xD8 && S[2] == 0xFF);
}

bool ParseDate(const uint8_t* B, size_t n, uint16_t& Date, uint16_t& Time) {
  // B at "/CreationDate"
  size_t i = 13;
  while (i < n && Space(B[i])) ++i;
  if (i + 3 > n || B[i] != '(' || B[i + 1] != 'D' || B[i + 2] != ':') return false;
  i += 3;
  int Parts[6] = {0, 1, 1, 0, 0, 0};
  const int Digits[6] = {4, 2, 2, 2, 2, 2};
  for (int p = 0; p < 6; ++p) {
    if (i + Digits[p] > n || !Digit(B[i])) {
      if (p == 0) return false;
      break;
    }
    int v = 0;
    for (int k = 0; k < Digits[p]; ++k) {
      if (!Digit(B[i + k])) return false;
      v = v * 10 + (B[i + k] - '0');
    }
    Parts[p] = v;
    i += Digits[p];
  }
  return CarveDosTime(Parts[0], Parts[1], Parts[2], Parts[3], Parts[4], Parts[5], Date, Time);
}

// /CreationDate in From .. To: the last one when Last, else the first.
bool FindDate(TCarveInput& In, uint64_t From, uint64_t To, bool Last, uint16_t& Date, uint16_t& Time) {
  std::vector<uint8_t> B(Piece + 64);
  bool Any = false;
  for (uint64_t At = From; At < To; At += Piece) {
    size_t n = static_cast<size_t>(To - At < B.size() ? To - At : B.size());
    if (!In.Read(At, B.data(), n)) return Any;
    for (size_t i = 0; i + 13 <= n && i < Piece; ++i) {
      if (B[i] != '/' || memcmp(B.data() + i, "/CreationDate", 13) != 0) continue;
      uint16_t d, t;
      if (ParseDate(B.data() + i, n - i, d, t)) {
        Date = d;
        Time = t;
        Any = true;
        if (!Last) return true;
      }
    }
  }
  return Any;
}

// A linearized file's /L from its first KiB; 0: none.
uint64_t LinearizedLength(TCarveInput& In) {
  uint8_t B[1024];
  size_t n = In.Size() < sizeof B ? static_cast<size_t>(In.Size()) : sizeof B;
  if (!In.Read(0, B, n)) return 0;
  size_t i = 0;
  for (; i + 11 <= n; ++i)
    if (memcmp(B + i, "/Linearized", 11) == 0) break;
  for (; i + 3 < n; ++i) {
    if (B[i] != '/' || B[i + 1] != 'L' || !Space(B[i + 2])) continue;
    size_t k = i + 2;
    while (k < n && Space(B[k])) ++k;
    uint64_t L = 0;
    size_t d = k;
    while (k < n && Digit(B[k]) && k - d < 12) L = L * 10 + (B[k++] - '0');
    return k > d ? L : 0;
  }
  return 0;
}

TCarveMeasure PdfMeasure(TCarveInput& Input) {
  TCarveMeasure M;
  uint8_t Head[16];
  if (!Input.Read(0, Head, sizeof Head) || !PdfHeader(Head, sizeof Head)) return M;
  const uint64_t Size = Input.Size() < MaxBytes ? Input.Size() : MaxBytes;
  const uint64_t Cluster = Input.ClusterBytes() ? Input.ClusterBytes() : 512;
  std::vector<uint8_t> B(Piece + Overlap);
  uint64_t LastGood = 0, Limit = Size, NextCluster = Cluster;
  bool Done = false;
  for (uint64_t At = 0; !Done && At < Limit; At += Piece) {
    for (; NextCluster < Limit && NextCluster < At + B.size(); NextCluster += Cluster)
      if (StopsAt(Input, NextCluster)) Limit = NextCluster;
    if (At >= Limit) break;
    size_t n = static_cast<size_t>(Limit - At < B.size() ? Limit - At : B.size());
    if (!Input.Read(At, B.data(), n)) break;
    for (size_t i = 0; i + 5 <= n && i < Piece; ++i) {
      if (B[i] != '%' || memcmp(B.data() + i, "%%EOF", 5) != 0) continue;
      uint64_t P = At + i;
      if (!Confirmed(Input, P)) continue;
      LastGood = EolAfter(Input, P + 5, Limit);
      if (!RevisionFollows(Input, LastGood, Limit)) {
        Done = true;
        break;
      }
    }
  }
  M.Found = true;
  if (LastGood == 0) {
    M.Complete = false;
    M.Length = Limit;
    M.End = TCarveEnd::MaxSize;
    return M;
  }
  M.Complete = true;
  M.End = TCarveEnd::Trailer;
  M.Length = LastGood;
  uint64_t L = LinearizedLength(Input);
  if (L > LastGood && L <= Size) {
    uint8_t T[8];
    for (uint64_t Back = 5; Back <= 7 && Back <= L; ++Back)
      if (Input.Read(L - Back, T, 5) && memcmp(T, "%%EOF", 5) == 0 && EolAfter(Input, L - Back + 5, L) == L) {
        M.Length = L;
        break;
      }
  }
  const uint64_t Span = 256 * 1024;
  uint64_t TailFrom = M.Length > Span ? M.Length - Span : 0;
  if (!FindDate(Input, TailFrom, M.Length, true, M.DosDate, M.DosTime) && TailFrom > 0)
    FindDate(Input, 0, TailFrom < Span ? TailFrom : Span, false, M.DosDate, M.DosTime);
  return M;
}

}  // namespace

const TCarveFormat PdfFormat = {"pdf", MaxBytes, false, PdfHeader, PdfMeasure};

// BMP. The header: "BM", reserved zero, a known DIB header size, one plane, a known bit count,
// a known compression, non-zero width and height, the pixel offset inside the file. The length
// is the size field at 2, or, when it is 0, the pixel offset plus the rows of an uncompressed
// bitmap. An uncompressed bitmap whose rows do not fit in the size it states is not taken.
#include "carve_formats.h"

namespace {

const uint64_t MaxBytes = 512ull << 20;

uint32_t Le32(const uint8_t* b) {
  return b[0] | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}
uint16_t Le16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

struct TBmp {
  uint32_t Size, Offset, Dib, Compression;
  int64_t Width, Height;
  uint16_t Planes, Bits;
};

bool Parse(const uint8_t* B, TBmp& F) {
  F.Size = Le32(B + 2);
  F.Offset = Le32(B + 10);
  F.Dib = Le32(B + 14);
  if (F.Dib == 12) {
    F.Width = Le16(B + 18);
    F.Height = Le16(B + 20);
    F.Planes = Le16(B + 22);
    F.Bits = Le16(B + 24);
    F.Compression = 0;
  } else {
    F.Width = static_cast<int32_t>(Le32(B + 18));
    F.Height = static_cast<int32_t>(Le32(B + 22));
    F.Planes = Le16(B + 26);
    F.Bits = Le16(B + 28);
    F.Compression = Le32(B + 30);
  }
  return true;
}

// Bytes of the pixel rows of an uncompressed bitmap.
uint64_t RowBytes(const TBmp& F) {
  uint64_t Stride = ((static_cast<uint64_t>(F.Width) * F.Bits + 31) / 32) * 4;
  uint64_t Rows = static_cast<uint64_t>(F.Height < 0 ? -F.Height : F.Height);
  return Stride * Rows;
}

bool Uncompressed(const TBmp& F) { return F.Compression == 0 || F.Compression == 3 || F.Compression == 6; }

bool BmpHeader(const uint8_t* B, size_t Size) {
  if (Size < 54 || B[0] != 'B' || B[1] != 'M' || Le32(B + 6) != 0) return false;
  TBmp F;
  Parse(B, F);
  switch (F.Dib) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124: break;
    default: return false;
  }
  if (F.Planes != 1) return false;
  switch (F.Bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (F.Compression > 6 && !(F.Compression >= 11 && F.Compression <= 13)) return false;
  if (F.Width <= 0 || F.Height == 0 || F.Width > 1000000 || F.Height > 1000000 || F.Height < -1000000) return false;
  if (F.Offset < 14u + F.Dib) return false;
  if (F.Size != 0 && (F.Size < 65 || F.Offset >= F.Size)) return false;
  if (F.Size == 0 && !Uncompressed(F)) return false;
  return true;
}

TCarveMeasure BmpMeasure(TCarveInput& Input) {
  TCarveMeasure M;
  uint8_t B[54];
  if (!Input.Read(0, B, sizeof B) || !BmpHeader(B, sizeof B)) return M;
  TBmp F;
  Parse(B, F);
  uint64_t Length = F.Size;
  if (Uncompressed(F)) {
    uint64_t Needed = F.Offset + RowBytes(F);
    if (Length == 0) Length = Needed;
    if (Needed > Length) return M;  // the rows stated do not fit in the size stated
  }
  M.Found = true;
  M.End = TCarveEnd::SizeField;
  if (Length > Input.Size()) {
    M.Complete = false;
    M.Length = Input.Size();
    return M;
  }
  M.Complete = true;
  M.Length = Length;
  return M;
}

}  // namespace

const TCarveFormat BmpFormat = {"bmp", MaxBytes, false, BmpHeader, BmpMeasure};

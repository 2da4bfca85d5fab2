// PNG. The header is the signature and a whole IHDR: 13 bytes, non-zero size, a legal pair of
// bit depth and colour type, compression and filter 0, interlace 0 or 1, and its CRC. The measure
// walks the chunks to IEND checking every CRC; a chunk whose type is not four letters, whose CRC
// fails, whose length is beyond 2^31 - 1 or that does not fit in the input ends the valid prefix
// there (cut, at that chunk's start). A join is proved by the CRCs. MNG and JNG are not taken.
#include <cstring>
#include <vector>

#include "carve_crc.h"
#include "carve_formats.h"

namespace {

const uint64_t MaxBytes = 256ull << 20;
const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Be32(const uint8_t* b) {
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

bool LetterType(const uint8_t* t) {
  for (int i = 0; i < 4; ++i) {
    uint8_t c = t[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

bool DepthFits(uint8_t Colour, uint8_t Depth) {
  switch (Colour) {
    case 0: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8 || Depth == 16;
    case 2: case 4: case 6: return Depth == 8 || Depth == 16;
    case 3: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8;
    default: return false;
  }
}

bool PngHeader(const uint8_t* B, size_t Size) {
  if (Size < 33 || memcmp(B, Signature, 8) != 0) return false;
  if (Be32(B + 8) != 13 || memcmp(B + 12, "IHDR", 4) != 0) return false;
  uint32_t W = Be32(B + 16), H = Be32(B + 20);
  if (W == 0 || H == 0 || W > 0x7FFFFFFFu || H > 0x7FFFFFFFu) return false;
  if (!DepthFits(B[25], B[24]) || B[26] != 0 || B[27] != 0 || B[28] > 1) return false;
  return CarveCrc32(B + 12, 17, 0) == Be32(B + 29);
}

TCarveMeasure PngMeasure(TCarveInput& Input) {
  TCarveMeasure M;
  const uint64_t Size = Input.Size();
  std::vector<uint8_t> Buffer(64 * 1024);
  uint64_t Pos = 8;
  bool Idat = false;
  for (uint32_t Chunks = 0; Chunks < (1u << 22); ++Chunks) {
    uint8_t Head[8];
    auto Cut = [&]() {
      M.Complete = false;
      M.Length = Pos;
      M.End = TCarveEnd::Walk;
      return M;
    };
    if (!Input.Read(Pos, Head, 8)) return Pos > 8 ? (M.Found = true, Cut()) : M;
    uint32_t Length = Be32(Head);
    if (Length > 0x7FFFFFFFu || !LetterType(Head + 4) || Size - Pos < 12 || Length > Size - Pos - 12) {
      if (Pos == 8) return M;
      M.Found = true;
      return Cut();
    }
    if (Pos == 8 && (Length != 13 || memcmp(Head + 4, "IHDR", 4) != 0)) return M;
    uint32_t Crc = CarveCrc32(Head + 4, 4, 0);
    uint64_t At = Pos + 8, Left = Length;
    bool ReadOk = true;
    while (Left > 0) {
      size_t n = Left < Buffer.size() ? static_cast<size_t>(Left) : Buffer.size();
      if (!Input.Read(At, Buffer.data(), n)) {
        ReadOk = false;
        break;
      }
      Crc = CarveCrc32(Buffer.data(), n, Crc);
      At += n;
      Left -= n;
    }
    uint8_t Stored[4];
    if (!ReadOk || !Input.Read(At, Stored, 4) || Be32(Stored) != Crc) {
      if (Pos == 8) return M;
      M.Found = true;
      return Cut();
    }
    M.Found = true;
    if (memcmp(Head + 4, "IDAT", 4) == 0) Idat = true;
    Pos = At + 4;
    if (memcmp(Head + 4, "IEND", 4) == 0) {
      M.Length = Pos;
      M.Complete = Idat;
      M.End = TCarveEnd::Walk;
      return M;
    }
  }
  M.Complete = false;
  M.Length = Pos;
  return M;
}

}  // namespace

const TCarveFormat PngFormat = {"png", MaxBytes, true, PngHeader, PngMeasure};

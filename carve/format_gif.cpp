// GIF 87a and 89a. The header is the signature, a non-zero screen size and, when it lies in the
// bytes given, an extension or image introducer after the global colour table. The measure walks
// the blocks (extensions and images with their sub-blocks) to the trailer 3B; the pair "00 3B"
// inside LZW data is stepped over by the sub-block lengths. Any other byte where a block starts
// ends the valid prefix there; a cut in an image's data keeps its whole sub-blocks. A GIF without
// an image is not one.
#include <cstring>

#include "carve_formats.h"
#include "carve_window.h"

namespace {

const uint64_t MaxBytes = 64ull << 20;

bool GifHeader(const uint8_t* B, size_t Size) {
  if (Size < 14 || (memcmp(B, "GIF87a", 6) != 0 && memcmp(B, "GIF89a", 6) != 0)) return false;
  if ((B[6] | B[7]) == 0 || (B[8] | B[9]) == 0) return false;
  size_t Next = 13 + ((B[10] & 0x80) ? 3u * (2u << (B[10] & 7)) : 0u);
  return Next >= Size || B[Next] == 0x21 || B[Next] == 0x2C;
}

// Steps over sub-blocks from Pos to after the empty one; false when they run out of input, with
// Pos at the first sub-block that is not whole.
bool SubBlocks(TCarveWindow& W, uint64_t& Pos) {
  for (;;) {
    uint8_t n;
    if (!W.Byte(Pos, n) || Pos + 1 + n > W.Size()) return false;
    Pos += 1 + static_cast<uint64_t>(n);
    if (n == 0) return true;
  }
}

TCarveMeasure GifMeasure(TCarveInput& Input) {
  TCarveMeasure M;
  TCarveWindow W(Input);
  uint8_t Screen[13];
  if (!Input.Read(0, Screen, 13)) return M;
  uint64_t Pos = 13 + ((Screen[10] & 0x80) ? 3u * (2u << (Screen[10] & 7)) : 0u);
  bool Image = false;
  auto Cut = [&]() {
    M.Found = Image;
    M.Complete = false;
    M.Length = Image ? Pos : 0;
    return M;
  };
  for (uint32_t Blocks = 0; Blocks < (1u << 24); ++Blocks) {
    uint8_t Intro;
    if (!W.Byte(Pos, Intro)) return Cut();
    uint64_t Block = Pos;
    if (Intro == 0x3B) {
      if (!Image) return M;
      M.Found = M.Complete = true;
      M.Length = Pos + 1;
      M.End = TCarveEnd::Walk;
      return M;
    }
    if (Intro == 0x21) {
      Pos += 2;  // introducer and label
      if (!SubBlocks(W, Pos)) {
        Pos = Block;
        return Cut();
      }
      continue;
    }
    if (Intro != 0x2C) return Cut();
    uint8_t D[10];
    if (!Input.Read(Pos, D, 10)) return Cut();
    Pos += 10 + ((D[9] & 0x80) ? 3u * (2u << (D[9] & 7)) : 0u);
    uint8_t CodeSize;
    if (!W.Byte(Pos, CodeSize) || CodeSize < 1 || CodeSize > 11) {
      Pos = Block;
      return Cut();
    }
    // From here on the image's first rows are worth keeping: a cut keeps its whole sub-blocks.
    Image = true;
    ++Pos;
    if (!SubBlocks(W, Pos)) return Cut();
  }
  return Cut();
}

}  // namespace

const TCarveFormat GifFormat = {"gif", MaxBytes, false, GifHeader, GifMeasure};

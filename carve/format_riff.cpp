// RIFF: WAV, AVI and WebP, and RF64 WAV. The header is "RIFF", a size, the form WAVE, "AVI " or
// WEBP and a first chunk that fits the form (WAVE: fmt, or a bext or JUNK chunk before it; AVI:
// LIST hdrl with avih; WebP: VP8, VP8L or VP8X). The length is 8 + the size, plus the AVIX parts
// of an OpenDML AVI that follow; RF64 keeps it in its ds64 chunk. A size of 0 or FFFFFFFF (a
// recorder that never finished) is walked chunk by chunk to the last whole one; a data chunk left
// without its size there runs, cut, to the next cluster that starts a file. The measure always
// names the subtype: wav, avi or webp.
#include <cstring>

#include "carve_formats.h"

namespace {

const uint64_t MaxBytes = 4ull << 30;
const int MaxParts = 1024;           // AVIX parts after the first RIFF
const uint32_t MaxChunks = 1u << 22; // chunks walked when the size is not kept

uint32_t Le32(const uint8_t* b) {
  return b[0] | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

bool FourCc(const uint8_t* t) {
  for (int i = 0; i < 4; ++i)
    if (t[i] < 0x20 || t[i] > 0x7E) return false;
  return true;
}

// The subtype of the form at 8 with the first chunk at 12; null when they do not fit.
const char* FormOf(const uint8_t* B) {
  const uint8_t* Chunk = B + 12;
  if (memcmp(B + 8, "WAVE", 4) == 0) {
    if (memcmp(Chunk, "fmt ", 4) == 0) {
      uint32_t n = Le32(Chunk + 4);
      uint16_t Tag = static_cast<uint16_t>(Chunk[8] | (Chunk[9] << 8));
      return n >= 14 && n <= 256 && Tag != 0 ? "wav" : nullptr;
    }
    return memcmp(Chunk, "bext", 4) == 0 || memcmp(Chunk, "JUNK", 4) == 0 || memcmp(Chunk, "ds64", 4) == 0
               ? "wav"
               : nullptr;
  }
  if (memcmp(B + 8, "AVI ", 4) == 0)
    return memcmp(Chunk, "LIST", 4) == 0 && memcmp(Chunk + 8, "hdrl", 4) == 0 && memcmp(Chunk + 12, "avih", 4) == 0
               ? "avi"
               : nullptr;
  if (memcmp(B + 8, "WEBP", 4) == 0)
    return memcmp(Chunk, "VP8 ", 4) == 0 || memcmp(Chunk, "VP8L", 4) == 0 || memcmp(Chunk, "VP8X", 4) == 0
               ? "webp"
               : nullptr;
  return nullptr;
}

// Where data without a size ends at the latest: the next cluster after From that starts a file,
// else the end of the input.
uint64_t RunsTo(TCarveInput& Input, uint64_t From) {
  const uint64_t Cluster = Input.ClusterBytes() ? Input.ClusterBytes() : 512;
  for (uint64_t c = (From / Cluster + 1) * Cluster; c < Input.Size(); c += Cluster)
    if (Input.StartsFile(c)) return c;
  return Input.Size();
}

bool RiffHeader(const uint8_t* B, size_t Size) {
  if (Size < 28) return false;
  if (memcmp(B, "RIFF", 4) == 0) {
    uint32_t n = Le32(B + 4);
    if (n != 0 && n != 0xFFFFFFFFu && n < 4 + 8) return false;
    return FormOf(B) != nullptr;
  }
  return memcmp(B, "RF64", 4) == 0 && Le32(B + 4) == 0xFFFFFFFFu && memcmp(B + 8, "WAVE", 4) == 0 &&
         memcmp(B + 12, "ds64", 4) == 0 && Le32(B + 16) >= 24;
}

TCarveMeasure RiffMeasure(TCarveInput& Input) {
  TCarveMeasure M;
  uint8_t B[40];
  if (!Input.Read(0, B, 28) || !RiffHeader(B, 28)) return M;
  const uint64_t Size = Input.Size();
  M.Found = true;
  M.Extension = FormOf(B) ? FormOf(B) : "wav";
  M.End = TCarveEnd::SizeField;
  uint64_t End;
  uint32_t Stated = Le32(B + 4);
  if (memcmp(B, "RF64", 4) == 0) {
    uint64_t RiffSize;
    if (!CarveU64LE(Input, 20, RiffSize) || RiffSize < 4 || RiffSize > MaxBytes) {
      M.Found = false;
      return M;
    }
    End = 8 + RiffSize;
  } else if (Stated == 0 || Stated == 0xFFFFFFFFu) {
    // No size: the chunks up to the last whole one. A data chunk that was never given its size
    // (0 or FFFFFFFF, or more than there is) runs on to the next cluster that starts a file.
    M.End = TCarveEnd::Walk;
    uint64_t Pos = 12;
    for (uint32_t n = 0; n < MaxChunks; ++n) {
      uint8_t C[8];
      if (!Input.Read(Pos, C, 8) || !FourCc(C)) break;
      uint32_t Bytes = Le32(C + 4);
      uint64_t Next = Pos + 8 + Bytes + (Bytes & 1);
      bool Data = memcmp(C, "data", 4) == 0 || memcmp(C, "LIST", 4) == 0;
      if (Data && (Bytes == 0 || Bytes == 0xFFFFFFFFu || Next > Size)) {
        uint8_t After[8];
        if (Bytes != 0 || !Input.Read(Next, After, 8) || !FourCc(After)) {
          M.Complete = false;
          M.Length = RunsTo(Input, Pos + 8);
          return M;
        }
      }
      if (Next > Size) {
        M.Complete = false;
        M.Length = Pos;
        return M;
      }
      Pos = Next;
    }
    M.Complete = true;
    M.Length = Pos;
    return M;
  } else {
    End = 8 + static_cast<uint64_t>(Stated);
    // OpenDML parts that follow.
    if (M.Extension == "avi") {
      for (int n = 0; n < MaxParts; ++n) {
        uint8_t P[12];
        if (!Input.Read(End, P, 12) || memcmp(P, "RIFF", 4) != 0 || memcmp(P + 8, "AVIX", 4) != 0) break;
        uint32_t s = Le32(P + 4);
        if (s < 4) break;
        End += 8 + static_cast<uint64_t>(s);
      }
    }
  }
  if (End > Size) {
    M.Complete = false;
    M.Length = Size;
    return M;
  }
  M.Complete = true;
  M.Length = End;
  return M;
}

}  // namespace

const TCarveFormat RiffFormat = {"wav", MaxBytes, false, RiffHeader, RiffMeasure};

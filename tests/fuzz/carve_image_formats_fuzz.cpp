// Fuzzes the image, RIFF and PDF carving formats: the first byte picks the format and the cluster
// size, the rest is the candidate. Each format's header check runs on its first bytes and its
// measure on the whole, whatever the header said; clusters that pass any of these header checks
// count as starting a file. A measure must stay inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "carve/carve_formats.h"
#include "carve_input.h"

namespace {

const TCarveFormat* const Formats[] = {&JpegFormat, &PngFormat, &GifFormat, &BmpFormat,
                                       &TiffFormat, &RiffFormat, &PdfFormat};
const size_t FormatCount = sizeof(Formats) / sizeof(Formats[0]);

class TFuzzInput : public TMemoryCarveInput {
 public:
  using TMemoryCarveInput::TMemoryCarveInput;
  bool StartsFile(uint64_t Offset) override {
    if (Offset == 0 || Offset % ClusterBytes() != 0 || Offset >= Bytes.size()) abort();
    std::vector<uint8_t> Head(512, 0);
    for (size_t i = 0; i < 512 && Offset + i < Bytes.size(); ++i) Head[i] = Bytes[Offset + i];
    for (const TCarveFormat* f : Formats)
      if (f->Header(Head.data(), Head.size())) return true;
    return false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const TCarveFormat& F = *Formats[(Data[0] & 0x0F) % FormatCount];
  const uint32_t Cluster = 512u << ((Data[0] >> 4) & 3);
  std::vector<uint8_t> Bytes(Data + 1, Data + Size);
  std::vector<uint8_t> Head(Bytes.begin(), Bytes.begin() + static_cast<long>(std::min<size_t>(Bytes.size(), 4096)));
  if (Head.size() < 512) Head.resize(512, 0);
  (void)F.Header(Head.data(), Head.size());
  TFuzzInput In(Bytes, Cluster);
  TCarveMeasure m = F.Measure(In);
  if (m.Found && (m.Length == 0 || m.Length > Bytes.size())) abort();
  if (!m.Found && m.Complete) abort();
  return 0;
}

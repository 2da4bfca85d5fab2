// Fuzzes the audio and video carving formats: the first byte picks the format (MP3, ISO media,
// FLAC, Ogg, Matroska) and whether every other cluster starts another file; the rest is the
// candidate, in clusters of 512 bytes. A measure must stay inside the candidate and end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "carve/carve_formats.h"
#include "carve_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const TCarveFormat* const Formats[] = {&Mp3Format, &IsoMediaFormat, &FlacFormat, &OggFormat, &MatroskaFormat};
  const TCarveFormat& f = *Formats[(Data[0] & 0x7F) % 5];
  TMemoryCarveInput In(std::vector<uint8_t>(Data + 1, Data + Size), 512);
  if (Data[0] & 0x80)
    for (uint64_t At = 1024; At < In.Size(); At += 1024) In.FileStarts.push_back(At);
  std::vector<uint8_t> Head(In.Bytes.begin(), In.Bytes.begin() + (In.Size() < 4096 ? In.Size() : 4096));
  Head.resize(Head.size() < 512 ? 512 : Head.size(), 0);
  // The measure runs on what the header check took, and on anything else too: it must hold either way.
  (void)f.Header(Head.data(), Head.size());
  const TCarveMeasure m = f.Measure(In);
  if (m.Length > In.Size()) abort();
  if (m.Found && m.Length == 0) abort();
  if (m.Complete && !m.Found) abort();
  return 0;
}

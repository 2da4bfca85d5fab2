// Fuzzes the exFAT engine on a whole volume: the boot regions (main and backup), the root's
// bitmap and up-case entries, the scan of every folder the tree shows (existing and erased ones),
// the analysis of every erased entry and the recovery of every erased file, in standard or smart
// mode as the input's options choose.
#include <string>
#include <vector>

#include "exfat/exfat.h"
#include "image_fuzz.h"
#include "memory_volume.h"
#include "tests/native/engine_context.h"

namespace {

constexpr TTreeWalkLimits Limits{12, 64};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetVolumeFactory(ImageFuzz::MakeVolume);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  ImageFuzz::RunInput<TExFat>(Data, Size, 17, "Q:\\", Limits, 1 << 30);
  return 0;
}

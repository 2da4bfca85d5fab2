// Fuzzes the FAT engine on a whole volume: the boot sector, the scan of every folder the tree
// shows (existing and erased ones), the analysis of every erased entry and the recovery of
// every erased file, in the reading mode and with the matching the input's options choose.
#include <string>
#include <vector>

#include "fat/fat.h"
#include "filetypes/ft_checker.h"
#include "image_fuzz.h"
#include "memory_volume.h"

namespace {

constexpr TTreeWalkLimits Limits{12, 64};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BuildValidNameCharacters();
  // The checker reads the table where it lies: it lives as long as the process.
  static const std::vector<uint8_t> Table = ReadFile(QUENRITH_FTP_TABLE);
  FileTypeChecker = std::make_unique<TFTChecker>();
  FileTypeChecker->LoadTable(Table.data(), static_cast<uint32_t>(Table.size()));
  SetVolumeFactory(ImageFuzz::MakeVolume);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  ImageFuzz::RunInput<TFAT>(Data, Size, 17, "Q:\\", Limits, 1 << 30);
  return 0;
}

// What the carving scan needs of an exFAT volume: the cluster heap, free where the allocation
// bitmap says so (a contiguous file has no FAT chain, so the FAT cannot tell).
#include "engine/volume_carve_disk.h"
#include "exfat.h"

std::unique_ptr<TCarveDisk> TExFat::MakeCarveDisk() {
  if (!Valid || ClusterCount == 0 || BytesPerCluster == 0 || !BitmapKnown) return nullptr;
  return std::make_unique<TVolumeCarveDisk>(
      *this, 2, ClusterCount + 2, ClusterToSector(2), [this](uint32_t First, uint32_t Count, uint8_t* Bits) {
        // A bitmap sector that does not read leaves the window untold: the scan takes it as in use.
        for (uint32_t i = 0; i < Count; ++i) {
          bool Used;
          if (!ReadClusterUse(First + i, Used)) return false;
          uint8_t& b = Bits[i / 8];
          b = static_cast<uint8_t>(Used ? (b | (1u << (i % 8))) : (b & ~(1u << (i % 8))));
        }
        return true;
      });
}

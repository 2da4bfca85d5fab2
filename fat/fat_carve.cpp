// What the carving scan needs of a FAT volume: the data clusters, free where the FAT holds 0.
#include <algorithm>

#include "engine/volume_carve_disk.h"
#include "fat.h"

std::unique_ptr<TCarveDisk> TFAT::MakeCarveDisk() {
  if (!Valid || ClusterCount == 0 || BytesPerCluster == 0 || FatBuffer.empty()) return nullptr;
  // A damaged boot sector may claim more clusters than the volume holds: the scan stops at the
  // last one that reads.
  uint32_t End = ClusterCount + 2;
  if (Volume != nullptr && Volume->IsOpen() && SectorsPerCluster != 0) {
    const uint64_t Readable = ReadableSectors(*Volume, ClusterToSector(End), static_cast<uint32_t>(BytesPerSector));
    const uint64_t Data = Readable > FirstDataSector ? (Readable - FirstDataSector) / SectorsPerCluster : 0;
    End = static_cast<uint32_t>(std::min<uint64_t>(End, Data + 2));
  }
  if (End <= 2) return nullptr;
  return std::make_unique<TVolumeCarveDisk>(
      *this, 2, End, ClusterToSector(2), [this](uint32_t First, uint32_t Count, uint8_t* Bits) {
        for (uint32_t i = 0; i < Count; ++i) {
          const bool Used = GetFatEntry(First + i) != 0;
          uint8_t& b = Bits[i / 8];
          b = static_cast<uint8_t>(Used ? (b | (1u << (i % 8))) : (b & ~(1u << (i % 8))));
        }
        return true;
      });
}

#include "volume.h"

#include <vector>

namespace {
TVolumeFactory CurrentFactory = nullptr;
}

void SetVolumeFactory(TVolumeFactory Factory) { CurrentFactory = Factory; }

std::unique_ptr<TVolume> CreateVolume(uint8_t DriveNumber, bool IsNT) {
  return CurrentFactory != nullptr ? CurrentFactory(DriveNumber, IsNT) : nullptr;
}

uint8_t* TVolume::ReadSectorsInOrder(uint64_t First, uint32_t Count, uint32_t BytesPerSector,
                                     std::vector<uint8_t>& Scratch) {
  const uint64_t Bytes = static_cast<uint64_t>(Count) * BytesPerSector;
  if (Bytes > SIZE_MAX) return nullptr;
  if (Scratch.size() < Bytes) Scratch.resize(static_cast<size_t>(Bytes));
  return ReadSectors(First, Count, BytesPerSector, Scratch.data()) ? Scratch.data() : nullptr;
}

uint64_t ReadableSectors(TVolume& Volume, uint64_t Claimed, uint32_t BytesPerSector) {
  if (Claimed == 0 || BytesPerSector == 0) return 0;
  std::vector<uint8_t> Sector(BytesPerSector);
  if (Volume.ReadSectors(Claimed - 1, 1, BytesPerSector, Sector.data())) return Claimed;
  uint64_t Good = 0, Bad = Claimed - 1;  // sector Good reads, sector Bad does not
  while (Bad - Good > 1) {
    const uint64_t Middle = Good + (Bad - Good) / 2;
    if (Volume.ReadSectors(Middle, 1, BytesPerSector, Sector.data()))
      Good = Middle;
    else
      Bad = Middle;
  }
  return Good + 1;
}

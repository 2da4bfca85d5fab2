#include "volume.h"

#include <vector>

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

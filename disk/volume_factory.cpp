#include "volume_factory.h"

#include "nt_volume.h"
#include "vwin32.h"

std::unique_ptr<TVolume> CreatePlatformVolume(uint8_t DriveNumber, bool IsNT) {
  if (IsNT || sizeof(void*) != 4) return std::make_unique<TNTVolume>(DriveNumber);
  return std::make_unique<T9xVolume>(DriveNumber);
}

#include "volume_factory.h"

#include "nt_volume.h"
#include "vwin32.h"

std::unique_ptr<TVolume> CreatePlatformVolume(uint8_t DriveNumber, bool IsNT, TOpenFailureReport Report) {
  if (IsNT || sizeof(void*) != 4) return std::make_unique<TNTVolume>(DriveNumber, Report);
  return std::make_unique<T9xVolume>(DriveNumber, Report);
}

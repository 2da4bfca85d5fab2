#include "volume.h"

namespace {
TVolumeFactory CurrentFactory = nullptr;
}

void SetVolumeFactory(TVolumeFactory Factory) { CurrentFactory = Factory; }

std::unique_ptr<TVolume> CreateVolume(uint8_t DriveNumber, bool IsNT) {
  return CurrentFactory != nullptr ? CurrentFactory(DriveNumber, IsNT) : nullptr;
}

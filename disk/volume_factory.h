// The platform's volume reader for a drive; LibraryLoad registers it with SetVolumeFactory.
#pragma once

#include <cstdint>
#include <memory>

#include "../engine/volume.h"

// The NT reader when IsNT, else the VWIN32 reader. Windows 9x is 32-bit only, so the 64-bit build
// always makes the NT reader.
std::unique_ptr<TVolume> CreatePlatformVolume(uint8_t DriveNumber, bool IsNT);

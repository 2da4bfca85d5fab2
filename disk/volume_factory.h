// The platform's volume reader for a drive; the plugin's drive table makes its engines' readers
// with it (and with its message for a drive that does not open).
#pragma once

#include <cstdint>
#include <memory>

#include "../engine/volume.h"
#include "nt_volume.h"

// The NT reader when IsNT, else the VWIN32 reader, each telling Report why it could not open its
// drive. Windows 9x is 32-bit only, so the 64-bit build always makes the NT reader.
std::unique_ptr<TVolume> CreatePlatformVolume(uint8_t DriveNumber, bool IsNT, TOpenFailureReport Report);

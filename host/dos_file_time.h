// A DOS date and time as a file time, taken as the local time the disk stores: no time-zone
// conversion, as the host shows it and as recovered files get it.
#pragma once

#include <windows.h>

#include <cstdint>

bool DosFileTime(uint16_t Date, uint16_t Time, uint16_t Milliseconds, FILETIME& Result);

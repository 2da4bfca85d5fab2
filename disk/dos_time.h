// The packed 16-bit DOS date and time forms that every entry's times are held in.
#pragma once

#include <cstdint>

struct TDosDate {
  int Year;   // full year, 1980 to 2107
  int Month;  // 1 to 12 on a sound date, but any 4-bit value on disk
  int Day;    // 1 to 31 on a sound date, but any 5-bit value on disk
};

struct TDosTime {
  int Hour;
  int Minute;
  int Second;  // always even: the form stores seconds divided by 2
};

// Bits 15-9 year - 1980, bits 8-5 month, bits 4-0 day. Years outside 1980..2107 are clamped.
uint16_t EncodeDosDate(int Year, int Month, int Day);
// Bits 15-11 hour, bits 10-5 minute, bits 4-0 seconds / 2.
uint16_t EncodeDosTime(int Hour, int Minute, int Second);
TDosDate DecodeDosDate(uint16_t Date);
TDosTime DecodeDosTime(uint16_t Time);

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

// A date a calendar has (month 1 to 12, a day the month has, leap years counted), and a time a
// clock shows (hour to 23, minute to 59). 0 is no date.
bool IsCalendarDate(uint16_t Date);
bool IsClockTime(uint16_t Time);

// Day Days since 1601-01-01 as a DOS date; false when its year lies outside 1980 to 2107.
bool DayToDosDate(int64_t Days, uint16_t& Date);

// FILETIME (100 ns since 1601-01-01) to the DOS forms, as the time is written (no zone shift);
// 0 and 0 outside the years DOS dates hold. Times come in runs that fall on few days: the last
// day converted is kept in the memo, which one caller keeps for all its conversions.
struct TDayMemo {
  int64_t Days = -1;
  uint16_t Date = 0;
  bool InRange = false;
};
void FileTimeToDos(TDayMemo& Memo, uint64_t FileTime, uint16_t& Date, uint16_t& Time);

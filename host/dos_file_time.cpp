#include "dos_file_time.h"

#include "../disk/dos_time.h"

bool DosFileTime(uint16_t Date, uint16_t Time, uint16_t Milliseconds, FILETIME& Result) {
  const TDosDate d = DecodeDosDate(Date);
  const TDosTime t = DecodeDosTime(Time);
  SYSTEMTIME s = {};
  s.wYear = static_cast<WORD>(d.Year);
  s.wMonth = static_cast<WORD>(d.Month);
  s.wDay = static_cast<WORD>(d.Day);
  s.wHour = static_cast<WORD>(t.Hour);
  s.wMinute = static_cast<WORD>(t.Minute);
  s.wSecond = static_cast<WORD>(t.Second);
  s.wMilliseconds = Milliseconds;
  Result = FILETIME{};
  // A date of 0 has month 0 and converts to nothing.
  return SystemTimeToFileTime(&s, &Result) != 0;
}

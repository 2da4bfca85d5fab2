#include "dos_time.h"

uint16_t EncodeDosDate(int Year, int Month, int Day) {
  int y = Year - 1980;
  if (y < 0) y = 0;
  if (y > 127) y = 127;
  return static_cast<uint16_t>((y << 9) | ((Month & 0x0F) << 5) | (Day & 0x1F));
}

uint16_t EncodeDosTime(int Hour, int Minute, int Second) {
  return static_cast<uint16_t>(((Hour & 0x1F) << 11) | ((Minute & 0x3F) << 5) | ((Second / 2) & 0x1F));
}

TDosDate DecodeDosDate(uint16_t Date) {
  return TDosDate{1980 + (Date >> 9), (Date >> 5) & 0x0F, Date & 0x1F};
}

TDosTime DecodeDosTime(uint16_t Time) {
  return TDosTime{Time >> 11, (Time >> 5) & 0x3F, (Time & 0x1F) * 2};
}

bool IsCalendarDate(uint16_t Date) {
  static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const TDosDate d = DecodeDosDate(Date);
  if (d.Month < 1 || d.Month > 12 || d.Day < 1) return false;
  const bool Leap = (d.Year % 4 == 0 && d.Year % 100 != 0) || d.Year % 400 == 0;
  return d.Day <= Days[d.Month - 1] + (d.Month == 2 && Leap ? 1 : 0);
}

bool IsClockTime(uint16_t Time) {
  const TDosTime t = DecodeDosTime(Time);
  return t.Hour <= 23 && t.Minute <= 59 && t.Second <= 59;
}

bool DayToDosDate(int64_t Days, uint16_t& Date) {
  // Days since 1601-01-01 to a civil date, in constant time: counted from 0000-03-01, so that
  // the leap day ends each year, in eras of 400 years (146097 days).
  Days += 584694;  // 0000-03-01 to 1601-01-01
  const int64_t Era = Days / 146097;
  const int64_t DayOfEra = Days % 146097;
  const int64_t YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const int64_t MonthFromMarch = (5 * DayOfYear + 2) / 153;
  Days = DayOfYear - (153 * MonthFromMarch + 2) / 5;
  const int Month = static_cast<int>(MonthFromMarch < 10 ? MonthFromMarch + 2 : MonthFromMarch - 10);
  const int64_t Year = YearOfEra + Era * 400 + (Month <= 1 ? 1 : 0);
  if (Year < 1980 || Year > 2107) return false;
  Date = EncodeDosDate(static_cast<int>(Year), Month + 1, static_cast<int>(Days) + 1);
  return true;
}

void FileTimeToDos(TDayMemo& Memo, uint64_t FileTime, uint16_t& Date, uint16_t& Time) {
  const int64_t Seconds = static_cast<int64_t>(FileTime / 10000000);
  const int64_t Rest = Seconds % 86400;
  if (Seconds / 86400 != Memo.Days) {
    Memo.Days = Seconds / 86400;
    Memo.InRange = DayToDosDate(Memo.Days, Memo.Date);
  }
  if (!Memo.InRange) {
    Date = 0;
    Time = 0;
    return;
  }
  Date = Memo.Date;
  Time = EncodeDosTime(static_cast<int>(Rest / 3600), static_cast<int>(Rest / 60 % 60), static_cast<int>(Rest % 60));
}

#include <gtest/gtest.h>

#include "disk/dos_time.h"

TEST(DosTime, DatesRoundTripThroughThePackedForm) {
  struct Case {
    int Year, Month, Day;
    uint16_t Packed;
  } Cases[] = {
      {1980, 1, 1, 0x0021},
      {2026, 12, 22, static_cast<uint16_t>((46 << 9) | (12 << 5) | 22)},
      {2107, 12, 31, 0xFF9F},
  };
  for (const Case& c : Cases) {
    EXPECT_EQ(EncodeDosDate(c.Year, c.Month, c.Day), c.Packed) << c.Year;
    const TDosDate d = DecodeDosDate(c.Packed);
    EXPECT_EQ(d.Year, c.Year);
    EXPECT_EQ(d.Month, c.Month);
    EXPECT_EQ(d.Day, c.Day);
  }
}

TEST(DosTime, YearsOutsideTheFormAreClampedNotWrapped) {
  EXPECT_EQ(DecodeDosDate(EncodeDosDate(1979, 6, 1)).Year, 1980);
  EXPECT_EQ(DecodeDosDate(EncodeDosDate(2200, 6, 1)).Year, 2107);
}

TEST(DosTime, TimesKeepEvenSeconds) {
  const uint16_t t = EncodeDosTime(23, 59, 59);
  EXPECT_EQ(t, (23 << 11) | (59 << 5) | 29);
  const TDosTime d = DecodeDosTime(t);
  EXPECT_EQ(d.Hour, 23);
  EXPECT_EQ(d.Minute, 59);
  EXPECT_EQ(d.Second, 58);
}

TEST(DosTime, CalendarDatesAndClockTimesAreTold) {
  struct Case {
    int Year, Month, Day;
    bool Calendar;
  } Dates[] = {
      {2031, 7, 14, true},  {2024, 2, 29, true},  {2023, 2, 29, false}, {2100, 2, 29, false},
      {2000, 2, 29, true},  {2026, 4, 31, false}, {2026, 0, 10, false}, {2026, 13, 1, false},
      {2026, 1, 0, false},  {2107, 12, 31, true},
  };
  for (const Case& c : Dates)
    EXPECT_EQ(IsCalendarDate(EncodeDosDate(c.Year, c.Month, c.Day)), c.Calendar) << c.Year << "-" << c.Month << "-" << c.Day;
  EXPECT_FALSE(IsCalendarDate(0)) << "no date";
  EXPECT_TRUE(IsClockTime(EncodeDosTime(23, 59, 58)));
  EXPECT_FALSE(IsClockTime(EncodeDosTime(24, 0, 0)));
  EXPECT_FALSE(IsClockTime(EncodeDosTime(12, 60, 0)));
  EXPECT_FALSE(IsClockTime(static_cast<uint16_t>((12 << 11) | (30 << 5) | 30))) << "60 seconds";
}

TEST(DosTime, FileTimesBecomeDosDatesInsideTheYearsTheFormHolds) {
  // 2023-05-17 10:20:30 as 100-ns units since 1601-01-01.
  const uint64_t Day = 154268;  // days from 1601-01-01 to 2023-05-17
  const uint64_t FileTime = ((Day * 86400) + 10 * 3600 + 20 * 60 + 30) * 10000000ull;
  TDayMemo Memo;
  uint16_t Date = 0, Time = 0;
  FileTimeToDos(Memo, FileTime, Date, Time);
  EXPECT_EQ(Date, EncodeDosDate(2023, 5, 17));
  EXPECT_EQ(Time, EncodeDosTime(10, 20, 30));
  // Before 1980 and after 2107 there is no DOS date.
  FileTimeToDos(Memo, 100ull * 86400 * 10000000, Date, Time);
  EXPECT_EQ(Date, 0);
  EXPECT_EQ(Time, 0);
  uint16_t Far = 1;
  EXPECT_FALSE(DayToDosDate(200000, Far));  // 2148-08-01
  EXPECT_TRUE(DayToDosDate(143905, Far));  // 1995-01-01
  EXPECT_EQ(Far, EncodeDosDate(1995, 1, 1));
}

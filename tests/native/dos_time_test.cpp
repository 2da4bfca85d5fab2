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

TEST(DosTime, LaterDaysCompareGreaterAsPackedNumbers) {
  // The FAT scan rejects entries dated after the start-up day by comparing packed dates.
  EXPECT_LT(EncodeDosDate(2026, 12, 22), EncodeDosDate(2026, 12, 23));
  EXPECT_LT(EncodeDosDate(2026, 12, 31), EncodeDosDate(2027, 1, 1));
}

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

#include "page_text.h"

#include <cstdio>

#include "../disk/dos_time.h"
#include "../settings/text_ids.h"
#include "engine_host.h"

std::string FormatGroupedUnsigned(uint64_t Value) {
  const std::string Digits = std::to_string(Value);
  std::string Out;
  for (size_t i = 0; i < Digits.size(); ++i) {
    if (i > 0 && (Digits.size() - i) % 3 == 0) Out.push_back(' ');
    Out.push_back(Digits[i]);
  }
  return Out;
}

std::string FormatGrouped(int64_t Value) {
  const bool Negative = Value < 0;
  const std::string Out = FormatGroupedUnsigned(Negative ? -static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value));
  return Negative ? "-" + Out : Out;
}

std::string TimeText(uint16_t DosTime) {
  const TDosTime t = DecodeDosTime(DosTime);
  char Text[16];
  snprintf(Text, sizeof(Text), "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
  return Text;
}

std::string BytesText(TEngineHost& Host, const std::string& Number) { return Number + " " + Host.Text(TXT_BYTES); }

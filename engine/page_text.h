// How numbers, sizes, dates and times read on the property pages.
#pragma once

#include <cstdint>
#include <string>

// 1234567 as "1 234 567".
std::string FormatGrouped(int64_t Value);
// A size on the property pages: the number, a space and the unit text ("4 808 bytes").
std::string BytesText(const std::string& Number);
// A DOS time as HH:MM:SS.
std::string TimeText(uint16_t DosTime);
// A DOS date in the user's short date format.
std::string DateText(uint16_t DosDate);

// How numbers, sizes, dates and times read on the property pages.
#pragma once

#include <cstdint>
#include <string>

class TEngineHost;

// 1234567 as "1 234 567".
std::string FormatGrouped(int64_t Value);
// The same for all 64 bits of an unsigned number (a volume of 8 EiB and more).
std::string FormatGroupedUnsigned(uint64_t Value);
// A size on the property pages: the number, a space and Host's unit text ("4 808 bytes").
std::string BytesText(TEngineHost& Host, const std::string& Number);
// A DOS time as HH:MM:SS.
std::string TimeText(uint16_t DosTime);

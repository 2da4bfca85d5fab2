// Code page 437 (OEM) and 1252 (ANSI) tables for the portable engine host.
#pragma once

#include <cstdint>

namespace CodePages {
extern const uint16_t AnsiToUnicode[256];
extern const uint8_t OemToAnsi[256];
extern const uint16_t OemToUnicode[256];
extern const uint8_t AnsiUpper[256];
extern const uint8_t AnsiAlphaNumeric[256];
}  // namespace CodePages

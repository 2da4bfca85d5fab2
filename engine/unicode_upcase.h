// The upper-case table of file-name comparison (generated: tools/make-unicode-upcase.py).
#pragma once

#include <cstdint>

namespace UnicodeUpcase {
// unit + UpcaseDelta[UpcaseBlock[unit >> UpcaseShift]][unit & (UpcaseBlockSize - 1)] (mod 2^16).
constexpr unsigned UpcaseShift = 5;
constexpr unsigned UpcaseBlockSize = 1u << UpcaseShift;
extern const uint8_t UpcaseBlock[0x10000 >> UpcaseShift];
extern const uint16_t UpcaseDelta[][UpcaseBlockSize];
}  // namespace UnicodeUpcase

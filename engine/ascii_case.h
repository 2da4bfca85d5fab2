// Letter case of the ASCII letters alone, whatever the code page: for names the formats and the
// system define in ASCII (device names, drive letters, file-type signatures, FAT extensions).
// Names from a disk compare through the host's ANSI upper case (TEngineHost::UpperCase) instead.
#pragma once

#include <cstdint>
#include <string>

inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline uint8_t AsciiUpper(uint8_t c) { return static_cast<uint8_t>(AsciiUpper(static_cast<char>(c))); }

inline std::string AsciiUpper(std::string Text) {
  for (char& c : Text) c = AsciiUpper(c);
  return Text;
}
inline std::string AsciiLower(std::string Text) {
  for (char& c : Text) c = AsciiLower(c);
  return Text;
}

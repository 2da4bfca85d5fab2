#include "safe_name.h"

#include <cstdint>
#include <type_traits>

#include "ascii_case.h"

namespace {

bool IsSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }
bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A character of Name as a number: a byte of the ANSI code page or a UTF-16 unit.
template <class Char>
uint32_t Code(Char c) {
  return static_cast<std::make_unsigned_t<Char>>(c);
}

template <class Char>
bool ReservedDeviceName(const std::basic_string<Char>& Name) {
  // CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices, with any extension: the part before the
  // first dot, without trailing spaces, in ASCII upper case (a character beyond ASCII names none).
  std::basic_string<Char> Stem = Name.substr(0, Name.find(Char('.')));
  while (!Stem.empty() && Stem.back() == Char(' ')) Stem.pop_back();
  std::string Ascii;
  for (Char c : Stem) {
    if (Code(c) >= 0x80) return false;
    Ascii.push_back(static_cast<char>(c));
  }
  Ascii = AsciiUpper(Ascii);
  if (Ascii == "CON" || Ascii == "PRN" || Ascii == "AUX" || Ascii == "NUL") return true;
  return Ascii.size() == 4 && (Ascii.compare(0, 3, "COM") == 0 || Ascii.compare(0, 3, "LPT") == 0) &&
         Ascii[3] >= '1' && Ascii[3] <= '9';
}

// The rules of both forms. In UTF-16 a surrogate pair is one character and stays; a surrogate
// without its partner is no character and becomes "_".
template <class Char>
std::basic_string<Char> SafeName(const std::basic_string<Char>& Name) {
  constexpr bool Utf16 = sizeof(Char) == 2;
  std::basic_string<Char> Safe;
  Safe.reserve(Name.size() + 1);
  for (size_t i = 0; i < Name.size(); ++i) {
    const uint32_t u = Code(Name[i]);
    if (Utf16 && IsHighSurrogate(u) && i + 1 < Name.size() && IsLowSurrogate(Code(Name[i + 1]))) {
      Safe.push_back(Name[i]);
      Safe.push_back(Name[++i]);
      continue;
    }
    const bool Forbidden = u < 32 || u == '<' || u == '>' || u == ':' || u == '"' || u == '/' || u == '\\' ||
                           u == '|' || u == '?' || u == '*' || (Utf16 && IsSurrogate(u));
    Safe.push_back(Forbidden ? Char('_') : Name[i]);
  }
  // Windows drops trailing dots and spaces, which would turn "..", "a." or "x " into other names.
  for (size_t i = Safe.size(); i > 0 && (Safe[i - 1] == Char('.') || Safe[i - 1] == Char(' ')); --i)
    Safe[i - 1] = Char('_');
  if (Safe.empty()) Safe.push_back(Char('_'));
  if (ReservedDeviceName(Safe)) Safe.insert(Safe.begin(), Char('_'));
  return Safe;
}

}  // namespace

std::string SafeFileName(const std::string& Name) { return SafeName(Name); }

std::u16string SafeFileNameUtf16(const std::u16string& Name) { return SafeName(Name); }

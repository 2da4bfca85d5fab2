#include "safe_name.h"

#include "ascii_case.h"

namespace {

bool ReservedDeviceName(const std::string& Name) {
  // CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices, with any extension.
  std::string Stem = Name.substr(0, Name.find('.'));
  while (!Stem.empty() && Stem.back() == ' ') Stem.pop_back();
  Stem = AsciiUpper(Stem);
  if (Stem == "CON" || Stem == "PRN" || Stem == "AUX" || Stem == "NUL") return true;
  return Stem.size() == 4 && (Stem.compare(0, 3, "COM") == 0 || Stem.compare(0, 3, "LPT") == 0) && Stem[3] >= '1' &&
         Stem[3] <= '9';
}

}  // namespace

std::string SafeFileName(const std::string& Name) {
  std::string Safe;
  for (char c : Name) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool Forbidden = u < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
                           c == '|' || c == '?' || c == '*';
    Safe.push_back(Forbidden ? '_' : c);
  }
  // Windows drops trailing dots and spaces, which would turn "..", "a." or "x " into other names.
  for (size_t i = Safe.size(); i > 0 && (Safe[i - 1] == '.' || Safe[i - 1] == ' '); --i) Safe[i - 1] = '_';
  if (Safe.empty()) Safe = "_";
  if (ReservedDeviceName(Safe)) Safe = "_" + Safe;
  return Safe;
}


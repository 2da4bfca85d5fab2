#include "wide_text.h"

#include <cwchar>

#include "../engine/unicode_text.h"

std::wstring Utf8ToWide(const std::string& Utf8) {
  const std::u16string Units = Utf8ToUtf16(Utf8);
  return std::wstring(Units.begin(), Units.end());
}

std::string WideToUtf8(const wchar_t* Text, size_t Length) {
  if (Text == nullptr) return std::string();
  return Utf16ToUtf8(reinterpret_cast<const char16_t*>(Text), Length);
}

std::string WideToUtf8(const wchar_t* Text) { return Text == nullptr ? std::string() : WideToUtf8(Text, wcslen(Text)); }

std::wstring CodePageToWide(UINT CodePage, const std::string& Text) {
  if (Text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CodePage, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring Wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CodePage, 0, Text.data(), static_cast<int>(Text.size()), &Wide[0], n);
  return Wide;
}

std::string WideToAnsi(const wchar_t* Text, size_t Length) {
  if (Text == nullptr || Length == 0) return std::string();
  const int n = WideCharToMultiByte(CP_ACP, 0, Text, static_cast<int>(Length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string Ansi(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, Text, static_cast<int>(Length), &Ansi[0], n, nullptr, nullptr);
  return Ansi;
}

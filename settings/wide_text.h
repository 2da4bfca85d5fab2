// Texts between the forms Windows takes them in: UTF-16 (the W functions), the ANSI and OEM code
// pages, and UTF-8, the form names keep inside the plugin.
#pragma once

#include <windows.h>

#include <string>

std::wstring Utf8ToWide(const std::string& Utf8);
std::string WideToUtf8(const wchar_t* Text, size_t Length);
inline std::string WideToUtf8(const std::wstring& Text) { return WideToUtf8(Text.data(), Text.size()); }
// A NUL-ended text; nullptr is empty.
std::string WideToUtf8(const wchar_t* Text);

// A text in CodePage (CP_ACP, CP_OEMCP) to UTF-16, and UTF-8.
std::wstring CodePageToWide(UINT CodePage, const std::string& Text);
inline std::string CodePageToUtf8(UINT CodePage, const std::string& Text) { return WideToUtf8(CodePageToWide(CodePage, Text)); }
// UTF-16 to the ANSI code page, as WideCharToMultiByte gives it ('?' for what it lacks).
std::string WideToAnsi(const wchar_t* Text, size_t Length);
inline std::string WideToAnsi(const std::wstring& Text) { return WideToAnsi(Text.data(), Text.size()); }
inline std::string Utf8ToAnsi(const std::string& Utf8) { return WideToAnsi(Utf8ToWide(Utf8)); }

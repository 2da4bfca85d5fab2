// File names as UTF-16 units, the way FAT long names and NTFS names hold them: conversion to
// and from UTF-8, the upper case that names are compared by, and names made safe to create.
//
// Units read from a disk may be malformed. The rule everywhere here: a surrogate unit without
// its partner (a lone high, a lone low, a low before a high) stands for no character and becomes
// "_" (U+005F) in a name made from it, the replacement SafeFileName uses for any character a
// file name cannot hold. A correct pair is one character outside the BMP and passes unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "safe_name.h"  // SafeFileNameUtf16, the safe form of a UTF-16 name

// UTF-16 to UTF-8; an unpaired surrogate becomes "_". Units: Count units from Units (may be
// null when Count is 0).
std::string Utf16ToUtf8(const char16_t* Units, size_t Count);
inline std::string Utf16ToUtf8(const std::u16string& Text) { return Utf16ToUtf8(Text.data(), Text.size()); }

// UTF-8 to UTF-16. Each maximal ill-formed part (a stray continuation byte, a sequence cut
// short, an overlong form, an encoded surrogate, a value past U+10FFFF) becomes one "_".
std::u16string Utf8ToUtf16(const std::string& Text);

// The upper case of one unit, one to one as Windows compares file names: the simple mapping of
// the Unicode data where it goes both ways (so dotless i, final sigma and the like stay), no
// locale, nothing that changes length; surrogates (and so characters outside the BMP) are
// unchanged. tools/make-unicode-upcase.py makes the table.
char16_t UpperCaseUnit(char16_t Unit);
std::u16string UpperCaseName(const std::u16string& Name);

// Whether two names are one name to Windows: equal unit by unit once upper-cased.
bool SameNameIgnoringCase(const char16_t* A, size_t ALength, const char16_t* B, size_t BLength);
inline bool SameNameIgnoringCase(const std::u16string& A, const std::u16string& B) {
  return SameNameIgnoringCase(A.data(), A.size(), B.data(), B.size());
}

// The upper case of a UTF-8 name, unit by unit as UpperCaseUnit: the key that tells names apart
// the way Windows does. Text is taken as Utf16ToUtf8 makes it; a malformed byte stays as it is.
std::string UnicodeUpperCase(std::string_view Utf8);

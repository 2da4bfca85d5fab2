#include "unicode_text.h"

#include <cstdint>

#include "unicode_upcase.h"

namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

void AppendUtf8(std::string& Out, uint32_t c) {
  if (c < 0x80) {
    Out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    Out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string Utf16ToUtf8(const char16_t* Units, size_t Count) {
  std::string Out;
  if (Units == nullptr) return Out;
  Out.reserve(Count);
  for (size_t i = 0; i < Count; ++i) {
    const char16_t u = Units[i];
    if (IsHigh(u) && i + 1 < Count && IsLow(Units[i + 1])) {
      AppendUtf8(Out, 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (Units[i + 1] - 0xDC00u));
      ++i;
    } else if (IsSurrogate(u)) {
      Out.push_back('_');
    } else {
      AppendUtf8(Out, u);
    }
  }
  return Out;
}

std::u16string Utf8ToUtf16(const std::string& Text) {
  std::u16string Out;
  Out.reserve(Text.size());
  const size_t n = Text.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t b = static_cast<uint8_t>(Text[i]);
    if (b < 0x80) {
      Out.push_back(b);
      ++i;
      continue;
    }
    // Length and the range of the second byte, which rules out overlong forms, surrogates and
    // values past U+10FFFF (the table of well-formed sequences in the Unicode standard).
    size_t Length = 0;
    uint8_t Low = 0x80, High = 0xBF;
    uint32_t c = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      Length = 2, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      Length = 3, c = b & 0x0F;
      if (b == 0xE0) Low = 0xA0;
      if (b == 0xED) High = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      Length = 4, c = b & 0x07;
      if (b == 0xF0) Low = 0x90;
      if (b == 0xF4) High = 0x8F;
    }
    size_t k = 1;
    if (Length != 0) {
      for (; k < Length && i + k < n; ++k) {
        const uint8_t t = static_cast<uint8_t>(Text[i + k]);
        if (k == 1 ? (t < Low || t > High) : (t < 0x80 || t > 0xBF)) break;
        c = (c << 6) | (t & 0x3F);
      }
    }
    if (Length == 0 || k < Length) {
      Out.push_back(u'_');
      i += k;  // the lead byte and the continuation bytes that fitted it
      continue;
    }
    if (c < 0x10000) {
      Out.push_back(static_cast<char16_t>(c));
    } else {
      Out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      Out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    i += Length;
  }
  return Out;
}

char16_t UpperCaseUnit(char16_t Unit) {
  if (Unit < 0x80) return Unit >= u'a' && Unit <= u'z' ? static_cast<char16_t>(Unit - 32) : Unit;
  using namespace UnicodeUpcase;
  const uint16_t Delta = UpcaseDelta[UpcaseBlock[Unit >> UpcaseShift]][Unit & (UpcaseBlockSize - 1)];
  return static_cast<char16_t>(static_cast<uint16_t>(Unit + Delta));
}

std::u16string UpperCaseName(const std::u16string& Name) {
  std::u16string Out(Name);
  for (char16_t& u : Out) u = UpperCaseUnit(u);
  return Out;
}

bool SameNameIgnoringCase(const char16_t* A, size_t ALength, const char16_t* B, size_t BLength) {
  if (ALength != BLength) return false;
  if (ALength == 0) return true;
  if (A == nullptr || B == nullptr) return false;
  for (size_t i = 0; i < ALength; ++i) {
    if (A[i] != B[i] && UpperCaseUnit(A[i]) != UpperCaseUnit(B[i])) return false;
  }
  return true;
}

std::string UnicodeUpperCase(std::string_view Utf8) {
  std::string Out;
  Out.reserve(Utf8.size());
  const size_t n = Utf8.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = static_cast<uint8_t>(Utf8[i]);
    const auto Next = [&](size_t k) { return static_cast<uint8_t>(Utf8[i + k]) & 0x3Fu; };
    if (b < 0x80) {
      Out.push_back(static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b));
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n) {
      AppendUtf8(Out, UpperCaseUnit(static_cast<char16_t>(((b & 0x1Fu) << 6) | Next(1))));
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n) {
      AppendUtf8(Out, UpperCaseUnit(static_cast<char16_t>(((b & 0x0Fu) << 12) | (Next(1) << 6) | Next(2))));
      i += 3;
    } else {
      // Four-byte forms (outside the BMP, never mapped) and anything malformed pass as they are.
      Out.push_back(static_cast<char>(b));
      ++i;
    }
  }
  return Out;
}

// The portable UTF-16 name helpers as the library's builds compile them, against the system:
// its ordinal upper case (RtlUpcaseUnicodeChar, which CompareStringOrdinal and FAT names use)
// and its UTF-8 code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>

#include "engine/unicode_text.h"

namespace {

using TUpcase = WCHAR(WINAPI*)(WCHAR);
using TOrdinal = int(WINAPI*)(LPCWSTR, int, LPCWSTR, int, BOOL);

template <typename T>
T Export(const wchar_t* Module, const char* Name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(Module), Name)));
}

// The system may know fewer pairs (an older Unicode) but never one that the table lacks: where
// they differ, the system leaves the unit as it is. Under Wine 8 they are one table.
TEST(UnicodeTextWin, UpperCaseFoldsEveryPairTheSystemFolds) {
  const TUpcase RtlUpcase = Export<TUpcase>(L"ntdll.dll", "RtlUpcaseUnicodeChar");
  ASSERT_NE(RtlUpcase, nullptr);
  int Differ = 0, Missing = 0;
  for (unsigned u = 0; u < 0x10000; ++u) {
    const char16_t Ours = UpperCaseUnit(static_cast<char16_t>(u));
    const WCHAR System = RtlUpcase(static_cast<WCHAR>(u));
    if (System == Ours) continue;
    ++Differ;
    if (System != u && ++Missing < 10) ADD_FAILURE() << std::hex << u << ": system " << System << ", table " << Ours;
  }
  EXPECT_EQ(Missing, 0);
  RecordProperty("units_differing_from_system", Differ);
}

TEST(UnicodeTextWin, NamesTheSystemTakesForOneAreOneName) {
  const TOrdinal Ordinal = Export<TOrdinal>(L"kernel32.dll", "CompareStringOrdinal");
  ASSERT_NE(Ordinal, nullptr);
  const struct {
    std::u16string A, B;
  } Cases[] = {
      {u"Заметки.txt", u"ЗАМЕТКИ.txt"}, {u"Файл.txt", u"Дело.txt"},   {u"Отчёт", u"ОТЧЁТ"},
      {u"Отчёт", u"ОТЧЕТ"},             {u"αρχείο", u"ΑΡΧΕΊΟ"},       {u"σοφός", u"ΣΟΦΌΣ"},
      {u"dosya\u0131", u"DOSYAI"},      {u"dosyai", u"DOSYAI"},       {u"\u0130", u"i"},
      {u"stra\u00DFe", u"STRASSE"},     {u"\U00010428", u"\U00010400"}, {u"Cafe\u0301", u"CAFE\u0301"},
      {u"\u01C6", u"\u01C4"},           {u"\u01C5", u"\u01C4"},       {u"\u00FF", u"\u0178"},
      {u"\u00B5", u"\u039C"},           {u"\u017F", u"S"},             {u"\u10D0", u"\u1C90"},
  };
  for (const auto& c : Cases) {
    const bool System = Ordinal(reinterpret_cast<LPCWSTR>(c.A.c_str()), static_cast<int>(c.A.size()),
                                reinterpret_cast<LPCWSTR>(c.B.c_str()), static_cast<int>(c.B.size()), TRUE) == CSTR_EQUAL;
    EXPECT_EQ(SameNameIgnoringCase(c.A, c.B), System) << "case " << (&c - Cases);
  }
}

// Well-formed text converts as the system's UTF-8 code page converts it, both ways.
TEST(UnicodeTextWin, Utf8IsTheSystemsUtf8ForWellFormedText) {
  std::mt19937 Random(11);
  std::uniform_int_distribution<unsigned> Point(1, 0x10FFFF), Length(0, 10);
  for (int Round = 0; Round < 5000; ++Round) {
    std::u16string s;
    for (unsigned n = Length(Random); n > 0; --n) {
      unsigned c = Point(Random);
      if (Round % 2 == 0) c &= 0xFFFF;  // BMP half the time
      if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) continue;
      if (c >= 0x10000) {
        s.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        s.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        s.push_back(static_cast<char16_t>(c));
      }
    }
    const std::string Ours = Utf16ToUtf8(s);
    std::string System(s.size() * 3 + 1, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(s.data()), static_cast<int>(s.size()),
                                      &System[0], static_cast<int>(System.size()), nullptr, nullptr);
    ASSERT_TRUE(n > 0 || s.empty());
    System.resize(static_cast<size_t>(n));
    ASSERT_EQ(Ours, System) << "round " << Round;
    std::u16string Back(s.size() + 1, u'\0');
    const int w = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Ours.data(), static_cast<int>(Ours.size()),
                                      reinterpret_cast<LPWSTR>(&Back[0]), static_cast<int>(Back.size()));
    ASSERT_TRUE(w > 0 || s.empty());
    Back.resize(static_cast<size_t>(w));
    ASSERT_EQ(Utf8ToUtf16(Ours), Back) << "round " << Round;
  }
}

}  // namespace

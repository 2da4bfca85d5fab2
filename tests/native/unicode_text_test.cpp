// UTF-16 names: conversion, the upper-case table of name comparison, safe names.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/safe_name.h"
#include "engine/unicode_text.h"
#include "fixture_required.h"
#include "memory_volume.h"

namespace {

std::string Hex(const std::string& s) {
  std::string Out;
  char b[4];
  for (unsigned char c : s) {
    snprintf(b, sizeof(b), "%02X ", c);
    Out += b;
  }
  return Out;
}

std::string Hex(const std::u16string& s) {
  std::string Out;
  char b[6];
  for (char16_t c : s) {
    snprintf(b, sizeof(b), "%04X ", static_cast<unsigned>(c));
    Out += b;
  }
  return Out;
}

std::string RunCommand(const std::string& Command, int* Status = nullptr) {
  std::string Out;
  FILE* p = popen(Command.c_str(), "r");
  if (p == nullptr) return Out;
  char Buffer[65536];
  size_t n;
  while ((n = fread(Buffer, 1, sizeof(Buffer), p)) > 0) Out.append(Buffer, n);
  const int s = pclose(p);
  if (Status != nullptr) *Status = s;
  return Out;
}

std::u16string Widen(const std::string& Ascii) { return std::u16string(Ascii.begin(), Ascii.end()); }

// glibc's converter, an independent reference for well-formed text.
std::string IconvUtf8(const std::u16string& Text) {
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "(iconv_open failed)";
  std::string In;
  for (char16_t u : Text) {
    In.push_back(static_cast<char>(u & 0xFF));
    In.push_back(static_cast<char>(u >> 8));
  }
  std::string Out(In.size() * 2 + 4, '\0');
  char* ip = In.data();
  char* op = Out.data();
  size_t il = In.size(), ol = Out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "(iconv failed)";
  Out.resize(Out.size() - ol);
  return Out;
}

struct TConversion {
  std::u16string Utf16;
  std::string Utf8;
};

// Well-formed names of many scripts, with their bytes spelt out for a few, so that the table
// does not rest on the compiler's literals alone.
const TConversion WellFormed[] = {
    {u"", ""},
    {u"Readme.TXT", "Readme.TXT"},
    {u"\u0416", "\xD0\x96"},                       // Cyrillic Zhe
    {u"\u20AC", "\xE2\x82\xAC"},                   // euro sign
    {u"\uFFFD\uFFFF", "\xEF\xBF\xBD\xEF\xBF\xBF"},  // last BMP units
    {u"\U0001F600", "\xF0\x9F\x98\x80"},           // emoji, a surrogate pair
    {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},           // the last code point
    {u"\u0080\u07FF\u0800", "\xC2\x80\xDF\xBF\xE0\xA0\x80"},  // edges of the 2- and 3-byte forms
    {u"\U00010000", "\xF0\x90\x80\x80"},
    {u"Отчёт за 2024.docx", u8"Отчёт за 2024.docx"},
    {u"Αρχείο καταγραφής.txt", u8"Αρχείο καταγραφής.txt"},
    {u"写真フォルダ", u8"写真フォルダ"},
    {u"重要文件.pdf", u8"重要文件.pdf"},
    {u"ملف مهم.txt", u8"ملف مهم.txt"},
    {u"Party \U0001F389\U0001F382.jpg", u8"Party \U0001F389\U0001F382.jpg"},
    {u"Cafe\u0301 n\u0303o", u8"Cafe\u0301 n\u0303o"},  // combining acute and tilde
};

TEST(UnicodeText, WellFormedNamesConvertBothWays) {
  for (const TConversion& c : WellFormed) {
    SCOPED_TRACE(Hex(c.Utf16));
    EXPECT_EQ(Hex(Utf16ToUtf8(c.Utf16)), Hex(c.Utf8));
    EXPECT_EQ(Hex(Utf8ToUtf16(c.Utf8)), Hex(c.Utf16));
    EXPECT_EQ(Hex(IconvUtf8(c.Utf16)), Hex(c.Utf8));
  }
  EXPECT_EQ(Utf16ToUtf8(nullptr, 0), "");
  EXPECT_EQ(Utf16ToUtf8(nullptr, 5), "");
  const char16_t Units[] = {u'a', u'b', u'c'};
  EXPECT_EQ(Utf16ToUtf8(Units, 2), "ab");  // the count, not a terminator, ends the name
}

TEST(UnicodeText, UnpairedSurrogatesBecomeUnderscores) {
  const struct {
    std::u16string Utf16;
    std::string Utf8;
  } Cases[] = {
      {{0xD83D}, "_"},                         // lone high
      {{0xDE00}, "_"},                         // lone low
      {{0xDE00, 0xD83D}, "__"},                // a pair the wrong way round
      {{u'a', 0xD83D}, "a_"},                  // high at the end of the name
      {{0xD83D, u'a'}, "_a"},                  // high followed by no low
      {{0xD83D, 0xD83D, 0xDE00}, "_\xF0\x9F\x98\x80"},  // two highs: the second pairs
      {{0xD83D, 0xDE00, 0xDE00}, "\xF0\x9F\x98\x80_"},  // a low too many
      {{0xDBFF, 0xDFFF, 0xDC00}, "\xF4\x8F\xBF\xBF_"},
      {{0xD800, 0x0000, 0xDC00}, std::string("_\0_", 3)},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(Hex(c.Utf16));
    EXPECT_EQ(Hex(Utf16ToUtf8(c.Utf16)), Hex(c.Utf8));
  }
}

TEST(UnicodeText, MalformedUtf8BecomesOneUnderscorePerBadPart) {
  const struct {
    std::string Utf8;
    std::u16string Utf16;
  } Cases[] = {
      {"\x80", u"_"},                          // stray continuation byte
      {"a\xBF" "b", u"a_b"},
      {"\xC0\xAF", u"__"},                     // overlong "/": neither byte starts anything
      {"\xC1\xBF", u"__"},
      {"\xE0\x80\x80", u"___"},                // overlong 3-byte form
      {"\xED\xA0\x80", u"___"},                // an encoded surrogate
      {"\xF4\x90\x80\x80", u"____"},           // past U+10FFFF
      {"\xF5\x80", u"__"},
      {"\xFF\xFE", u"__"},
      {"\xE2\x82", u"_"},                      // cut short at the end: one part
      {"\xE2\x82" "a", u"_a"},
      {"\xF0\x9F\x98", u"_"},
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", u"_\U0001F600"},
      {"\xC3", u"_"},
      {"\xC3\xA9\xC3", u"\u00E9_"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(Hex(c.Utf8));
    EXPECT_EQ(Hex(Utf8ToUtf16(c.Utf8)), Hex(c.Utf16));
  }
}

TEST(UnicodeText, RandomUnitsRoundTripExceptUnpairedSurrogates) {
  std::mt19937 Random(20240517);
  std::uniform_int_distribution<int> Unit(0, 0xFFFF), Length(0, 12), Kind(0, 5);
  for (int Round = 0; Round < 20000; ++Round) {
    std::u16string s;
    const int n = Length(Random);
    for (int i = 0; i < n; ++i) {
      // Surrogates often, so that pairs and strays both come up.
      const int k = Kind(Random);
      s.push_back(static_cast<char16_t>(k == 0 ? 0xD800 + Unit(Random) % 0x400
                                      : k == 1 ? 0xDC00 + Unit(Random) % 0x400
                                               : Unit(Random)));
    }
    SCOPED_TRACE(Hex(s));
    const std::u16string Back = Utf8ToUtf16(Utf16ToUtf8(s));
    ASSERT_EQ(Back.size(), s.size());
    bool WellFormed = true;
    for (size_t i = 0; i < s.size(); ++i) {
      const bool High = s[i] >= 0xD800 && s[i] <= 0xDBFF, Low = s[i] >= 0xDC00 && s[i] <= 0xDFFF;
      if (High && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        ASSERT_EQ(Back[i], s[i]);
        ASSERT_EQ(Back[i + 1], s[i + 1]);
        ++i;
      } else if (High || Low) {
        ASSERT_EQ(Back[i], u'_');
        WellFormed = false;
      } else {
        ASSERT_EQ(Back[i], s[i]);
      }
    }
    if (WellFormed) {
      ASSERT_EQ(Hex(Utf16ToUtf8(s)), Hex(IconvUtf8(s)));
    }
  }
}

TEST(UnicodeText, RandomBytesNeverBreakTheUtf8Reader) {
  std::mt19937 Random(77);
  std::uniform_int_distribution<int> Byte(0, 255), Length(0, 16);
  for (int Round = 0; Round < 20000; ++Round) {
    std::string s;
    const int n = Length(Random);
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(Byte(Random) | (i % 3 == 0 ? 0 : 0x80)));
    SCOPED_TRACE(Hex(s));
    const std::u16string u = Utf8ToUtf16(s);
    ASSERT_LE(u.size(), s.size());
    // What it reads is well formed, and writing it again gives the bytes back where they were
    // well formed: the whole input when it had no "_" put in.
    const std::string Again = Utf16ToUtf8(u);
    ASSERT_EQ(Utf8ToUtf16(Again), u);
    if (u.find(u'_') == std::u16string::npos) {
      ASSERT_EQ(Hex(Again), Hex(s));
    }
  }
}

TEST(UnicodeText, UpperCaseIsTheSimpleOneToOneMapping) {
  const struct {
    char16_t Unit, Upper;
  } Cases[] = {
      {u'a', u'A'},          {u'z', u'Z'},           {u'A', u'A'},           {u'@', u'@'},
      {u'[', u'['},          {u'`', u'`'},           {u'{', u'{'},           {u'1', u'1'},
      {0x00E9, 0x00C9},      {0x00FF, 0x0178},       {0x00DF, 0x00DF},       // ß keeps: SS changes length
      {0x00F7, 0x00F7},      {0x0436, 0x0416},       {0x0451, 0x0401},       {0x044F, 0x042F},
      {0x0416, 0x0416},      {0x03B1, 0x0391},       {0x03AF, 0x038A},       {0x03C3, 0x03A3},
      // Mappings whose capital lower-cases to another letter are not Windows': they stay.
      {0x0131, 0x0131},      // Turkish dotless i (I is the capital of i)
      {0x0130, 0x0130},      // dotted capital I has no upper case of its own
      {0x03C2, 0x03C2},      {0x017F, 0x017F},       {0x00B5, 0x00B5},       {0x01C5, 0x01C5},
      {0x1C80, 0x1C80},      {0x03D0, 0x03D0},
      {u'i', u'I'},          {0x01C6, 0x01C4},       {0xFB00, 0xFB00},
      {0xFF41, 0xFF21},      {0x10D0, 0x1C90},       {0x1F80, 0x1F88},       {0x2170, 0x2160},
      {0x24D0, 0x24B6},      {0xA641, 0xA640},       {0x5199, 0x5199},       {0x0645, 0x0645},
      {0x3042, 0x3042},      {0x0301, 0x0301},       {0xD801, 0xD801},       {0xDC28, 0xDC28},
      {0xFFFF, 0xFFFF},      {0x0000, 0x0000},
  };
  for (const auto& c : Cases) {
    EXPECT_EQ(static_cast<unsigned>(UpperCaseUnit(c.Unit)), static_cast<unsigned>(c.Upper))
        << std::hex << static_cast<unsigned>(c.Unit);
  }
  EXPECT_EQ(Hex(UpperCaseName(u"Отчёт.txt")), Hex(std::u16string(u"ОТЧЁТ.TXT")));
  // Outside the BMP nothing changes: Deseret small long i stays, unit for unit.
  EXPECT_EQ(Hex(UpperCaseName(u"\U00010428")), Hex(std::u16string(u"\U00010428")));
}

TEST(UnicodeText, NamesDifferingOnlyInCaseAreOneName) {
  const struct {
    std::u16string A, B;
    bool Same;
  } Cases[] = {
      {u"Отчёт за 2024.docx", u"ОТЧЁТ ЗА 2024.DOCX", true},
      {u"отчёт", u"ОтЧёТ", true},
      {u"Отчёт", u"Отчет", false},  // ё and е are letters of their own
      {u"Отчёт", u"Отчёт ", false},
      {u"αρχείο", u"ΑΡΧΕΊΟ", true},
      {u"σοφόσ", u"ΣΟΦΌΣ", true},
      {u"σοφός", u"ΣΟΦΌΣ", false},  // final sigma is no small sigma to Windows
      {u"写真", u"写真", true},
      {u"写真", u"写眞", false},
      {u"ملف", u"ملف", true},
      {u"dosya\u0131", u"DOSYAI", false},  // dotless i is not i
      {u"dosya\u0131", u"DOSYA\u0131", true},
      {u"dosyai", u"DOSYAI", true},
      {u"dosya\u0130", u"dosyai", false},
      {u"stra\u00DFe", u"STRASSE", false},
      {u"\U00010428", u"\U00010400", false},  // Deseret: outside the BMP, compared as they are
      {u"\U0001F600", u"\U0001F600", true},
      {u"Cafe\u0301", u"CAFE\u0301", true},
      {u"Cafe\u0301", u"Caf\u00E9", false},  // no normalisation
      {u"", u"", true},
      {u"a", u"", false},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(Hex(c.A) + "/ " + Hex(c.B));
    EXPECT_EQ(SameNameIgnoringCase(c.A, c.B), c.Same);
    EXPECT_EQ(SameNameIgnoringCase(c.B, c.A), c.Same);
  }
  EXPECT_TRUE(SameNameIgnoringCase(nullptr, 0, nullptr, 0));
}

TEST(UnicodeText, SafeNameKeepsTheRulesOfTheAnsiOne) {
  // Every ASCII name gets exactly what SafeFileName gives it.
  const char* Names[] = {"",        ".",         "..",        "...",       " ",          "a.",         "a. . ",
                         "x ",      "con",       "CON",       "Con.txt",   "con .txt",   "CON.",       "CONX",
                         "prn",     "AUX.tar.gz", "nul",      "COM1",      "com9.log",   "COM0",       "COM10",
                         "LPT1",    "lpt9.x",    "LPT0",      "a<b>c",     "d:\\e/f",    "g|h?i*j\"k", "\x01\x1F\x7F",
                         "normal.txt", " lead",  ".hidden",   "CON:",      "aux\t"};
  for (const char* Name : Names) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(Hex(SafeFileNameUtf16(Widen(Name))), Hex(Widen(SafeFileName(Name))));
  }
  std::mt19937 Random(5);
  const std::string Pool = "CONPRAUXLMTcnoprauxlmt019 .:<>\"/\\|?*\x01\x1F";
  std::uniform_int_distribution<size_t> Pick(0, Pool.size() - 1), Length(0, 7);
  for (int Round = 0; Round < 20000; ++Round) {
    std::string s;
    for (size_t i = Length(Random); i > 0; --i) s.push_back(Pool[Pick(Random)]);
    ASSERT_EQ(Hex(SafeFileNameUtf16(Widen(s))), Hex(Widen(SafeFileName(s)))) << s;
  }
}

TEST(UnicodeText, SafeNamesOfOtherScripts) {
  const struct {
    std::u16string Name, Safe;
  } Cases[] = {
      {u"Отчёт:2024?.txt", u"Отчёт_2024_.txt"},
      {u"Αρχείο/παλιό", u"Αρχείο_παλιό"},
      {u"写真 ", u"写真_"},
      {u"重要文件..", u"重要文件__"},
      {u"ملف\u0007مهم", u"ملف_مهم"},
      {u"Party \U0001F389.jpg", u"Party \U0001F389.jpg"},
      {u"Cafe\u0301.", u"Cafe\u0301_"},
      {u"con.Отчёт", u"_con.Отчёт"},
      {u"Lpt3.写真", u"_Lpt3.写真"},
      {u"nul .\U0001F600", u"_nul .\U0001F600"},
      {u"\uFF23\uFF2F\uFF2E", u"\uFF23\uFF2F\uFF2E"},  // fullwidth CON names no device
      {u"COM\u00B9", u"COM\u00B9"},
      {u"CON\u0301", u"CON\u0301"},
      {{u'N', u'U', u'L', 0xD83D}, u"NUL_"},  // the stray surrogate goes first, then NUL_ is no device
      {{0xDE00, u'a'}, u"_a"},
      {{u'a', 0xDE00, 0xD83D}, u"a__"},
      {{0xD83D}, u"_"},
      {{0xD83D, 0xDE00}, u"\U0001F600"},
      {{u'x', 0x0000, u'y'}, u"x_y"},
      {u"", u"_"},
      {u" . ", u"___"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(Hex(c.Name));
    EXPECT_EQ(Hex(SafeFileNameUtf16(c.Name)), Hex(c.Safe));
  }
}

std::string UnicodeData() { return "/usr/share/unicode/UnicodeData.txt"; }

bool Exists(const std::string& Path) {
  FILE* f = fopen(Path.c_str(), "rb");
  if (f != nullptr) fclose(f);
  return f != nullptr;
}

// The committed table is what tools/make-unicode-upcase.py makes from the Unicode data now on
// the machine: the source text, and the compiled table unit for unit.
TEST(UnicodeUpcaseTable, IsWhatTheGeneratorMakes) {
  if (!Exists(UnicodeData())) FIXTURE_MISSING(UnicodeData() + " is missing (package unicode-data)");
  const std::string Script = std::string(QUENRITH_SOURCE_DIR) + "/tools/make-unicode-upcase.py";
  int Status = -1;
  const std::string Check = RunCommand("python3 '" + Script + "' --check 2>&1", &Status);
  EXPECT_EQ(Status, 0) << Check;
  const std::string Dump = RunCommand("python3 '" + Script + "' --dump", &Status);
  ASSERT_EQ(Status, 0);
  std::vector<uint32_t> Expected(0x10000);
  for (uint32_t u = 0; u < 0x10000; ++u) Expected[u] = u;
  std::istringstream Lines(Dump);
  std::string From, To;
  size_t Mapped = 0;
  while (Lines >> From >> To) {
    const uint32_t f = std::stoul(From, nullptr, 16), t = std::stoul(To, nullptr, 16);
    ASSERT_LT(f, 0x10000u);
    Expected[f] = t;
    ++Mapped;
  }
  // Unicode 15 changes some 1,160 BMP units; a dump of a handful would mean a broken generator.
  EXPECT_GT(Mapped, 1000u);
  size_t Wrong = 0;
  for (uint32_t u = 0; u < 0x10000; ++u) {
    if (UpperCaseUnit(static_cast<char16_t>(u)) != Expected[u] && ++Wrong < 10) {
      ADD_FAILURE() << std::hex << u << ": table " << UpperCaseUnit(static_cast<char16_t>(u)) << ", data "
                    << Expected[u];
    }
  }
  EXPECT_EQ(Wrong, 0u);
}

// The $UpCase that mkntfs wrote to the NTFS fixture is Windows' table of an older Unicode: it
// may lack newer pairs, but every unit it changes changes the same way here, so that no recovery
// takes two names that are one on the volume for two; where the fixtures' names live the two
// agree unit for unit.
TEST(UnicodeUpcaseTable, ChangesEveryUnitTheNtfsUpcaseFileChangesTheSameWay) {
  const std::string Image = FixturesFolder() + "ntfs.img";
  if (!Exists(Image) || system("command -v icat >/dev/null 2>&1") != 0) {
    FIXTURE_MISSING("needs build/fixtures/ntfs.img and The Sleuth Kit's icat");
  }
  int Status = -1;
  const std::string Raw = RunCommand("icat '" + Image + "' 10", &Status);
  ASSERT_EQ(Status, 0);
  ASSERT_EQ(Raw.size(), 0x20000u);
  size_t Differ = 0, Wrong = 0;
  for (uint32_t u = 0; u < 0x10000; ++u) {
    const char16_t Win = static_cast<char16_t>(static_cast<uint8_t>(Raw[2 * u]) |
                                               static_cast<uint8_t>(Raw[2 * u + 1]) << 8);
    const char16_t Ours = UpperCaseUnit(static_cast<char16_t>(u));
    if (Ours != Win) {
      ++Differ;
      if (Win != u && ++Wrong < 10) ADD_FAILURE() << std::hex << u << " is " << Win << " in $UpCase, " << Ours << " here";
    }
    const bool Core = u < 0x80 || (u >= 0x400 && u < 0x500) || (u >= 0x3040 && u < 0x3100) ||
                      (u >= 0x4E00 && u < 0xA000) || (u >= 0x600 && u < 0x700);
    if (Core) {
      EXPECT_EQ(static_cast<unsigned>(Ours), static_cast<unsigned>(Win)) << std::hex << u;
    }
  }
  EXPECT_EQ(Wrong, 0u);
  RecordProperty("units_differing_from_upcase", static_cast<int>(Differ));
}

}  // namespace

// The settings store against a real INI file through the Windows profile functions.
#include <gtest/gtest.h>

#include "settings/global_settings.h"
#include "settings/ini_file.h"
#include "settings/recent_paths.h"
#include "test_support.h"
#include "settings/wide_text.h"

namespace {

class SettingsTest : public testing::Test {
 protected:
  TTempFolder Temp;
  std::string Ini = Temp.File("Quenrith.ini");
  void SetUp() override { IniFile = std::make_unique<TIniFile>(Ini); }
  void TearDown() override { IniFile.reset(); }
};

}  // namespace

TEST_F(SettingsTest, EveryKeyYieldsItsDefaultFromAMissingFile) {
  TIniFile& f = *IniFile;
  EXPECT_EQ(f.ReadString("Main", "Language", ""), "");
  EXPECT_TRUE(f.ReadBool("Main", "First Time", true));
  EXPECT_EQ(f.ReadString("Main", "Recovery Path", ""), "");
  for (const char* Key : {"DefaultSmart", "DefaultTypeMatch", "DefaultFolderMatch", "SmartRecovery"})
    EXPECT_TRUE(f.ReadBool("FAT", Key, true)) << Key;
  EXPECT_FALSE(f.ReadBool("FAT", "Variants", false));
  EXPECT_TRUE(f.ReadLines("Recovery paths").empty());
  EXPECT_EQ(GetFileAttributesA(Ini.c_str()), INVALID_FILE_ATTRIBUTES) << "reading must not create the file";
}

TEST_F(SettingsTest, BooleansAreWrittenAsDigitsAndReadWithTheWindowsRules) {
  TIniFile& f = *IniFile;
  f.WriteBool("FAT", "Variants", false);
  f.WriteBool("FAT", "SmartRecovery", true);
  const std::string Text = ReadWholeFile(Ini);
  EXPECT_NE(Text.find("Variants=0"), std::string::npos) << Text;
  EXPECT_NE(Text.find("SmartRecovery=1"), std::string::npos) << Text;

  WritePrivateProfileStringA("FAT", "Two", "2", Ini.c_str());
  WritePrivateProfileStringA("FAT", "Word", "yes", Ini.c_str());
  EXPECT_TRUE(f.ReadBool("FAT", "Two", false));
  EXPECT_FALSE(f.ReadBool("FAT", "Word", true)) << "a value that is not a number reads as false";
  EXPECT_FALSE(f.ReadBool("FAT", "Variants", true));
  EXPECT_TRUE(f.ReadBool("FAT", "SmartRecovery", false));
}

TEST_F(SettingsTest, StringsComeBackAsWrittenUpTo2047Characters) {
  TIniFile& f = *IniFile;
  f.WriteString("Main", "Recovery Path", "D:\\Recovered files");
  std::string Long;
  for (int i = 0; i < 3000; ++i) Long.push_back(static_cast<char>('a' + i % 26));
  f.WriteString("Main", "Language", Long);
  EXPECT_EQ(f.ReadString("Main", "Recovery Path", "x"), "D:\\Recovered files");
  EXPECT_EQ(f.ReadString("Main", "Language", ""), Long.substr(0, 2047));
}

TEST_F(SettingsTest, ALineListKeepsWholeLinesInOrderAndIsReplacedWhole) {
  WriteWholeFile(Ini, "[Recovery paths]\r\nD:\\OUT\r\n\r\nE:\\a=b\\c\r\nF:\\\r\n[Main]\r\nLanguage=x.dll\r\n");
  TIniFile& f = *IniFile;
  EXPECT_EQ(f.ReadLines("Recovery paths"), (std::vector<std::string>{"D:\\OUT", "E:\\a=b\\c", "F:\\"}));

  const std::vector<std::string> Fresh = {"G:\\new", "H:\\x=y"};
  f.WriteLines("Recovery paths", Fresh);
  EXPECT_EQ(f.ReadLines("Recovery paths"), Fresh);
  EXPECT_EQ(f.ReadString("Main", "Language", ""), "x.dll") << "other sections stay";
}

TEST_F(SettingsTest, ALineListIsCutAtTheSectionLimit) {
  std::vector<std::string> Items(200, std::string(200, 'p'));
  TIniFile& f = *IniFile;
  f.WriteLines("Recovery paths", Items);
  const std::vector<std::string> Back = f.ReadLines("Recovery paths");
  size_t Total = 0;
  for (const auto& Line : Back) Total += Line.size();
  EXPECT_LE(Total, IniSectionWriteLimit);
  EXPECT_GT(Total, IniSectionWriteLimit - 400);
}

TEST_F(SettingsTest, OptionsGoBothWays) {
  GlobalSettings = TGlobalSettings{};
  SaveGlobalSettings();  // a fresh file gains the defaults
  const std::string Text = ReadWholeFile(Ini);
  for (const char* Line : {"DefaultSmart=1", "DefaultTypeMatch=1", "DefaultFolderMatch=1", "Language="})
    EXPECT_NE(Text.find(Line), std::string::npos) << Line << " in " << Text;

  WritePrivateProfileStringA("FAT", "DefaultTypeMatch", "0", Ini.c_str());
  WritePrivateProfileStringA("Main", "Language", "Deutsch.dll", Ini.c_str());
  LoadGlobalSettings();
  EXPECT_TRUE(GlobalSettings.FatDefaults.Smart);
  EXPECT_FALSE(GlobalSettings.FatDefaults.TypeMatch);
  EXPECT_TRUE(GlobalSettings.FatDefaults.FolderMatch);
  EXPECT_EQ(GlobalSettings.SelectedLanguage, "Deutsch.dll");
}

TEST_F(SettingsTest, RecentPathsMoveBetweenTheFileAndAComboBox) {
  WriteWholeFile(Ini, "[Recovery paths]\r\nD:\\one\r\nE:\\two=2\r\nF:\\gone\r\n");
  HWND Combo = CreateWindowExA(0, "COMBOBOX", "", CBS_DROPDOWN | WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(Combo, nullptr);
  LoadRecentPaths(Combo, "Recovery paths");
  ASSERT_EQ(SendMessageA(Combo, CB_GETCOUNT, 0, 0), 3);
  char Item[300] = {};
  SendMessageA(Combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(Item));
  EXPECT_STREQ(Item, "E:\\two=2");

  SendMessageA(Combo, CB_DELETESTRING, 2, 0);
  SendMessageA(Combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("G:\\newest"));
  SaveRecentPaths(Combo, "Recovery paths");
  DestroyWindow(Combo);

  EXPECT_EQ(IniFile->ReadLines("Recovery paths"), (std::vector<std::string>{"G:\\newest", "D:\\one", "E:\\two=2"}));
}

namespace {

const std::string Latin = "C:\\Out\\Stra\xC3\x9F" "e";       // the ANSI code page (1252) holds it
const std::string LatinAnsi = "C:\\Out\\Stra\xDF" "e";
const std::string Japanese = "D:\\\xE5\x86\x99\xE7\x9C\x9F";  // it holds neither of these
const std::string Cyrillic = "E:\\\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82";

}  // namespace

TEST_F(SettingsTest, UnicodeRecentPathsSurviveARestartWhileAnEarlierReaderSeesOnlyAnsiOnes) {
  ASSERT_EQ(GetACP(), 1252u);
  for (const std::string& Path : {Latin, Japanese, Cyrillic}) RecordDestination(Path);
  // A new start reads the file afresh.
  IniFile = std::make_unique<TIniFile>(Ini);
  EXPECT_EQ(ReadRecoveryPath(), Cyrillic);
  EXPECT_EQ(ReadRecentPaths(RecentPathsSection), (std::vector<std::string>{Cyrillic, Japanese, Latin}));
  // What an earlier build reads: no last destination, and the path it can use, in ANSI bytes.
  EXPECT_EQ(IniFile->ReadString("Main", "Recovery Path", "none"), "none");
  EXPECT_EQ(IniFile->ReadLines("Recovery paths"), (std::vector<std::string>{LatinAnsi}));
  const std::string Text = ReadWholeFile(Ini);
  for (const char c : Text)
    EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80 || c == '\xDF') << "only ASCII and the ANSI path's byte";

  // A path ANSI holds goes back under the old key; the Unicode key goes.
  RecordDestination(Latin);
  EXPECT_EQ(IniFile->ReadString("Main", "Recovery Path", ""), LatinAnsi);
  EXPECT_EQ(IniFile->ReadString("Main", "Recovery Path (UTF-8)", "none"), "none");
  EXPECT_EQ(ReadRecoveryPath(), Latin);
  EXPECT_EQ(ReadRecentPaths(RecentPathsSection), (std::vector<std::string>{Latin, Cyrillic, Japanese}));
  EXPECT_EQ(IniFile->ReadLines("Recovery paths"), (std::vector<std::string>{LatinAnsi}));

  // Only paths ANSI holds: no Unicode section at all, the file as an earlier build writes it.
  WriteRecentPaths(RecentPathsSection, {Latin, "F:\\x"});
  EXPECT_TRUE(IniFile->ReadLines("Recovery paths (UTF-8)").empty());
  EXPECT_EQ(IniFile->ReadLines("Recovery paths"), (std::vector<std::string>{LatinAnsi, "F:\\x"}));
}

TEST_F(SettingsTest, AFileOfAnEarlierBuildReadsAsBeforeAndItsLaterWritesWin) {
  WriteWholeFile(Ini, "[Main]\r\nRecovery Path=" + LatinAnsi + "\r\n[Recovery paths]\r\n" + LatinAnsi + "\r\nF:\\x=1\r\n");
  EXPECT_EQ(ReadRecoveryPath(), Latin);
  EXPECT_EQ(ReadRecentPaths(RecentPathsSection), (std::vector<std::string>{Latin, "F:\\x=1"}));

  RecordDestination(Japanese);
  EXPECT_EQ(ReadRecentPaths(RecentPathsSection), (std::vector<std::string>{Japanese, Latin, "F:\\x=1"}));
  // An earlier build records a destination of its own afterwards: ANSI key and section.
  WritePrivateProfileStringA("Main", "Recovery Path", "G:\\old", Ini.c_str());
  IniFile->WriteLines("Recovery paths", {"G:\\old", LatinAnsi, "F:\\x=1"});
  EXPECT_EQ(ReadRecoveryPath(), "G:\\old") << "its key, newer than the Unicode one";
  EXPECT_EQ(ReadRecentPaths(RecentPathsSection), (std::vector<std::string>{"G:\\old", Latin, "F:\\x=1"}))
      << "the Unicode section no longer matches the ANSI one";
}

TEST(UnicodeTextEscape, EscapesToAsciiAndBack) {
  struct Case {
    std::string Text, Escaped;
  } Cases[] = {
      {"C:\\plain\\", "C:\\plain\\"},
      {"D:\\\xE5\x86\x99", "D:\\%E5%86%99"},
      {"50% off", "50%25%20off"},
      {" lead;[x]=\"q\"\t", "%20lead;[x]=\"q\"%09"},
      {"", ""},
  };
  for (const Case& c : Cases) {
    EXPECT_EQ(EscapeUnicodeText(c.Text), c.Escaped) << c.Text;
    EXPECT_EQ(UnescapeUnicodeText(c.Escaped), c.Text) << c.Escaped;
  }
  for (const char* Odd : {"%", "%4", "%zz", "a%G1"}) EXPECT_EQ(UnescapeUnicodeText(Odd), Odd);
  std::string Ansi;
  EXPECT_TRUE(ExactAnsiForm(Latin, Ansi));
  EXPECT_EQ(Ansi, LatinAnsi);
  EXPECT_FALSE(ExactAnsiForm(Japanese, Ansi));
  EXPECT_FALSE(ExactAnsiForm("D:\\\xC5\x81" "odz", Ansi)) << "no best fit (L for the Polish letter)";
  EXPECT_FALSE(ExactAnsiForm("bad \xFF", Ansi)) << "malformed UTF-8";
}

TEST_F(SettingsTest, AComboBoxTakesAndGivesUnicodePaths) {
  WriteRecentPaths(RecentPathsSection, {Japanese, Latin});
  HWND Combo = CreateWindowExW(0, L"COMBOBOX", L"", CBS_DROPDOWN | WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(Combo, nullptr);
  LoadRecentPaths(Combo, RecentPathsSection);
  ASSERT_EQ(SendMessageW(Combo, CB_GETCOUNT, 0, 0), 2);
  wchar_t Item[300] = {};
  SendMessageW(Combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(Item));
  EXPECT_EQ(WideToUtf8(Item), Japanese);
  SendMessageW(Combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(Cyrillic).c_str()));
  SaveRecentPaths(Combo, RecentPathsSection);
  DestroyWindow(Combo);
  EXPECT_EQ(ReadRecentPaths(RecentPathsSection), (std::vector<std::string>{Cyrillic, Japanese, Latin}));
}

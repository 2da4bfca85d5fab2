// The settings store against a real INI file through the Windows profile functions.
#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "test_support.h"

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
  f.Mode = ModeRead;
  f.Section = "Main";
  EXPECT_EQ(f.ExchangeString("Language", ""), "");
  EXPECT_TRUE(f.ExchangeBool("First Time", true));
  EXPECT_EQ(f.ExchangeString("Recovery Path", ""), "");
  f.Section = "FAT";
  for (const char* Key : {"DefaultSmart", "DefaultTypeMatch", "DefaultFolderMatch", "SmartRecovery"})
    EXPECT_TRUE(f.ExchangeBool(Key, true)) << Key;
  EXPECT_FALSE(f.ExchangeBool("Variants", false));
  std::vector<std::string> Lines;
  f.Section = "Recovery paths";
  f.ExchangeLines(Lines);
  EXPECT_TRUE(Lines.empty());
  EXPECT_EQ(GetFileAttributesA(Ini.c_str()), INVALID_FILE_ATTRIBUTES) << "reading must not create the file";
}

TEST_F(SettingsTest, BooleansAreWrittenAsDigitsAndReadWithTheWindowsRules) {
  TIniFile& f = *IniFile;
  f.Mode = ModeWrite;
  f.Section = "FAT";
  EXPECT_FALSE(f.ExchangeBool("Variants", false));
  EXPECT_TRUE(f.ExchangeBool("SmartRecovery", true));
  const std::string Text = ReadWholeFile(Ini);
  EXPECT_NE(Text.find("Variants=0"), std::string::npos) << Text;
  EXPECT_NE(Text.find("SmartRecovery=1"), std::string::npos) << Text;

  WritePrivateProfileStringA("FAT", "Two", "2", Ini.c_str());
  WritePrivateProfileStringA("FAT", "Word", "yes", Ini.c_str());
  f.Mode = ModeRead;
  EXPECT_TRUE(f.ExchangeBool("Two", false));
  EXPECT_FALSE(f.ExchangeBool("Word", true)) << "a value that is not a number reads as false";
  EXPECT_FALSE(f.ExchangeBool("Variants", true));
  EXPECT_TRUE(f.ExchangeBool("SmartRecovery", false));
}

TEST_F(SettingsTest, StringsComeBackAsWrittenUpTo2047Characters) {
  TIniFile& f = *IniFile;
  f.Mode = ModeWrite;
  f.Section = "Main";
  f.ExchangeString("Recovery Path", "D:\\Recovered files");
  std::string Long;
  for (int i = 0; i < 3000; ++i) Long.push_back(static_cast<char>('a' + i % 26));
  f.ExchangeString("Language", Long);
  f.Mode = ModeRead;
  EXPECT_EQ(f.ExchangeString("Recovery Path", "x"), "D:\\Recovered files");
  EXPECT_EQ(f.ExchangeString("Language", ""), Long.substr(0, 2047));
}

TEST_F(SettingsTest, ALineListKeepsWholeLinesInOrderAndIsReplacedWhole) {
  WriteWholeFile(Ini, "[Recovery paths]\r\nD:\\OUT\r\n\r\nE:\\a=b\\c\r\nF:\\\r\n[Main]\r\nLanguage=x.dll\r\n");
  TIniFile& f = *IniFile;
  f.Mode = ModeRead;
  f.Section = "Recovery paths";
  std::vector<std::string> Lines;
  f.ExchangeLines(Lines);
  EXPECT_EQ(Lines, (std::vector<std::string>{"D:\\OUT", "E:\\a=b\\c", "F:\\"}));

  std::vector<std::string> Fresh = {"G:\\new", "H:\\x=y"};
  f.Mode = ModeWrite;
  f.ExchangeLines(Fresh);
  f.Mode = ModeRead;
  std::vector<std::string> Again;
  f.ExchangeLines(Again);
  EXPECT_EQ(Again, Fresh);
  f.Section = "Main";
  EXPECT_EQ(f.ExchangeString("Language", ""), "x.dll") << "other sections stay";
}

TEST_F(SettingsTest, ALineListIsCutAtTheSectionLimit) {
  std::vector<std::string> Items(200, std::string(200, 'p'));
  TIniFile& f = *IniFile;
  f.Mode = ModeWrite;
  f.Section = "Recovery paths";
  f.ExchangeLines(Items);
  f.Mode = ModeRead;
  std::vector<std::string> Back;
  f.ExchangeLines(Back);
  size_t Total = 0;
  for (const auto& Line : Back) Total += Line.size();
  EXPECT_LE(Total, IniSectionWriteLimit);
  EXPECT_GT(Total, IniSectionWriteLimit - 400);
}

TEST_F(SettingsTest, OptionsGoBothWays) {
  GlobalSettings = TGlobalSettings{};
  ExchangeOptions(true);  // a fresh file gains the defaults
  const std::string Text = ReadWholeFile(Ini);
  for (const char* Line : {"DefaultSmart=1", "DefaultTypeMatch=1", "DefaultFolderMatch=1", "Language="})
    EXPECT_NE(Text.find(Line), std::string::npos) << Line << " in " << Text;

  WritePrivateProfileStringA("FAT", "DefaultTypeMatch", "0", Ini.c_str());
  WritePrivateProfileStringA("Main", "Language", "Deutsch.dll", Ini.c_str());
  ExchangeOptions(false);
  EXPECT_TRUE(GlobalSettings.DefaultSmart);
  EXPECT_FALSE(GlobalSettings.DefaultTypeMatch);
  EXPECT_TRUE(GlobalSettings.DefaultFolderMatch);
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

  IniFile->Mode = ModeRead;
  IniFile->Section = "Recovery paths";
  std::vector<std::string> Lines;
  IniFile->ExchangeLines(Lines);
  EXPECT_EQ(Lines, (std::vector<std::string>{"G:\\newest", "D:\\one", "E:\\two=2"}));
}

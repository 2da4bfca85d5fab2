// Language modules: which module is taken, what it yields, and which help file goes with it.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include "host/plugin_state.h"
#include "host/win32_engine_host.h"
#include "settings/language.h"
#include "settings/text_ids.h"
#include "test_support.h"
#include "settings/wide_text.h"

namespace {

class LanguageTest : public testing::Test {
 protected:
  TTempFolder Temp;
  void SetUp() override {
    LanguagesFolder = Temp.Path();
    ASSERT_TRUE(CopyInto(ProgramFolder() + "Languages\\Deutsch.dll", Temp.File("Deutsch.dll")));
    ASSERT_TRUE(CopyInto(ProgramFolder() + "test-languages\\BadVersion.dll", Temp.File("BadVersion.dll")));
    ASSERT_TRUE(CopyInto(ProgramFolder() + "test-languages\\UpperVersion.dll", Temp.File("UpperVersion.dll")));
  }
  void TearDown() override {
    ReleaseResourceModule();
    LanguageModule = LibraryModule;
    Language.clear();
    HelpFile.clear();
  }
  void Activate(const std::string& Name) {
    Language = Name;
    HelpFile = DefaultHelpFile = "Z:\\plugins\\Quenrith.hlp";
    ActivateLanguage();
    ChooseLanguageHelpFile();
  }
};

}  // namespace

TEST_F(LanguageTest, BuiltInTextsAreTheEnglishTable) {
  Activate("");
  EXPECT_EQ(LanguageModule, LibraryModule);
  EXPECT_EQ(LoadText(TXT_RESCAN_DISK), "Rescan this disk");
  EXPECT_EQ(LoadText(TXT_UNSUPPORTED_FS), "Unsupported filesystem: ");
  EXPECT_EQ(LoadText(TXT_ALREADY_EXISTS), "File \"%s\" already exists. Overwrite it?");
  EXPECT_EQ(LoadText(702), "5.25\" 1.2Mb disk");
  EXPECT_EQ(LoadText(708), LoadText(709));
  EXPECT_EQ(LoadText(TXT_MODULE_VERSION), "") << "the library itself has no identity texts";
}

TEST_F(LanguageTest, TheGermanModuleSuppliesEveryText) {
  Activate("Deutsch.dll");
  ASSERT_NE(LanguageModule, LibraryModule);
  EXPECT_EQ(Language, "Deutsch.dll");
  EXPECT_EQ(LoadText(TXT_RESCAN_DISK), "Laufwerk neu durchsuchen");
  EXPECT_EQ(LoadText(TXT_PLEASE_CONFIRM), "Bitte best\xC3\xA4tigen") << "UTF-8 of the module's text";
  EXPECT_EQ(LoadAnsiText(TXT_PLEASE_CONFIRM), "Bitte best\xE4tigen") << "its ANSI form";
  EXPECT_EQ(LoadText(TXT_MODULE_LANGUAGE), "Deutsch");
  // Every id of the built-in table has a German text too.
  const int Ids[] = {200, 201, 205, 300, 301, 302, 304, 350, 351, 354, 400, 401, 402, 403, 405, 406, 407, 408, 409,
                     410, 411, 412, 413, 414, 500, 501, 502, 503, 504, 505, 506, 507, 508, 600, 601, 602, 603, 604, 605, 606};
  for (int Id : Ids) EXPECT_FALSE(LoadText(Id).empty()) << Id;
  for (int Id = TXT_MEDIA_FIRST; Id <= TXT_MEDIA_LAST; ++Id) EXPECT_FALSE(LoadText(Id).empty()) << Id;
}

TEST_F(LanguageTest, UnusableModulesLeaveTheBuiltInTexts) {
  for (const char* Name : {"Missing.dll", "BadVersion.dll"}) {
    Activate(Name);
    EXPECT_EQ(LanguageModule, LibraryModule) << Name;
    EXPECT_EQ(Language, "") << Name;
    EXPECT_EQ(LoadText(TXT_WARNING), "Warning") << Name;
    EXPECT_EQ(HelpFile, "Z:\\plugins\\Quenrith.hlp") << Name;
  }
}

TEST_F(LanguageTest, TheVersionTextIsComparedWithoutRegardToCase) {
  Activate("UpperVersion.dll");
  EXPECT_NE(LanguageModule, LibraryModule);
  EXPECT_EQ(LoadText(TXT_WARNING), "Achtung");
  EXPECT_EQ(LoadText(TXT_ERROR), "") << "no per-text fallback to English";
  EXPECT_EQ(LoadText(990).size(), 259u);
}

TEST_F(LanguageTest, TextsComeWholeInUtf8AndTheAnsiFormKeepsWhatTheCodePageHolds) {
  Activate("UpperVersion.dll");
  ASSERT_NE(LanguageModule, LibraryModule);
  const std::string Utf8 = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE5\x86\x99\xE7\x9C\x9F Stra\xC3\x9F" "e";
  EXPECT_EQ(LoadText(991), Utf8);
  EXPECT_EQ(LoadTextFrom(LanguageModule, 991), Utf8);
  // The code page of the test prefix is 1252: the Cyrillic and Japanese letters have no ANSI form.
  ASSERT_EQ(GetACP(), 1252u);
  EXPECT_EQ(LoadAnsiText(991), Utf8ToAnsi(Utf8));
  const std::string Ansi = LoadAnsiText(991);
  ASSERT_GE(Ansi.size(), 6u);
  EXPECT_EQ(Ansi.substr(Ansi.size() - 6), "Stra\xDF" "e") << "the letters ANSI holds keep their ANSI bytes";
  EXPECT_EQ(Win32EngineHost().Text(991), Utf8) << "the engines' texts to show";
  EXPECT_EQ(Win32EngineHost().AnsiText(991), LoadAnsiText(991)) << "the names the engines make up";
}

TEST_F(LanguageTest, OnlyOneLanguageModuleStaysLoaded) {
  Activate("Deutsch.dll");
  const HMODULE First = LanguageModule;
  Activate("UpperVersion.dll");
  EXPECT_NE(LanguageModule, First);
  EXPECT_EQ(LoadText(TXT_WARNING), "Achtung");
  // The German module was released when the other one was recorded.
  EXPECT_EQ(LoadTextFrom(First, TXT_WARNING), "");
}

TEST_F(LanguageTest, TheHelpFileFollowsTheModule) {
  Activate("Deutsch.dll");
  EXPECT_EQ(HelpFile, "Z:\\plugins\\Quenrith.hlp") << "no Deutsch.hlp: the library's help stays";
  TearDown();
  WriteWholeFile(Temp.File("Deutsch.hlp"), "help");
  Activate("Deutsch.dll");
  EXPECT_EQ(HelpFile, Temp.File("Deutsch.hlp"));
  TearDown();
  WriteWholeFile(Temp.File("Deutsch.chm"), "help");
  Activate("Deutsch.dll");
  EXPECT_EQ(HelpFile, Temp.File("Deutsch.chm")) << "the HTML Help file comes first";
}

TEST(HelpFileName, BothBuildsShareOneHelpFile) {
  EXPECT_EQ(HelpFileFor("C:\\tc\\plugins\\Quenrith.dll"), "C:\\tc\\plugins\\Quenrith.hlp");
  EXPECT_EQ(HelpFileFor("C:\\tc\\plugins\\Quenrith.wfx"), "C:\\tc\\plugins\\Quenrith.hlp");
  EXPECT_EQ(HelpFileFor("C:\\tc\\plugins\\Quenrith.wfx64"), "C:\\tc\\plugins\\Quenrith.hlp");
  EXPECT_EQ(HelpFileFor("C:\\tc.d\\Quenrith"), "C:\\tc.d\\Quenrith.hlp");
}

TEST_F(LanguageTest, TheLanguageListShowsUsableModulesOnly) {
  InitCommonControls();
  HWND List = CreateWindowExA(0, WC_LISTVIEWA, "", LVS_REPORT | WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(List, nullptr);
  LVCOLUMNA Column = {};
  Column.mask = LVCF_WIDTH;
  Column.cx = 100;
  for (int i = 0; i < 3; ++i) SendMessageA(List, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&Column));
  AddLanguageRow(List, "English (default)", "Quenrith", "");
  const int Row = ListLanguageModules(List, "deutsch.DLL");
  const int Count = static_cast<int>(SendMessageA(List, LVM_GETITEMCOUNT, 0, 0));
  ASSERT_EQ(Count, 3) << "the built-in row, Deutsch and UpperVersion; BadVersion is refused";
  char Text[64] = {};
  LVITEMA Item = {};
  Item.pszText = Text;
  Item.cchTextMax = sizeof(Text);
  Item.iSubItem = 2;
  SendMessageA(List, LVM_GETITEMTEXTA, Row, reinterpret_cast<LPARAM>(&Item));
  EXPECT_STREQ(Text, "Deutsch.dll");
  Item.iSubItem = 0;
  SendMessageA(List, LVM_GETITEMTEXTA, Row, reinterpret_cast<LPARAM>(&Item));
  EXPECT_STREQ(Text, "Deutsch");
  EXPECT_EQ(ListLanguageModules(List, ""), 0);
  DestroyWindow(List);
}

// The About box, the settings sheet and the first-run About box of start-up, in real windows
// (under Xvfb) answered by the dialog robot.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <functional>
#include <map>
#include <sstream>

#include "../../tools/wfxhost/dialog_robot.h"
#include "fat/fat.h"
#include "host/drive_table.h"
#include "host/plugin_state.h"
#include "settings/ini_file.h"
#include "settings/language.h"
#include "test_support.h"
#include "ui/about_dialog.h"
#include "ui/control_ids.h"

namespace {

const std::string Sheet = "Quenrith for TC 2.3 beta 01";

bool Has(const std::vector<std::string>& Lines, const std::string& Line) {
  for (const std::string& l : Lines)
    if (l == "robot: " + Line) return true;
  return false;
}

std::string LineOf(const std::vector<std::string>& Lines, const std::string& Prefix) { return RobotLine(Lines, Prefix); }

// x, y, width, height from the Nth geometry line that begins with Prefix.
std::vector<int> BoxOf(const std::vector<std::string>& Lines, const std::string& Prefix, int Nth = 0) {
  for (const std::string& l : Lines) {
    if (l.compare(0, 7 + Prefix.size(), "robot: " + Prefix) != 0) continue;
    std::istringstream In(l.substr(7 + Prefix.size()));
    std::vector<int> Box(4);
    for (int& v : Box) In >> v;
    if (In && Nth-- == 0) return Box;
  }
  return {};
}

std::string Dump(const std::vector<std::string>& Lines) {
  std::string All;
  for (const std::string& l : Lines) All += l + "\n";
  return All;
}

std::string Shot(const std::string& Name) {
  const std::string Folder = ScreenshotFolder();
  return Folder.empty() ? "sleep 0" : "shot " + Folder + Name;
}

bool HelpProcessRunning(DWORD* Id = nullptr) {
  HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 Entry = {};
  Entry.dwSize = sizeof(Entry);
  bool Found = false;
  for (BOOL More = Process32First(Snapshot, &Entry); More && !Found; More = Process32Next(Snapshot, &Entry))
    if (lstrcmpiA(Entry.szExeFile, "winhlp32.exe") == 0) {
      Found = true;
      if (Id != nullptr) *Id = Entry.th32ProcessID;
    }
  CloseHandle(Snapshot);
  return Found;
}

class AboutTest : public testing::Test {
 protected:
  TTempFolder Temp;
  std::unique_ptr<TIniFile> SavedIni;
  std::string SavedLanguages, SavedHelp;

  void SetUp() override {
    SavedIni = std::move(IniFile);
    IniFile = std::make_unique<TIniFile>(Ini());
    SavedLanguages = LanguagesFolder;
    SavedHelp = HelpFile;
    LanguagesFolder = Temp.Path();
    ASSERT_TRUE(CopyInto(ProgramFolder() + "Languages\\Deutsch.dll", Temp.File("Deutsch.dll")));
    Language.clear();
    LanguageModule = LibraryModule;
  }
  void TearDown() override {
    ReleaseResourceModule();
    LanguageModule = LibraryModule;
    Language.clear();
    LanguagesFolder = SavedLanguages;
    HelpFile = SavedHelp;
    IniFile = std::move(SavedIni);
    FlushInput();
  }
  std::string Ini() const { return Temp.File("Quenrith.ini"); }
  std::string Key(const char* Section, const char* Name) {
    char Text[300] = {};
    GetPrivateProfileStringA(Section, Name, "(none)", Text, sizeof(Text), Ini().c_str());
    return Text;
  }
  void UseGerman() {
    Language = "Deutsch.dll";
    ActivateLanguage();
    ASSERT_NE(LanguageModule, LibraryModule);
  }
  INT_PTR RunAbout() { return RunAboutBox(nullptr); }
};

}  // namespace

TEST_F(AboutTest, TheAboutBoxShowsItsTextsFontsLinksAndTheLibrarysLogo) {
  // The logo's commonest colour, and how much of the logo it fills.
  HBITMAP Logo = static_cast<HBITMAP>(LoadImageA(LibraryModule, "LOGO", IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(Logo, nullptr);
  BITMAP Size = {};
  GetObjectA(Logo, sizeof(Size), &Size);
  HDC DC = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Logo);
  std::map<COLORREF, int> Colours;
  for (int y = 0; y < Size.bmHeight; ++y)
    for (int x = 0; x < Size.bmWidth; ++x) ++Colours[GetPixel(DC, x, y)];
  SelectObject(DC, Old);
  DeleteDC(DC);
  DeleteObject(Logo);
  auto Commonest = Colours.begin();
  for (auto i = Colours.begin(); i != Colours.end(); ++i)
    if (i->second > Commonest->second) Commonest = i;
  const double Share = static_cast<double>(Commonest->second) / (Size.bmWidth * Size.bmHeight);
  char Hex[8];
  snprintf(Hex, sizeof(Hex), "%02X%02X%02X", GetRValue(Commonest->first), GetGValue(Commonest->first),
           GetBValue(Commonest->first));
  ASSERT_GT(Share, 0.01) << Hex;

  for (const bool German : {false, true}) {
    SCOPED_TRACE(German ? "German module" : "built-in");
    if (German) UseGerman();
    INT_PTR Result = -1;
    const auto Lines = WithRobot({"wait " + std::string(German ? "Info" : "About"), "texts", "geometry", "font 10",
                                  "font 11", "font 20", "count 20 0000FF", "count 7 0000FF",
                                  "count 10000 " + std::string(Hex), Shot(German ? "about_box_de.bmp" : "about_box.bmp"),
                                  "press 100", "gone"},
                                 [&] { Result = RunAbout(); });
    EXPECT_EQ(Result, 0);
    EXPECT_TRUE(Has(Lines, "control 10 Static visible \"Quenrith for TC 2.3 beta 01\"")) << Dump(Lines);
    EXPECT_TRUE(Has(Lines, German ? "control 11 Static visible \"5. Januar 2005\""
                                  : "control 11 Static visible \"5 January, 2005\""));
    EXPECT_TRUE(Has(Lines, German ? "control 7 Static visible \"Gel\xF6schte Dateien finden und retten.\""
                                  : "control 7 Static visible \"Browse and recover erased files.\""));
    EXPECT_TRUE(Has(Lines, "control 20 Static visible \"" QUENRITH_SUPPORT_ADDRESS "\""));
    EXPECT_TRUE(Has(Lines, "control 21 Static visible \"" QUENRITH_HOME_PAGE "\""));
    EXPECT_TRUE(Has(Lines, German ? "control 200 Button visible \"Einstellungen\"" : "control 200 Button visible \"Settings\""));
    EXPECT_TRUE(Has(Lines, "font 10 weight 700"));
    EXPECT_TRUE(Has(Lines, "font 11 weight 700"));
    EXPECT_TRUE(Has(Lines, "font 20 weight 400"));
    const std::string Blue = LineOf(Lines, "count 20 ");
    EXPECT_GT(atoi(Blue.substr(Blue.find_last_of(' ')).c_str()), 20) << "the link is drawn blue: " << Blue;
    EXPECT_TRUE(Has(Lines, "count 7 0000FF 0")) << "plain text is not";

    // The logo, the library's own even for the German template, fills its box, which ends above
    // the line over the buttons.
    const std::vector<int> Box = BoxOf(Lines, "control 10000 ");
    const std::vector<int> Rule = BoxOf(Lines, "control 0 ", 1);
    ASSERT_EQ(Box.size(), 4u);
    ASSERT_EQ(Rule.size(), 4u);
    EXPECT_LE(Box[1] + Box[3], Rule[1]) << "logo and line overlap";
    const std::string Count = LineOf(Lines, "count 10000 ");
    const double Seen = atof(Count.substr(Count.find_last_of(' ')).c_str()) / (Box[2] * Box[3]);
    EXPECT_NEAR(Seen, Share, Share / 3) << Count << ", " << Share << " of the bitmap";
  }
}

TEST_F(AboutTest, EveryWayOutOfTheAboutBoxEndsItWithZero) {
  for (const char* Way : {"key escape", "press 100", "close"}) {
    INT_PTR Result = -1;
    WithRobot({"wait About", Way, "gone"}, [&] { Result = RunAbout(); });
    EXPECT_EQ(Result, 0) << Way;
  }
}

namespace {

// Watches for the help viewer while the About box runs, and ends the viewer it sees: Wine's viewer
// answers a file it cannot show with a box of its own, and WinHelpA waits for that box.
class THelpWatcher {
 public:
  THelpWatcher() { Thread = CreateThread(nullptr, 0, Main, this, 0, nullptr); }
  bool Seen() {
    WaitForSingleObject(Thread, INFINITE);
    CloseHandle(Thread);
    Thread = nullptr;
    return Found;
  }
  ~THelpWatcher() {
    if (Thread != nullptr) Seen();
  }

 private:
  HANDLE Thread = nullptr;
  bool Found = false;
  static DWORD WINAPI Main(LPVOID Param) {
    auto* Self = static_cast<THelpWatcher*>(Param);
    for (int i = 0; i < 60 && !Self->Found; ++i) {
      DWORD Id = 0;
      if (HelpProcessRunning(&Id)) {
        Self->Found = true;
        HANDLE Process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, Id);
        if (Process != nullptr) {
          TerminateProcess(Process, 0);
          WaitForSingleObject(Process, 5000);
          CloseHandle(Process);
        }
      }
      Sleep(50);
    }
    return 0;
  }
};

}  // namespace

TEST_F(AboutTest, HelpStartsTheViewerOnlyForAnExistingHelpFile) {
  ASSERT_FALSE(HelpProcessRunning()) << "a help viewer is running already";
  for (const bool Exists : {false, true}) {
    HelpFile = Temp.File("Quenrith.hlp");
    if (Exists) WriteWholeFile(HelpFile, "not really a help file");
    THelpWatcher Watcher;
    WithRobot({"wait About", "press 300", "sleep 3000", "press 100", "gone"}, [&] { RunAbout(); });
    // Without the file nothing starts; with it the viewer does, so the check can fail.
    EXPECT_EQ(Watcher.Seen(), Exists) << (Exists ? "a help file" : "no help file");
  }
}

TEST_F(AboutTest, TheFirstStartShowsTheAboutBoxOnceAndTheSheetHasItsDefaults) {
  const std::string SavedFolder = PluginFolder;
  PluginFolder = Temp.Path();
  const auto Lines = WithRobot({"wait About", "press 200", "wait " + Sheet, "rows 1000", "page 1", "checked 300",
                                "checked 400", "checked 500", "checked 600", "press 2", "gone", "wait About",
                                "press 100", "gone"},
                               [] { InitPlugin(1, nullptr); });
  EXPECT_TRUE(Has(Lines, "row 0 selected focused \"English (default)\" \"Quenrith developers\" \"\"")) << Dump(Lines);
  EXPECT_TRUE(Has(Lines, "row 1 \"Deutsch\" \"Quenrith-Entwickler\" \"Deutsch.dll\""));
  EXPECT_TRUE(Has(Lines, "page 1 \"FAT Options\""));
  for (const char* Line : {"checked 300 0", "checked 400 1", "checked 500 1", "checked 600 1"})
    EXPECT_TRUE(Has(Lines, Line)) << Line;
  EXPECT_EQ(Key("Main", "First Time"), "0");
  // Cancel writes the values it read, here the defaults.
  EXPECT_EQ(Key("FAT", "DefaultSmart"), "1");
  EXPECT_EQ(Key("FAT", "DefaultTypeMatch"), "1");
  EXPECT_EQ(Key("FAT", "DefaultFolderMatch"), "1");
  EXPECT_EQ(Key("Main", "Language"), "");

  WithRobot({"nodialog 1500"}, [] { InitPlugin(1, nullptr); });
  PluginFolder = SavedFolder;
  IniFile = std::make_unique<TIniFile>(Ini());
  FreeEngines();
}

TEST_F(AboutTest, ChoosingALanguageStoresItAndAnnouncesTheRestartOnce) {
  auto Lines = WithRobot({"wait " + Sheet, "select 1000 1", "press 1", "gone", "wait " + Sheet, "texts",
                          "press 100", "gone", "nodialog 800"},
                         [] { ShowSettings(nullptr); });
  EXPECT_TRUE(Has(Lines, "control 10 Static visible \"Please restart Total Commander to change Quenrith interface "
                         "language.\""))
      << Dump(Lines);
  EXPECT_EQ(Key("Main", "Language"), "Deutsch.dll");
  EXPECT_EQ(Language, "Deutsch.dll");

  // The chosen row is selected again, and OK without a change announces nothing.
  Lines = WithRobot({"wait " + Sheet, "rows 1000", "press 1", "gone", "nodialog 1500"}, [] { ShowSettings(nullptr); });
  EXPECT_TRUE(Has(Lines, "row 1 selected focused \"Deutsch\" \"Quenrith-Entwickler\" \"Deutsch.dll\"")) << Dump(Lines);
  EXPECT_EQ(Key("Main", "Language"), "Deutsch.dll");

  // Back to the built-in row: announced again, and stored empty.
  Lines = WithRobot({"wait " + Sheet, "select 1000 0", "press 1", "gone", "wait " + Sheet, "press 100", "gone"},
                    [] { ShowSettings(nullptr); });
  EXPECT_EQ(Key("Main", "Language"), "");
  EXPECT_EQ(Language, "");
}

TEST_F(AboutTest, AChangedPageIsKeptWhenTheUserLeftItEvenOnCancel) {
  // Unchecked, then the page is left for the other one: its values count, whatever closes the sheet.
  WithRobot({"wait " + Sheet, "page 1", "press 500", "sleep 300", "page 0", "press 2", "gone"},
            [] { ShowSettings(nullptr); });
  EXPECT_EQ(Key("FAT", "DefaultTypeMatch"), "0");
  EXPECT_EQ(Key("FAT", "DefaultFolderMatch"), "1");
  EXPECT_EQ(Key("FAT", "DefaultSmart"), "1");

  // Changed on the page that is showing, then Cancel: the values read at the start are written.
  WithRobot({"wait " + Sheet, "page 1", "checked 500", "press 600", "press 300", "sleep 300", "press 2", "gone"},
            [] { ShowSettings(nullptr); });
  EXPECT_EQ(Key("FAT", "DefaultTypeMatch"), "0");
  EXPECT_EQ(Key("FAT", "DefaultFolderMatch"), "1");
  EXPECT_EQ(Key("FAT", "DefaultSmart"), "1");

  // The same with OK: the page is left by OK, so its values are taken.
  const auto Lines = WithRobot(
      {"wait " + Sheet, "page 1", "checked 500", "press 600", "press 300", "sleep 300", "press 1", "gone"},
      [] { ShowSettings(nullptr); });
  EXPECT_TRUE(Has(Lines, "checked 500 0")) << "the sheet opens with the stored values";
  EXPECT_EQ(Key("FAT", "DefaultFolderMatch"), "0");
  EXPECT_EQ(Key("FAT", "DefaultSmart"), "0");
}

TEST_F(AboutTest, ExistingFatEnginesTakeTheNewDefaultsAtOnce) {
  if (GetEnvironmentVariableA("QUENRITH_REAL_DRIVES", nullptr, 0) == 0) GTEST_SKIP() << "needs the fixture drive Q:";
  EnumerateDrives();
  // The reference is given back at once: the engine stays in the table.
  auto* Fat = dynamic_cast<TFAT*>(TEngineRef('Q').Get());
  ASSERT_NE(Fat, nullptr);
  ASSERT_TRUE(Fat->Options.TypeMatch && Fat->Options.FolderMatch && Fat->Options.Smart);
  WithRobot({"wait " + Sheet, "page 1", "press 300", "press 500", "press 600", "sleep 300", "press 1", "gone"},
            [] { ShowSettings(nullptr); });
  ASSERT_EQ(DriveEntry('Q')->Engine.get(), Fat);
  EXPECT_FALSE(Fat->Options.Smart);
  EXPECT_FALSE(Fat->Options.TypeMatch);
  EXPECT_FALSE(Fat->Options.FolderMatch);
  FreeEngines();
}

TEST_F(AboutTest, ScreenshotsOfBothSettingsPages) {
  if (ScreenshotFolder().empty()) GTEST_SKIP() << "QUENRITH_SHOTS is not set";
  for (const bool German : {false, true}) {
    if (German) UseGerman();
    const std::string Suffix = German ? "_de.bmp" : ".bmp";
    WithRobot({"wait " + Sheet, Shot("settings_language" + Suffix), "page 1", Shot("settings_fat_options" + Suffix),
               "press 2", "gone"},
              [] { ShowSettings(nullptr); });
  }
}

TEST_F(AboutTest, TheLanguageListShowsItsDllColumnInBothLanguages) {
  // What a list view adds to a text's width, beside it, in a column.
  const int ColumnPadding = 12;
  for (const bool German : {false, true}) {
    if (German) UseGerman();
    const char* In = German ? "German" : "English";
    int Rows = 0;
    // OK takes the row that shows the language in force: nothing to announce.
    EXPECT_TRUE(WithSheet(Sheet, [&](const TSheet& s) {
      HWND List = s.Item(IDC_LANGUAGE_LIST);
      RECT Client = {};
      GetClientRect(List, &Client);
      Rows = List != nullptr ? static_cast<int>(SendMessageA(List, LVM_GETITEMCOUNT, 0, 0)) : 0;
      for (int Row = 0; Row < Rows; ++Row) {
        char Name[MAX_PATH] = {};
        LVITEMA Item = {};
        Item.iSubItem = 2;
        Item.pszText = Name;
        Item.cchTextMax = sizeof(Name);
        SendMessageA(List, LVM_GETITEMTEXTA, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Item));
        RECT Cell = {};
        Cell.top = 2;
        Cell.left = LVIR_BOUNDS;
        EXPECT_TRUE(SendMessageA(List, LVM_GETSUBITEMRECT, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Cell)));
        const int Width = static_cast<int>(SendMessageA(List, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(Name)));
        EXPECT_GE(Cell.left, Client.left) << In << " row " << Row;
        EXPECT_LE(Cell.left + Width + ColumnPadding, Client.right)
            << In << ": \"" << Name << "\" of row " << Row << " is out of view";
      }
      s.Shot(std::string("settings_language_dll") + (German ? "_de" : "") + ".bmp");
    }, [] { ShowSettings(nullptr); }, PSBTN_OK)) << In;
    EXPECT_EQ(Rows, 2) << In << ": the built-in texts and the German module";
  }
}

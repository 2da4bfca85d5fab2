// The recovery destination dialog, the same-volume check behind its refusal, and the questions a
// recovery asks about its targets, in real windows (under Xvfb) answered by the dialog robot.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "../../tools/wfxhost/dialog_robot.h"
#include "host/plugin_state.h"
#include "host/same_volume.h"
#include "host/target_path.h"
#include "host/win32_engine_host.h"
#include "settings/ini_file.h"
#include "settings/language.h"
#include "settings/text_ids.h"
#include "test_engine.h"
#include "test_support.h"
#include "ui/save_dialog.h"
#include "ui/wait_dialog.h"
#include "settings/wide_text.h"
#include "ui/control_ids.h"

namespace {

const std::string Caption = "Quenrith Data Recovery";

// The robot line that begins with Prefix (after "robot: "); the Nth such line with Nth > 0.
std::string LineOf(const std::vector<std::string>& Lines, const std::string& Prefix, int Nth = 0) {
  for (const std::string& Line : Lines)
    if (Line.compare(0, 7 + Prefix.size(), "robot: " + Prefix) == 0 && Nth-- == 0) return Line.substr(7);
  return "";
}

std::string Quoted(const std::string& Text) {
  std::string Q = "\"" + Text + "\"";
  return Q;
}

std::string Shot(const std::string& Name) {
  const std::string Folder = ScreenshotFolder();
  return Folder.empty() ? "sleep 0" : "shot " + Folder + Name;
}

// A drive letter that names nothing here.
char FreeLetter() {
  const DWORD Used = GetLogicalDrives();
  for (char c = 'K'; c <= 'Y'; ++c)
    if (!(Used & (1u << (c - 'A')))) return c;
  return 0;
}

// QUENRITH_SAME_DEVICE names two letters that Wine maps to one fixture image (e.g. "QV").
std::string SameDeviceLetters() {
  char Value[8] = {};
  return GetEnvironmentVariableA("QUENRITH_SAME_DEVICE", Value, sizeof(Value)) == 2 ? Value : "";
}

// A second letter for a folder, as SUBST makes it; removed on destruction.
class TSubstDrive {
 public:
  explicit TSubstDrive(const std::string& Folder) : Letter(FreeLetter()) {
    std::string Target = Folder;
    if (Target.size() > 3 && Target.back() == '\\') Target.pop_back();
    Ok = Letter != 0 && DefineDosDeviceA(0, Drive().c_str(), Target.c_str());
  }
  ~TSubstDrive() {
    if (Ok) DefineDosDeviceA(DDD_REMOVE_DEFINITION, Drive().c_str(), nullptr);
  }
  std::string Drive() const { return std::string(1, Letter) + ":"; }
  char Letter;
  bool Ok = false;
};

class DestinationTest : public testing::Test {
 protected:
  TTempFolder Temp;
  std::unique_ptr<TIniFile> Saved;
  void SetUp() override {
    Saved = std::move(IniFile);
    IniFile = std::make_unique<TIniFile>(Temp.File("Quenrith.ini"));
  }
  void TearDown() override {
    FreeWaitDialog();
    IniFile = std::move(Saved);
    FlushInput();
  }
  std::string Ini() const { return Temp.File("Quenrith.ini"); }
  void WriteRecoveryPath(const std::string& Path) { WritePrivateProfileStringA("Main", "Recovery Path", Path.c_str(), Ini().c_str()); }
  std::string Key(const char* Section, const char* Name) {
    char Text[MAX_PATH] = {};
    GetPrivateProfileStringA(Section, Name, "(none)", Text, sizeof(Text), Ini().c_str());
    return Text;
  }
  std::string RecoveryPathInIni() { return Key("Main", "Recovery Path"); }
  // The destination dialog's FAT options as the INI file holds them.
  std::string StoredChoice() { return Key("FAT", "SmartRecovery") + " " + Key("FAT", "Variants"); }
  std::vector<std::string> RecentPaths() { return IniFile->ReadLines("Recovery paths"); }
  void WriteRecentPaths(const std::vector<std::string>& Lines) { IniFile->WriteLines("Recovery paths", Lines); }
  // The options a FAT engine hands the dialog.
  TFatOptions Options;
  // The destination dialog answered by Script; its result.
  bool Choose(TFileSystem& Engine, std::vector<std::string> Script, std::string& Folder,
              std::vector<std::string>* Lines = nullptr) {
    bool Result = false;
    TFatOptions* Fat = Engine.FileSystemName == "FAT" ? &Options : nullptr;
    auto Out = WithRobot(std::move(Script), [&] { Result = ChooseDestination(Engine, Folder, Fat); });
    if (Lines != nullptr) *Lines = Out;
    return Result;
  }
};

}  // namespace

TEST_F(DestinationTest, SaveAcceptsAFolderToBeCreatedAndShowsTheProgressDialog) {
  struct Case {
    const char* Kind;
    bool HasOptions;
  } Cases[] = {{"FAT", true}, {"NTFS", false}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Kind);
    TTestEngine Engine(FreeLetter(), c.Kind);
    WriteRecoveryPath("C:\\before");
    const std::string Target = Temp.File("out\\deeper");
    std::string Folder = "unchanged";
    std::vector<std::string> Lines;
    ASSERT_TRUE(Choose(Engine,
                       {"wait " + Caption, "texts", Shot(std::string("destination-") + c.Kind + ".bmp"),
                        "settext 100 " + Target, "press 2101", "gone"},
                       Folder, &Lines));
    EXPECT_EQ(LineOf(Lines, "control 100 "), "control 100 ComboBox visible \"C:\\before\"") << "the last path is offered";
    EXPECT_EQ(!LineOf(Lines, "control 400 ").empty(), c.HasOptions);
    EXPECT_EQ(!LineOf(Lines, "control 500 ").empty(), c.HasOptions);
    EXPECT_EQ(Folder, Target + "\\");
    EXPECT_EQ(Engine.RecoveryPath, Target);
    EXPECT_EQ(RecoveryPathInIni(), "C:\\before") << "remembered only once a file has been written there";
    EXPECT_TRUE(RecentPaths().empty());
    EXPECT_EQ(StoredChoice(), c.HasOptions ? "1 0" : "(none) (none)") << "the options are stored from the accepted Save";

    ASSERT_NE(WaitDialog, nullptr);
    EXPECT_EQ(WaitDialog->Engine, &Engine);
    EXPECT_TRUE(IsWindowVisible(WaitDialog->Handle));
    char Text[260] = {};
    GetWindowTextA(WaitDialog->Line1, Text, sizeof(Text));
    EXPECT_EQ(std::string(Text), LoadText(TXT_RECOVERING));
    EXPECT_TRUE(IsWindowVisible(WaitDialog->ProgressBar));
    EXPECT_TRUE(IsWindowVisible(WaitDialog->PercentText));
    EXPECT_FALSE(IsWindowVisible(WaitDialog->StatusLine));
    FreeWaitDialog();
    DeleteFileA(Ini().c_str());
  }
}

TEST_F(DestinationTest, CancelEscapeAndTheCloseBoxChooseNothing) {
  const std::vector<std::vector<std::string>> Scripts = {
      {"wait " + Caption, "settext 100 C:\\elsewhere", "press 2100", "gone"},
      {"wait " + Caption, "settext 100 C:\\elsewhere", "key escape", "gone"},
      {"wait " + Caption, "settext 100 C:\\elsewhere", "close", "gone"},
  };
  for (const auto& Script : Scripts) {
    SCOPED_TRACE(Script[2]);
    TTestEngine Engine(FreeLetter());
    WriteRecoveryPath("C:\\before");
    std::string Folder = "unchanged";
    EXPECT_FALSE(Choose(Engine, Script, Folder));
    EXPECT_EQ(Folder, "unchanged");
    EXPECT_EQ(Engine.RecoveryPath, "C:\\before") << "filled from the INI file before the dialog";
    EXPECT_EQ(RecoveryPathInIni(), "C:\\before");
    EXPECT_TRUE(RecentPaths().empty());
    EXPECT_EQ(StoredChoice(), "(none) (none)");
    EXPECT_EQ(WaitDialog, nullptr) << "no progress dialog without a destination";
    FlushInput();
  }
}

TEST_F(DestinationTest, APathThatIsNotAUsableFolderIsRefusedWith506) {
  const std::string Missing = std::string(1, FreeLetter()) + ":\\recovered";
  for (const std::string& Path : {std::string(), std::string("C:"), std::string("C:recovered"),
                                  std::string("recovered\\files"), std::string("\\recovered"), Missing}) {
    SCOPED_TRACE("path \"" + Path + "\"");
    TTestEngine Engine(FreeLetter());
    std::string Folder;
    std::vector<std::string> Lines;
    EXPECT_FALSE(Choose(Engine,
                        {"wait " + Caption, "settext 100 " + Path, "press 2101", "wait Warning", "texts", "press 100",
                         "gone", "wait " + Caption, "press 2100", "gone"},
                        Folder, &Lines));
    EXPECT_EQ(LineOf(Lines, "control 10 "), "control 10 Static visible " + Quoted(LoadText(TXT_DESTINATION_NOT_READY)));
    EXPECT_TRUE(RecentPaths().empty());
    EXPECT_EQ(RecoveryPathInIni(), "(none)");
    EXPECT_EQ(StoredChoice(), "(none) (none)") << "a refused Save stores no options";
  }
}

TEST_F(DestinationTest, APathOnTheSourceVolumeIsRefusedWith412EvenUnderAnotherLetter) {
  std::vector<std::pair<char, std::string>> Cases = {{'C', "c:\\recovered"}};
  // Wine cannot open files through a SUBST drive, so the second name comes from two letters for
  // one device when the run maps them.
  const std::string Pair = SameDeviceLetters();
  if (!Pair.empty()) Cases.push_back({Pair[0], std::string(1, Pair[1]) + ":\\recovered"});
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.second);
    TTestEngine Engine(c.first);
    std::string Folder;
    std::vector<std::string> Lines;
    EXPECT_FALSE(Choose(Engine,
                        {"wait " + Caption, "settext 100 " + c.second, "press 2101", "wait " + std::string(ProductCaption),
                         "texts", "press 100", "gone", "wait " + Caption, "press 2100", "gone"},
                        Folder, &Lines));
    EXPECT_EQ(LineOf(Lines, "control 10 "), "control 10 Static visible " + Quoted(LoadText(TXT_SAME_DISK)));
    EXPECT_TRUE(RecentPaths().empty());
  }
}

TEST_F(DestinationTest, TheFatOptionsOpenWithTheLastChoiceAndSaveStoresTheNewOne) {
  struct Case {
    const char* Stored;  // SmartRecovery and Variants before, empty for none
    std::vector<std::string> Presses;
    const char* Shown;  // checked 300, 400, 500 at the opening
    const char* Expected;
  } Cases[] = {
      {"", {}, "0 1 0", "1 0"},
      {"0 1", {}, "1 0 1", "0 1"},
      {"", {"press 300", "press 500"}, "0 1 0", "0 1"},
      {"0 1", {"press 400", "press 500"}, "1 0 1", "1 0"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::string("stored \"") + c.Stored + "\", " + std::to_string(c.Presses.size()) + " presses");
    DeleteFileA(Ini().c_str());
    const std::string Stored = c.Stored;
    if (!Stored.empty()) {
      WritePrivateProfileStringA("FAT", "SmartRecovery", Stored.substr(0, 1).c_str(), Ini().c_str());
      WritePrivateProfileStringA("FAT", "Variants", Stored.substr(2, 1).c_str(), Ini().c_str());
    }
    Options = TFatOptions{};
    Options.TypeMatch = Options.FolderMatch = false;
    TTestEngine Engine(FreeLetter());
    std::vector<std::string> Script = {"wait " + Caption, "checked 300", "checked 400", "checked 500"};
    Script.insert(Script.end(), c.Presses.begin(), c.Presses.end());
    Script.insert(Script.end(), {"sleep 300", "settext 100 " + Temp.File("out"), "press 2101", "gone"});
    std::string Folder;
    std::vector<std::string> Lines;
    ASSERT_TRUE(Choose(Engine, Script, Folder, &Lines));
    const std::string Shown =
        LineOf(Lines, "checked 300 ").substr(12) + " " + LineOf(Lines, "checked 400 ").substr(12) + " " +
        LineOf(Lines, "checked 500 ").substr(12);
    EXPECT_EQ(Shown, c.Shown);
    EXPECT_EQ(StoredChoice(), c.Expected);
    EXPECT_EQ(std::string(Options.Smart ? "1" : "0") + " " + (Options.Variants ? "1" : "0"), c.Expected)
        << "the engine recovers with the choice";
    EXPECT_FALSE(Options.TypeMatch || Options.FolderMatch) << "the dialog does not show these";
    FreeWaitDialog();
  }
}

// Refused, the destination leaves the stored choice as it was, whatever the controls show; the
// options the engine holds are those the dialog opened with.
TEST_F(DestinationTest, ARefusedDestinationStoresNoOptions) {
  const char Free = FreeLetter();
  struct Case {
    const char* What;
    char Source;
    std::string Path;
    std::string Notice;
    std::string Accepted;  // then taken
  } Cases[] = {
      {"too long", Free, "C:\\" + std::string(MaxTargetPath, 'x'), LoadText(TXT_WARNING), Temp.File("out")},
      {"not ready", Free, std::string(1, Free) + ":\\recovered", LoadText(TXT_WARNING), Temp.File("out")},
      // Under Wine Z: is the Unix root, another volume than C:.
      {"same disk", 'C', "c:\\recovered", ProductCaption, "Z:\\tmp\\recovered"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.What);
    DeleteFileA(Ini().c_str());
    WritePrivateProfileStringA("FAT", "SmartRecovery", "1", Ini().c_str());
    WritePrivateProfileStringA("FAT", "Variants", "0", Ini().c_str());
    Options = TFatOptions{};
    Options.Smart = false;
    Options.Variants = true;
    TTestEngine Engine(c.Source);
    std::string Folder;
    std::vector<std::string> Lines;
    EXPECT_FALSE(Choose(Engine,
                        {"wait " + Caption, "press 300", "press 500", "sleep 300", "settext 100 " + c.Path, "press 2101",
                         "wait " + c.Notice, "press 100", "gone", "wait " + Caption, "checked 400", "checked 500",
                         "press 2100", "gone"},
                        Folder, &Lines));
    EXPECT_EQ(LineOf(Lines, "checked 400 "), "checked 400 0") << "the controls keep the change";
    EXPECT_EQ(LineOf(Lines, "checked 500 "), "checked 500 1");
    EXPECT_EQ(StoredChoice(), "1 0");
    EXPECT_TRUE(Options.Smart);
    EXPECT_FALSE(Options.Variants);

    // Accepted after the refusal, the same change is stored.
    Options = TFatOptions{};
    EXPECT_TRUE(Choose(Engine,
                       {"wait " + Caption, "press 300", "press 500", "sleep 300", "settext 100 " + c.Path, "press 2101",
                        "wait " + c.Notice, "press 100", "gone", "wait " + Caption, "settext 100 " + c.Accepted,
                        "press 2101", "gone"},
                       Folder));
    EXPECT_EQ(StoredChoice(), "0 1");
    EXPECT_FALSE(Options.Smart);
    EXPECT_TRUE(Options.Variants);
    FreeWaitDialog();
    FlushInput();
  }
}

// While the folder picker or the same-disk notice is open, the destination dialog that opened
// them is their owner and takes no input: no Cancel behind the picker, no second notice.
TEST_F(DestinationTest, ThePickerAndTheSameDiskNoticeBelongToTheDialogAndDisableIt) {
  TTestEngine Engine('C');
  std::string Folder;
  std::vector<std::string> Lines;
  EXPECT_FALSE(Choose(Engine,
                      {"wait " + Caption, "settext 100 C:\\", "press 200", "sleep 1000", "wait", "owner",
                       Shot("destination-picker.bmp"), "close", "gone", "wait " + Caption, "settext 100 c:\\recovered",
                       "press 2101", "wait " + std::string(ProductCaption), "owner", "press 100", "gone",
                       "wait " + Caption, "press 2100", "gone"},
                      Folder, &Lines));
  EXPECT_EQ(LineOf(Lines, "owner"), "owner \"" + Caption + "\" disabled") << "the folder picker";
  EXPECT_EQ(LineOf(Lines, "owner", 1), "owner \"" + Caption + "\" disabled") << "the same-disk notice";
  EXPECT_NE(LineOf(Lines, "dialog ", 1), "dialog \"" + Caption + "\"") << "the picker was found, not the dialog";
}

TEST_F(DestinationTest, TheRecentListKeepsTenNewestFirstWithoutCaseTwins) {
  std::vector<std::string> Old;
  for (int i = 1; i <= 10; ++i) Old.push_back("C:\\old" + std::to_string(i));
  const std::string New = Temp.File("new");
  struct Case {
    std::string Accept;
    std::vector<std::string> Expected;
  } Cases[] = {
      {New, {New, Old[0], Old[1], Old[2], Old[3], Old[4], Old[5], Old[6], Old[7], Old[8]}},
      {"c:\\OLD5", {"c:\\OLD5", Old[0], Old[1], Old[2], Old[3], Old[5], Old[6], Old[7], Old[8], Old[9]}},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Accept);
    WriteRecentPaths(Old);
    TTestEngine Engine(FreeLetter());
    std::string Folder;
    EXPECT_TRUE(Choose(Engine, {"wait " + Caption, "settext 100 " + c.Accept, "press 2101", "gone"}, Folder));
    EXPECT_EQ(RecentPaths(), Old) << "not before the recovery has written there";
    // What the recovery tells the host after its first file.
    Win32EngineHost().DestinationUsed(Engine);
    EXPECT_EQ(RecentPaths(), c.Expected);
    EXPECT_EQ(RecoveryPathInIni(), c.Accept);
    FreeWaitDialog();
  }
}

TEST(SameVolume, LettersSubstDrivesAndOtherVolumes) {
  TTempFolder Temp;
  TSubstDrive Subst(Temp.Path());
  ASSERT_TRUE(Subst.Ok);
  const char Free = FreeLetter();
  struct Case {
    char Source;
    std::string Target;
    bool Same;
  } Cases[] = {
      {'C', "C:\\recovered", true},
      {'c', "C:\\no\\such\\folder", true},
      {'C', Subst.Drive() + "\\recovered\\deeper", true},
      {'C', Subst.Drive(), true},
      {Subst.Letter, "C:\\recovered", true},
      {Free, "C:\\recovered", false},
      {'C', std::string(1, Free) + ":\\recovered", false},
      {'C', "Z:\\tmp", false},  // under Wine the Unix root: another volume than drive_c
  };
  for (const Case& c : Cases)
    EXPECT_EQ(SameVolume(c.Source, c.Target), c.Same) << c.Source << " against " << c.Target;
  EXPECT_EQ(ResolveSubstitutedDrive(Subst.Drive() + "\\a\\b"), Temp.Path() + "a\\b");
  EXPECT_EQ(ResolveSubstitutedDrive("C:\\a"), "C:\\a");
}

TEST(SameVolume, TwoLettersForOneDeviceAreOneVolume) {
  const std::string Value = SameDeviceLetters();
  if (Value.empty()) GTEST_SKIP() << "QUENRITH_SAME_DEVICE is not set";
  EXPECT_TRUE(SameVolume(Value[0], std::string(1, Value[1]) + ":\\recovered"));
  EXPECT_TRUE(SameVolume(Value[1], std::string(1, Value[0]) + ":\\"));
  EXPECT_FALSE(SameVolume(Value[0], "C:\\recovered"));
}

class OverwriteTest : public testing::Test {
 protected:
  TTempFolder Temp;
  TTestEngine Engine{'Q'};
  void SetUp() override {
    WriteWholeFile(Temp.File("a.txt"), "first");
    WriteWholeFile(Temp.File("b.txt"), "second");
    // Asked while the progress dialog is up, as during a recovery.
    TWaitDialog& Wait = CreateWaitDialog(&Engine);
    Wait.Show();
  }
  void TearDown() override {
    FreeWaitDialog();
    FlushInput();
  }
  std::string Question(const std::string& Name) {
    std::string Text = LoadText(TXT_ALREADY_EXISTS);
    Text.replace(Text.find("%s"), 2, Temp.File(Name));
    return "control 10 Static visible " + Quoted(Text);
  }
};

TEST_F(OverwriteTest, OkSkipEscapeAndRenameAnswerTheQuestion) {
  const std::string Ask = "wait " + LoadText(TXT_PLEASE_CONFIRM);
  struct Case {
    const char* What;
    std::vector<std::string> Script;
    bool Write;
    const char* Name;
  } Cases[] = {
      {"OK", {Ask, "texts", "press 100", "gone"}, true, "a.txt"},
      {"Skip", {Ask, "press 200", "gone"}, false, "a.txt"},
      {"Escape", {Ask, "key escape-down", "gone", "key escape-up"}, false, "a.txt"},
      {"Rename, then Cancel", {Ask, "press 300", "gone", "wait Rename file", "press 200", "gone"}, false, "a.txt"},
      {"Rename twice",
       {Ask, "press 300", "gone", "wait Rename file", "texts", "settext 300 b.txt", "press 100", "gone", Ask, "texts",
        "press 300", "gone", "wait Rename file", "settext 300 new.txt", "press 100", "gone"},
       true, "new.txt"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.What);
    std::string Name = "a.txt";
    bool Result = !c.Write;
    const auto Lines = WithRobot(c.Script, [&] { Result = Win32EngineHost().ConfirmTarget(Engine, Temp.Path(), Name); });
    EXPECT_EQ(Result, c.Write);
    EXPECT_EQ(Name, c.Name);
    EXPECT_EQ(ReadWholeFile(Temp.File("a.txt")), "first");
    if (std::string(c.What) == "OK") {
      EXPECT_EQ(LineOf(Lines, "control 10 "), Question("a.txt"));
      EXPECT_EQ(LineOf(Lines, "control 100 "), "control 100 Button visible \"&OK\"");
      EXPECT_EQ(LineOf(Lines, "control 200 "), "control 200 Button visible " + Quoted(LoadText(TXT_SKIP)));
      EXPECT_EQ(LineOf(Lines, "control 300 "), "control 300 Button visible " + Quoted(LoadText(TXT_RENAME)));
    }
    if (std::string(c.What) == "Rename twice") {
      EXPECT_EQ(LineOf(Lines, "control 300 Edit"), "control 300 Edit visible \"a.txt\"") << "the rename starts from the name";
      EXPECT_EQ(LineOf(Lines, "control 10 ", 0), Question("b.txt")) << "the new name exists too: asked again";
    }
    FlushInput();
  }
}

TEST_F(OverwriteTest, UnicodeNamesAreAskedAboutAndRenamedExactly) {
  const std::string Japanese = "\xE5\x86\x99\xE7\x9C\x9F_2024.jpg";
  const std::string Cyrillic = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.docx";
  for (const std::string& Name : {Japanese, Cyrillic}) {
    HANDLE File = CreateFileW(Utf8ToWide(Temp.File(Name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE) << Name;
    CloseHandle(File);
  }
  auto Question = [&](const std::string& Name) { return FormatText(TXT_ALREADY_EXISTS, {Temp.File(Name)}); };
  const std::string Confirm = LoadText(TXT_PLEASE_CONFIRM);
  std::string Asked[2], Offered;
  std::string Name = Japanese;
  bool Result = false;
  // The Japanese name is renamed to the Cyrillic one, which exists too and is overwritten.
  EXPECT_TRUE(WithDialog(Confirm, [&](HWND Ask) {
    Asked[0] = WindowText(GetDlgItem(Ask, IDC_MSG_TEXT));
    ExpectGlyphsDrawn(GetDlgItem(Ask, IDC_MSG_TEXT), {"\xE5\x86\x99", "\xE7\x9C\x9F", "_"}, "the question");
    SaveShot(Confirm, "overwrite-ja.bmp");
    ClickButton(Ask, IDC_MSG_BUTTON3);
    HWND Rename = FindDialog("Rename file", 5000);
    ASSERT_NE(Rename, nullptr);
    HWND Edit = GetDlgItem(Rename, IDC_RENAME_EDIT);
    Offered = WindowText(Edit);
    SetWindowTextW(Edit, Utf8ToWide(Cyrillic).c_str());
    SaveShot("Rename file", "rename-ru.bmp");
    ClickButton(Rename, IDC_RENAME_OK);
    for (int i = 0; i < 250 && IsWindow(Rename); ++i) Sleep(20);
    HWND Again = FindDialog(Confirm, 5000);
    ASSERT_NE(Again, nullptr);
    Asked[1] = WindowText(GetDlgItem(Again, IDC_MSG_TEXT));
    ExpectGlyphsDrawn(GetDlgItem(Again, IDC_MSG_TEXT), {"\xD0\x9E", "\xD1\x87", "\xD1\x91"}, "the second question");
    SaveShot(Confirm, "overwrite-ru.bmp");
    ClickButton(Again, IDC_MSG_BUTTON1);
    for (int i = 0; i < 250 && IsWindow(Again); ++i) Sleep(20);
  }, [&] { Result = Win32EngineHost().ConfirmTarget(Engine, Temp.Path(), Name); }));
  EXPECT_EQ(Asked[0], Question(Japanese));
  EXPECT_EQ(Offered, Japanese) << "the rename starts from the exact name";
  EXPECT_EQ(Asked[1], Question(Cyrillic));
  EXPECT_TRUE(Result) << "OK overwrites";
  EXPECT_EQ(Name, Cyrillic);
  for (const std::string& Each : {Japanese, Cyrillic}) DeleteFileW(Utf8ToWide(Temp.File(Each)).c_str());
  FlushInput();
}

TEST_F(OverwriteTest, AFreeNameOrAFolderOfThatNameIsNotAskedAbout) {
  // Hidden, so that "nodialog" finds nothing to ask this blocked thread about.
  WaitDialog->Hide();
  CreateDirectoryA(Temp.File("sub").c_str(), nullptr);
  for (const char* Free : {"c.txt", "sub"}) {
    std::string Name = Free;
    bool Result = false;
    WithRobot({"nodialog 300"}, [&] { Result = Win32EngineHost().ConfirmTarget(Engine, Temp.Path(), Name); });
    EXPECT_TRUE(Result) << Free;
    EXPECT_EQ(Name, Free);
  }
  RemoveDirectoryA(Temp.File("sub").c_str());
}

TEST_F(OverwriteTest, ATargetThatCannotBeCreatedIsReported) {
  const auto Lines = WithRobot({"wait " + LoadText(TXT_WARNING), "texts", "press 100", "gone"},
                               [&] { Win32EngineHost().CannotCreate("C:\\no\\such\\file.txt"); });
  EXPECT_EQ(LineOf(Lines, "control 10 "),
            "control 10 Static visible " + Quoted(LoadText(TXT_CANNOT_CREATE) + "C:\\no\\such\\file.txt"));
}

TEST(DestinationTemplates, TheGermanModuleCarriesThemToo) {
  HMODULE German = LoadLibraryExA((ProgramFolder() + "Languages\\Deutsch.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(German, nullptr);
  for (const char* Name : {"FATSAVEDLG", "NTFSSAVEDLG", "EXFATSAVEDLG", "EXFATDISK", "EXFATPROPDLGA", "EXFATPROPDLGB", "CARVEDPROPDLGA", "CARVEDPROPDLGB", "WAITDLG"}) {
    EXPECT_NE(FindResourceA(LibraryModule, Name, MAKEINTRESOURCEA(5)), nullptr) << Name;
    EXPECT_NE(FindResourceA(German, Name, MAKEINTRESOURCEA(5)), nullptr) << Name;
  }
  FreeLibrary(German);
}

// Help through HTML Help: which file and which command the plugin hands to hhctrl for the About
// box's Help and for a control's context help, in English and with the German module active, and
// the system's own hhctrl found and called.
#include <gtest/gtest.h>
#include <windows.h>

#include <htmlhelp.h>

#include <string>
#include <vector>

#include "settings/html_help.h"
#include "settings/language.h"
#include "test_support.h"
#include "ui/about_dialog.h"
#include "ui/control_ids.h"
#include "ui/rename_dialog.h"

namespace {

struct TCall {
  HWND Caller;
  std::string File;
  UINT Command;
  DWORD PopupId;  // HH_POPUP::idString of a text pop-up
};
std::vector<TCall> Calls;

HWND WINAPI RecordHtmlHelp(HWND Caller, LPCSTR File, UINT Command, DWORD_PTR Data) {
  TCall Call{Caller, File != nullptr ? File : "", Command, 0};
  if (Command == HH_DISPLAY_TEXT_POPUP && Data != 0) Call.PopupId = reinterpret_cast<const HH_POPUP*>(Data)->idString;
  Calls.push_back(Call);
  return nullptr;
}

// The files a help case lays out beside the plugin, and which one help must take.
struct THelpCase {
  const char* Language;
  std::vector<const char*> Files;  // under the plugin folder
  const char* Expected;            // the .chm handed over, nullptr: no HTML Help call
};

const THelpCase Cases[] = {
    {"", {"Quenrith.chm", "Quenrith.hlp"}, "Quenrith.chm"},
    {"", {"Quenrith.chm"}, "Quenrith.chm"},
    {"", {}, nullptr},
    {"", {"Languages\\Deutsch.chm"}, nullptr},
    {"Deutsch.dll", {"Quenrith.chm", "Languages\\Deutsch.chm", "Languages\\Deutsch.hlp"}, "Languages\\Deutsch.chm"},
    {"Deutsch.dll", {"Quenrith.chm"}, "Quenrith.chm"},
    {"Deutsch.dll", {}, nullptr},
};

std::string Describe(const THelpCase& c) {
  std::string Text = std::string("language '") + c.Language + "', files:";
  for (const char* f : c.Files) Text += std::string(" ") + f;
  return Text;
}

class HtmlHelpTest : public testing::Test {
 protected:
  TTempFolder Temp;
  std::string SavedLanguages, SavedHelp;
  THtmlHelpFunction Previous = nullptr;

  void SetUp() override {
    SavedLanguages = LanguagesFolder;
    SavedHelp = HelpFile;
    Previous = SetHtmlHelpFunction(RecordHtmlHelp);
    Calls.clear();
  }
  void TearDown() override {
    SetHtmlHelpFunction(Previous);
    ReleaseResourceModule();
    LanguageModule = LibraryModule;
    Language.clear();
    LanguagesFolder = SavedLanguages;
    HelpFile = SavedHelp;
    FlushInput();
  }
  // A plugin folder of its own with the case's files, and the help file start-up would choose.
  std::string Lay(const THelpCase& c, const TTempFolder& Folder) {
    CreateDirectoryA(Folder.File("Languages").c_str(), nullptr);
    EXPECT_TRUE(CopyInto(ProgramFolder() + "Languages\\Deutsch.dll", Folder.File("Languages\\Deutsch.dll")));
    for (const char* f : c.Files) WriteWholeFile(Folder.File(f), "help");
    LanguagesFolder = Folder.File("Languages\\");
    Language = c.Language;
    ActivateLanguage();
    EXPECT_EQ(LanguageModule != LibraryModule, *c.Language != 0) << Describe(c);
    HelpFile = HelpFileFor(Folder.File("Quenrith.wfx"));
    ChooseLanguageHelpFile();
    return c.Expected != nullptr ? Folder.File(c.Expected) : std::string();
  }
};

}  // namespace

// Each case, without windows: the contents and a pop-up text, each from the file the rules choose.
TEST_F(HtmlHelpTest, TheHelpFileRulesChooseTheChmBeforeTheHlp) {
  for (const THelpCase& c : Cases) {
    TTempFolder Folder;
    const std::string Expected = Lay(c, Folder);
    Calls.clear();
    HWND Owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
    ShowHelpContents(Owner);
    HELPINFO Info = {};
    Info.cbSize = sizeof Info;
    Info.iContextType = HELPINFO_WINDOW;
    Info.hItemHandle = Owner;
    Info.dwContextId = HID_SAVE_VARIANTS;
    ShowContextHelp(&Info);
    if (Expected.empty()) {
      EXPECT_TRUE(Calls.empty()) << Describe(c) << ": " << (Calls.empty() ? "" : Calls[0].File);
      continue;
    }
    ASSERT_EQ(Calls.size(), 2u) << Describe(c);
    EXPECT_EQ(Calls[0].File, Expected) << Describe(c);
    EXPECT_EQ(Calls[0].Command, static_cast<UINT>(HH_DISPLAY_TOC)) << Describe(c);
    EXPECT_EQ(Calls[1].File, Expected + "::/popups.txt") << Describe(c);
    EXPECT_EQ(Calls[1].Command, static_cast<UINT>(HH_DISPLAY_TEXT_POPUP)) << Describe(c);
    EXPECT_EQ(Calls[1].PopupId, static_cast<DWORD>(HID_SAVE_VARIANTS)) << Describe(c);
  }
}

// The real dialogs, in English and with the German module and its manual.
const THelpCase* const DialogCases[] = {&Cases[0], &Cases[4]};

TEST_F(HtmlHelpTest, TheAboutBoxsHelpOpensTheContentsOfTheChosenChm) {
  for (const THelpCase* Case : DialogCases) {
    const THelpCase& c = *Case;
    TTempFolder Folder;
    const std::string Expected = Lay(c, Folder);
    Calls.clear();
    HWND About = nullptr;
    const std::string Caption = *c.Language != 0 ? "Info" : "About";
    ASSERT_TRUE(WithDialog(
        Caption,
        [&](HWND Dialog) {
          About = Dialog;
          // Sent, so the click is handled before the box is closed.
          SendMessageW(Dialog, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_HELP, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(Dialog, IDC_ABOUT_HELP)));
        },
        [&] { RunAboutBox(nullptr); }))
        << Describe(c);
    ASSERT_EQ(Calls.size(), 1u) << Describe(c);
    EXPECT_EQ(Calls[0].File, Expected) << Describe(c);
    EXPECT_EQ(Calls[0].Command, static_cast<UINT>(HH_DISPLAY_TOC)) << Describe(c);
    EXPECT_EQ(Calls[0].Caller, About) << Describe(c);
  }
}

TEST_F(HtmlHelpTest, ContextHelpOnAControlShowsItsPopupTextFromTheChosenChm) {
  for (const THelpCase* Case : DialogCases) {
    const THelpCase& c = *Case;
    TTempFolder Folder;
    const std::string Expected = Lay(c, Folder);
    Calls.clear();
    HWND Edit = nullptr;
    TRenameDialog Dialog;
    Dialog.FileName = "Photo.jpg";
    const std::string Caption = *c.Language != 0 ? "Datei umbenennen" : "Rename file";
    ASSERT_TRUE(WithDialog(
        Caption,
        [&](HWND Window) {
          // What F1 on the edit control sends its dialog: the control and its template's help id
          // (Windows gives each control its DIALOGEX help id; Wine leaves them 0, so the test
          // names it, and tests/wine/help_test.sh reads the ids from the built templates).
          Edit = GetDlgItem(Window, IDC_RENAME_EDIT);
          HELPINFO Info = {};
          Info.cbSize = sizeof Info;
          Info.iContextType = HELPINFO_WINDOW;
          Info.iCtrlId = IDC_RENAME_EDIT;
          Info.hItemHandle = Edit;
          Info.dwContextId = HID_RENAME_NAME;
          GetCursorPos(&Info.MousePos);
          SendMessageW(Window, WM_HELP, 0, reinterpret_cast<LPARAM>(&Info));
          ClickButton(Window, IDC_RENAME_CANCEL);
        },
        [&] { Dialog.Execute(LanguageModule, nullptr, false, "RENAMEDLG"); }))
        << Describe(c);
    ASSERT_EQ(Calls.size(), 1u) << Describe(c);
    EXPECT_EQ(Calls[0].File, Expected + "::/popups.txt") << Describe(c);
    EXPECT_EQ(Calls[0].Command, static_cast<UINT>(HH_DISPLAY_TEXT_POPUP)) << Describe(c);
    EXPECT_EQ(Calls[0].PopupId, static_cast<DWORD>(HID_RENAME_NAME)) << Describe(c);
    EXPECT_EQ(Calls[0].Caller, Edit) << Describe(c);
  }
}

TEST_F(HtmlHelpTest, AControlWithoutAHelpIdAsksForNothing) {
  TTempFolder Folder;
  Lay(Cases[0], Folder);
  Calls.clear();
  HELPINFO Info = {};
  Info.cbSize = sizeof Info;
  Info.iContextType = HELPINFO_WINDOW;
  Info.dwContextId = 0;
  ShowContextHelp(&Info);
  Info.iContextType = HELPINFO_MENUITEM;
  Info.dwContextId = HID_SAVE_PATH;
  ShowContextHelp(&Info);
  EXPECT_TRUE(Calls.empty());
}

TEST(HelpFileExtension, TheLastExtensionOfTheFileNameIsReplaced) {
  EXPECT_EQ(WithHelpExtension("C:\\tc\\plugins\\Quenrith.hlp", "chm"), "C:\\tc\\plugins\\Quenrith.chm");
  EXPECT_EQ(WithHelpExtension("C:\\tc\\plugins\\Quenrith.wfx64", "chm"), "C:\\tc\\plugins\\Quenrith.chm");
  EXPECT_EQ(WithHelpExtension("C:\\tc.d\\Quenrith", "chm"), "C:\\tc.d\\Quenrith.chm");
  EXPECT_EQ(WithHelpExtension("C:\\tc\\Languages\\Deutsch.dll", "hlp"), "C:\\tc\\Languages\\Deutsch.hlp");
}

// The system's viewer: hhctrl.ocx (Wine has its own) exports HtmlHelpA, takes a pop-up text
// call, and opens the manual the build made, whose window bears the title of that manual.
TEST(SystemHtmlHelp, HhctrlOpensTheBuiltManuals) {
  ASSERT_NE(SystemHtmlHelp(), nullptr) << "hhctrl.ocx or its HtmlHelpA is missing";
  const THtmlHelpFunction Saved = SetHtmlHelpFunction(nullptr);
  const std::string SavedHelp = HelpFile;
  const struct {
    const char* Built;
    const char* Title;
  } Manuals[] = {{"Quenrith.chm", "Quenrith Help"}, {"Languages\\Deutsch.chm", "Quenrith-Hilfe"}};
  for (const auto& m : Manuals) {
    TTempFolder Temp;
    ASSERT_TRUE(CopyInto(ProgramFolder() + m.Built, Temp.File("Manual.chm"))) << m.Built;
    HelpFile = Temp.File("Manual.hlp");
    ASSERT_EQ(FindWindowA(nullptr, m.Title), nullptr) << m.Title << " is open already";
    HWND Owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(Owner, nullptr);
    OpenContextPopup(Owner, HelpFile, HID_SAVE_PATH, POINT{50, 50});
    OpenHelpContents(Owner, HelpFile);
    HWND Viewer = FindWindowA(nullptr, m.Title);
    EXPECT_NE(Viewer, nullptr) << "no viewer window for " << m.Built;
    if (Viewer != nullptr) {
      DWORD Process = 0;
      GetWindowThreadProcessId(Viewer, &Process);
      EXPECT_EQ(Process, GetCurrentProcessId()) << "the viewer runs in the plugin's process";
    }
    SystemHtmlHelp()(nullptr, nullptr, HH_CLOSE_ALL, 0);
    if (Viewer != nullptr && IsWindow(Viewer)) DestroyWindow(Viewer);
    DestroyWindow(Owner);
    FlushInput();
  }
  HelpFile = SavedHelp;
  SetHtmlHelpFunction(Saved);
}

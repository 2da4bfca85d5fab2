// The message and rename dialogs in real windows (under Xvfb), answered by the dialog robot.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <sstream>
#include <stdexcept>

#include "../../tools/wfxhost/dialog_robot.h"
#include "host/plugin_state.h"
#include "host/win32_engine_host.h"
#include "settings/language.h"
#include "settings/text_ids.h"
#include "test_engine.h"
#include "test_support.h"
#include "ui/control_ids.h"
#include "ui/message_dialog.h"
#include "ui/rename_dialog.h"

namespace {

std::string LineOf(const std::vector<std::string>& Lines, const std::string& Prefix) { return RobotLine(Lines, Prefix); }

// x, y, width, height of a control from the robot's geometry lines (or of the window for id -1).
std::vector<int> BoxOf(const std::vector<std::string>& Lines, int Id) {
  std::istringstream In(LineOf(Lines, Id < 0 ? "window " : "control " + std::to_string(Id) + " "));
  std::string Word;
  In >> Word;
  if (Id >= 0) In >> Word;
  std::vector<int> Box(4, -1);
  for (int& v : Box) In >> v;
  return Box;
}

int CountOf(const std::vector<std::string>& Lines, const std::string& Prefix) {
  const std::string Line = LineOf(Lines, Prefix);
  return Line.empty() ? -1 : atoi(Line.substr(Line.find_last_of(' ') + 1).c_str());
}

std::string Shot(const std::string& Name) {
  const std::string Folder = ScreenshotFolder();
  return Folder.empty() ? std::string() : "shot " + Folder + Name;
}

std::string LongText() {
  std::string Text;
  while (Text.size() < 2000) Text += "Recovered data is written only to another disk, never to the one scanned. ";
  return Text.substr(0, 2000);
}

// The message text as the message dialog lays it out and draws it: wrapped, long words broken,
// "&" an ordinary character.
constexpr UINT MessageFormat = DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

bool Dark(DWORD Pixel) { return ((Pixel >> 16) & 0xFF) + ((Pixel >> 8) & 0xFF) + (Pixel & 0xFF) < 384; }

// Client rectangle of a control in its dialog's client coordinates.
RECT PlaceOf(HWND Control) {
  RECT R;
  GetWindowRect(Control, &R);
  MapWindowPoints(nullptr, GetParent(Control), reinterpret_cast<POINT*>(&R), 2);
  return R;
}

}  // namespace

TEST(MessageDialog, OneButtonEndsWithEnterAsButton1) {
  int Result = -5;
  const auto Lines = WithRobot({"wait Notice", "texts", "font 100", "key enter", "gone"},
                               [&] { Result = MessageDialog(nullptr, "Notice", "Abc", 1); });
  EXPECT_EQ(Result, MessageButton1);
  EXPECT_EQ(LineOf(Lines, "control 10 "), "control 10 Static visible \"Abc\"");
  EXPECT_EQ(LineOf(Lines, "control 100 "), "control 100 Button visible \"&OK\"");
  EXPECT_NE(LineOf(Lines, "control 200 ").find("hidden"), std::string::npos);
  EXPECT_NE(LineOf(Lines, "control 300 ").find("hidden"), std::string::npos);
  EXPECT_EQ(LineOf(Lines, "font 100"), "font 100 weight 700") << "the default button is bold";
}

TEST(MessageDialog, ButtonsAnswerOneTwoAndSeven) {
  struct Case {
    BYTE Count;
    int Press;
    int Expected;
  } Cases[] = {{2, 100, 1}, {2, 200, 2}, {3, 300, 7}, {3, 200, 2}};
  for (const Case& c : Cases) {
    int Result = -5;
    WithRobot({"wait Question", "press " + std::to_string(c.Press), "gone"},
              [&] { Result = MessageDialog(nullptr, "Question", "Go on?", c.Count); });
    EXPECT_EQ(Result, c.Expected) << int(c.Count) << " buttons, pressed " << c.Press;
  }
}

TEST(MessageDialog, EscapeAndTheCloseBoxAnswerZero) {
  int Result = -5;
  WithRobot({"wait Esc", "key escape-down", "gone"}, [&] { Result = MessageDialog(nullptr, "Esc", "Stop?", 2); });
  EXPECT_EQ(Result, MessageEscape);
  EXPECT_GE(GetKeyState(VK_ESCAPE), 0) << "the dialog leaves Escape released for the host";
  WithRobot({"key escape-up"}, [] {});
  FlushInput();

  WithRobot({"wait Box", "close", "gone"}, [&] { Result = MessageDialog(nullptr, "Box", "Close me", 3); });
  EXPECT_EQ(Result, MessageEscape);
}

TEST(MessageDialog, ThreeButtonsReadOkRenameSkipAndALongTextWraps) {
  int Result = -5;
  const auto Lines = WithRobot({"wait Please confirm", "geometry", "texts", "count 100 0000FF", Shot("message-3-buttons.bmp"),
                                "press 300", "gone"},
                               [&] {
                                 Result = MessageDialogEx(nullptr, "Please confirm", LongText(), 3, nullptr, "Skip",
                                                          "Rename");
                               });
  EXPECT_EQ(Result, MessageButton3);
  EXPECT_EQ(LineOf(Lines, "control 200 Button"), "control 200 Button visible \"Skip\"");
  EXPECT_EQ(LineOf(Lines, "control 300 Button"), "control 300 Button visible \"Rename\"");
  const auto Ok = BoxOf(Lines, 100), Skip = BoxOf(Lines, 200), Rename = BoxOf(Lines, 300), Text = BoxOf(Lines, 10);
  EXPECT_LT(Ok[0], Rename[0]);
  EXPECT_LT(Rename[0], Skip[0]);
  EXPECT_EQ(Ok[1], Skip[1]);
  EXPECT_LE(Text[2], 300) << "wrapped at 300 pixels";
  EXPECT_GT(Text[3], 13 * 10) << "2000 characters take many lines";
  EXPECT_GT(Ok[1], Text[1] + Text[3] - 20) << "the buttons sit below the text";
  EXPECT_GT(CountOf(Lines, "count 100"), 10) << "blue caption pixels";

  // Against a one-line message the dialog and its buttons move down by the text's extra height.
  const auto Short = WithRobot({"wait Please confirm", "geometry", "press 100", "gone"},
                               [&] { MessageDialogEx(nullptr, "Please confirm", "Short", 3, nullptr, "Skip", "Rename"); });
  const int Extra = Text[3] - BoxOf(Short, 10)[3];
  EXPECT_EQ(BoxOf(Lines, -1)[3] - BoxOf(Short, -1)[3], Extra);
  EXPECT_EQ(Ok[1] - BoxOf(Short, 100)[1], Extra);
  EXPECT_GE(BoxOf(Short, -1)[2], 3 * Ok[2] + 8 + 40) << "a short text keeps room for three buttons";
}

TEST(MessageDialog, TheBackgroundRunsFromButtonFaceToWhite) {
  const auto Lines = WithRobot({"wait Look", "geometry", "pixel 0 2", "pixel -2 2", "disable 200", "sleep 200",
                                "count 200 0000FF", "press 100", "gone"},
                               [&] { MessageDialog(nullptr, "Look", "Gradient", 2); });
  const COLORREF Face = GetSysColor(COLOR_BTNFACE);
  char Expected[16];
  snprintf(Expected, sizeof(Expected), "%02X%02X%02X", GetRValue(Face), GetGValue(Face), GetBValue(Face));
  EXPECT_EQ(LineOf(Lines, "pixel 0 2"), std::string("pixel 0 2 ") + Expected);
  const std::string Right = LineOf(Lines, "pixel -2 2");
  ASSERT_FALSE(Right.empty());
  // Near the right edge the gradient has nearly reached white.
  EXPECT_EQ(Right.substr(Right.size() - 6), "FEFEFE");
  EXPECT_EQ(CountOf(Lines, "count 200"), 0) << "a disabled caption is grey, not blue";
}

TEST(MessageDialog, TextsAndButtonsComeFromTheLanguageModule) {
  LanguagesFolder = ProgramFolder() + "Languages\\";
  Language = "Deutsch.dll";
  ActivateLanguage();
  ASSERT_NE(LanguageModule, LibraryModule);
  const auto Lines = WithRobot({"wait Frage", "texts", "press 200", "gone"},
                               [&] { MessageDialog(nullptr, "Frage", "Weiter?", 3); });
  EXPECT_EQ(LineOf(Lines, "control 200 "), "control 200 Button visible \"&Abbrechen\"");
  EXPECT_EQ(LineOf(Lines, "control 300 "), "control 300 Button visible \"&Nein\"");
  ReleaseResourceModule();
  LanguageModule = LibraryModule;
  Language.clear();
}

TEST(MessageDialog, AMissingTemplateAnswersMinusOne) {
  class TNone : public TCustomDialog {
    INT_PTR DialogProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  } None;
  EXPECT_EQ(None.Execute(LibraryModule, nullptr, false, "NOSUCHDLG"), -1);
}

TEST(DialogBase, APageIsBoundToItsObjectAndAnExceptionStaysInsideTheProcedure) {
  class TProbePage : public TCustomDialog {
   public:
    HWND InitWindow = nullptr;
    int Inits = 0;
    bool Destroyed = false;
    INT_PTR DialogProc(HWND Page, UINT Msg, WPARAM, LPARAM) override {
      if (Msg == WM_INITDIALOG) {
        InitWindow = Page;
        ++Inits;
        throw std::runtime_error("a page that fails to fill itself");
      }
      if (Msg == WM_DESTROY) Destroyed = true;
      return 0;
    }
  } Page;
  const PROPSHEETPAGEW Pages[1] = {Page.Page(LibraryModule, "FATOPTIONS")};
  PROPSHEETHEADERW Sheet = {};
  Sheet.dwSize = sizeof(Sheet);
  Sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  Sheet.hInstance = LibraryModule;
  Sheet.pszCaption = L"Bound page";
  Sheet.nPages = 1;
  Sheet.ppsp = Pages;
  HWND Shown = nullptr;
  const TCustomDialog* Bound = nullptr;
  EXPECT_TRUE(WithSheet("Bound page", [&](const TSheet& s) {
    Shown = s.Page();
    Bound = TCustomDialog::Of(Shown);
  }, [&] { PropertySheetW(&Sheet); })) << "the sheet shows although its page threw";
  ASSERT_NE(Shown, nullptr);
  EXPECT_EQ(Page.InitWindow, Shown);
  EXPECT_EQ(Page.Handle, Shown);
  EXPECT_EQ(Bound, &Page) << "the page's window leads to its object";
  EXPECT_EQ(Page.Inits, 1);
  EXPECT_TRUE(Page.Destroyed) << "the object sees its window go";
}

TEST(RenameDialog, OkTakesTheNewNameAndAnEmptyNameChangesNothing) {
  struct Case {
    std::vector<std::string> Script;
    INT_PTR Expected;
    const char* Name;
  } Cases[] = {
      {{"wait Rename file", "texts", "settext 300 Photo (2).jpg", "press 100", "gone"}, 1, "Photo (2).jpg"},
      {{"wait Rename file", "settext 300 ", "press 100", "gone"}, 0, "Photo.jpg"},
      {{"wait Rename file", "settext 300 Other.jpg", "press 200", "gone"}, 0, "Photo.jpg"},
      {{"wait Rename file", "key escape", "gone"}, 0, "Photo.jpg"},
  };
  for (const Case& c : Cases) {
    TRenameDialog Dialog;
    Dialog.FileName = "Photo.jpg";
    INT_PTR Result = -5;
    const auto Lines = WithRobot(c.Script, [&] { Result = Dialog.Execute(LanguageModule, nullptr, false, "RenameDLG"); });
    EXPECT_EQ(Result, c.Expected) << c.Script[2];
    EXPECT_EQ(Dialog.FileName, c.Name) << c.Script[2];
    if (c.Expected == 1) {
      EXPECT_EQ(LineOf(Lines, "control 300 "), "control 300 Edit visible \"Photo.jpg\"");
      EXPECT_EQ(LineOf(Lines, "control -1 "), "control -1 Static visible \"Enter new file name:\"");
    }
    FlushInput();
  }
}

TEST(RenameDialog, Screenshot) {
  const std::string Take = Shot("rename.bmp");
  if (Take.empty()) GTEST_SKIP() << "QUENRITH_SHOTS is not set";
  TRenameDialog Dialog;
  Dialog.FileName = "Holiday photo 2019.jpg";
  WithRobot({"wait Rename file", Take, "press 200", "gone"},
            [&] { Dialog.Execute(LanguageModule, nullptr, false, "RENAMEDLG"); });
}

TEST(MessageDialog, AnAmpersandInAPathIsDrawnAndMeasuredAsItIs) {
  TTempFolder Temp;
  const std::string Folder = Temp.File("T&J\\");
  ASSERT_TRUE(CreateDirectoryA(Folder.c_str(), nullptr));
  WriteWholeFile(Folder + "Site diagram.png", "png");
  TTestEngine Engine{'Q'};
  std::string Question = LoadText(TXT_ALREADY_EXISTS);
  Question.replace(Question.find("%s"), 2, Folder + "Site diagram.png");
  const std::string Confirm = LoadText(TXT_PLEASE_CONFIRM), Warning = LoadText(TXT_WARNING);
  struct Case {
    const char* What;
    std::string Caption, Text, Shot;
    bool OneLine;
    std::function<void()> Show;
  } Cases[] = {
      {"the overwrite question", Confirm, Question, "message-ampersand.bmp", false,
       [&] {
         std::string Name = "Site diagram.png";
         Win32EngineHost().ConfirmTarget(Engine, Folder, Name);
       }},
      // One line: the static is as wide as the whole text, "&" included.
      {"a one-line path", Warning, "W:\\T&J\\Site diagram.png", "", true,
       [&] { MessageDialog(nullptr, Warning, "W:\\T&J\\Site diagram.png", 1); }},
  };
  for (const Case& c : Cases) {
    const bool Seen = WithDialog(c.Caption, [&](HWND Dialog) {
      HWND Text = GetDlgItem(Dialog, IDC_MSG_TEXT);
      EXPECT_EQ(WindowText(Text), c.Text) << c.What;
      const std::vector<DWORD> Drawn = RenderedByDialogLook(Text);
      EXPECT_TRUE(Drawn == RenderedText(Text, MessageFormat)) << c.What << ": drawn with its \"&\"";
      EXPECT_FALSE(Drawn == RenderedText(Text, MessageFormat & ~DT_NOPREFIX)) << c.What << ": not as a mnemonic";
      RECT Client;
      GetClientRect(Text, &Client);
      if (c.OneLine) {
        const SIZE Whole = TextExtent(Text, c.Text);
        EXPECT_EQ(Client.bottom, Whole.cy) << c.What;
        EXPECT_GE(Client.right, Whole.cx) << c.What << ": measured with its \"&\"";
      }
      if (!c.Shot.empty()) SaveShot(c.Caption, c.Shot);
    }, c.Show);
    EXPECT_TRUE(Seen) << c.What;
    FlushInput();
  }
  DeleteFileA((Folder + "Site diagram.png").c_str());
  RemoveDirectoryA(Folder.c_str());
}

TEST(MessageDialog, AMessageWithAVeryLongPathStaysInsideTheWorkArea) {
  const std::string Warning = LoadText(TXT_WARNING);
  struct Case {
    size_t Length;  // of the path, which has no spaces
    const char* Shot;
  } Cases[] = {{2000, "message-long-path.bmp"}, {8000, nullptr}, {40000, "message-cut-path.bmp"}};
  for (const Case& c : Cases) {
    std::string Path = "W:\\";
    for (int i = 0; Path.size() < c.Length; ++i) Path += "Recovered_" + std::to_string(i) + "\\Site_diagram_";
    Path.resize(c.Length);
    const bool Seen = WithDialog(Warning, [&](HWND Dialog) {
      RECT Window;
      GetWindowRect(Dialog, &Window);
      MONITORINFO Monitor = {};
      Monitor.cbSize = sizeof(Monitor);
      ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(Dialog, MONITOR_DEFAULTTONEAREST), &Monitor));
      const RECT& Work = Monitor.rcWork;
      EXPECT_TRUE(Window.left >= Work.left && Window.top >= Work.top && Window.right <= Work.right &&
                  Window.bottom <= Work.bottom)
          << c.Length << ": " << Window.left << " " << Window.top << " " << Window.right << " " << Window.bottom;
      // The text and the button below it inside the dialog.
      HWND Text = GetDlgItem(Dialog, IDC_MSG_TEXT);
      RECT Client;
      GetClientRect(Dialog, &Client);
      const RECT TextBox = PlaceOf(Text), Button = PlaceOf(GetDlgItem(Dialog, IDC_MSG_BUTTON1));
      EXPECT_GE(TextBox.left, 0) << c.Length;
      EXPECT_LE(TextBox.right, Client.right) << c.Length;
      EXPECT_GE(Button.top, TextBox.bottom - 5) << c.Length;
      EXPECT_LE(Button.bottom, Client.bottom) << c.Length;
      // Drawn as measured: the path is broken over the lines down to the last ones.
      const std::vector<DWORD> Drawn = RenderedByDialogLook(Text);
      const int Width = TextBox.right - TextBox.left, Height = TextBox.bottom - TextBox.top;
      const int Line = TextExtent(Text, "W").cy;
      int Ink = 0;
      for (int y = std::max(0, Height - 2 * Line); y < Height; ++y)
        for (int x = 0; x < Width; ++x) Ink += Dark(Drawn[static_cast<size_t>(y) * Width + x]);
      EXPECT_GT(Ink, Width / 4) << c.Length << ": text in the last lines";
      if (c.Shot != nullptr) SaveShot(Warning, c.Shot);
    }, [&] { Win32EngineHost().CannotCreate(Path); });
    EXPECT_TRUE(Seen) << c.Length;
    FlushInput();
  }
}

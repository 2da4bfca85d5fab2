// The progress dialog in a real window (under Xvfb): its percentage, its rate-limited texts, the
// disabled host window, and Escape asking the engine to stop.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>

#include "../../tools/wfxhost/dialog_robot.h"
#include "host/plugin_state.h"
#include "settings/language.h"
#include "settings/text_ids.h"
#include "test_engine.h"
#include "test_support.h"
#include "ui/wait_dialog.h"
#include "host/win32_engine_host.h"
#include "ui/control_ids.h"

namespace {

std::string TextOf(HWND Window) {
  char Text[260] = {};
  GetWindowTextA(Window, Text, sizeof(Text));
  return Text;
}

// Pumps the dialog as a recovery loop does until Done says so; false when it never did.
bool PumpUntil(TWaitDialog& Dialog, const std::function<bool()>& Done) {
  for (int i = 0; i < 4000 && !Done(); ++i) {
    Dialog.ProcessMessages();
    Sleep(5);
  }
  return Done();
}

// A stand-in for the host's main window, which the dialog disables while it is up.
class WaitDialogTest : public testing::Test {
 protected:
  TTestEngine Engine{'Q'};
  HWND SavedParent = ParentWindow;
  void SetUp() override {
    ParentWindow = CreateWindowExA(0, "STATIC", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                   nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    FreeWaitDialog();
    DestroyWindow(ParentWindow);
    ParentWindow = SavedParent;
  }
  // As the recovery prepares it.
  TWaitDialog& ShowForRecovery() {
    TWaitDialog& Dialog = CreateWaitDialog(&Engine);
    Dialog.Line1Label->SetTextNow(LoadText(TXT_RECOVERING));
    Dialog.ShowProgress();
    Dialog.StatusLabel->HideLabel();
    Dialog.SetPercent(0);
    Dialog.Show();
    Dialog.ProcessMessages();
    return Dialog;
  }
};

}  // namespace

TEST_F(WaitDialogTest, ShowsThePercentAndEscapeAsksTheEngineToStop) {
  TWaitDialog& Dialog = ShowForRecovery();
  EXPECT_FALSE(IsWindowEnabled(ParentWindow)) << "the host window is disabled while the dialog is up";
  Engine.Running = true;
  Dialog.SetPercent(37);
  const std::string Folder = ScreenshotFolder();
  TDialogRobot Robot({"wait Please wait or Press Escape to stop", "texts",
                      Folder.empty() ? "sleep 0" : "shot " + Folder + "progress.bmp", "key escape"});
  Robot.Echo = false;
  Robot.Start();
  EXPECT_TRUE(PumpUntil(Dialog, [&] { return Engine.Cancelled; })) << "Escape reached the dialog";
  EXPECT_TRUE(Robot.Join());
  EXPECT_FALSE(Engine.Running);
  const auto Lines = Robot.Output();
  auto Has = [&](const std::string& Line) { return std::find(Lines.begin(), Lines.end(), "robot: " + Line) != Lines.end(); };
  EXPECT_TRUE(Has("control 10 Static visible \"" + LoadText(TXT_RECOVERING) + "\""));
  EXPECT_TRUE(Has("control 50 Static visible \"37%\""));
  EXPECT_TRUE(Has("control 40 msctls_progress32 visible \"\""));
  EXPECT_TRUE(Has("control 30 Static hidden \"\"")) << "the status line gives way to the bar";
  EXPECT_EQ(SendMessageA(Dialog.ProgressBar, PBM_GETPOS, 0, 0), 37);
  Dialog.Hide();
  EXPECT_TRUE(IsWindowEnabled(ParentWindow)) << "enabled again after a cancelled operation";
  EXPECT_FALSE(IsWindowVisible(Dialog.Handle));
}

TEST_F(WaitDialogTest, TheScanLinesShowUnicodeTextsExactly) {
  const std::string Line1 = "\xE5\x86\x99\xE7\x9C\x9F_2024.jpg";
  const std::string Line2 = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.docx";
  Win32EngineHost().BeginScanDialog(Engine, Line1, "...");
  Win32EngineHost().SetScanLine(Line2);
  ASSERT_NE(WaitDialog, nullptr);
  for (int i = 0; i < 50; ++i) WaitDialog->ProcessMessages();
  EXPECT_EQ(WindowText(GetDlgItem(WaitDialog->Handle, IDC_WAIT_LINE1)), Line1);
  EXPECT_EQ(WindowText(GetDlgItem(WaitDialog->Handle, IDC_WAIT_LINE2)), Line2);
  ExpectGlyphsDrawn(GetDlgItem(WaitDialog->Handle, IDC_WAIT_LINE1), {"\xE5\x86\x99", "\xE7\x9C\x9F"}, "line 1");
  ExpectGlyphsDrawn(GetDlgItem(WaitDialog->Handle, IDC_WAIT_LINE2), {"\xD0\x9E", "\xD1\x87", "\xD1\x91"}, "line 2");
  RedrawWindow(WaitDialog->Handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (!ScreenshotFolder().empty()) {
    TDialogRobot Robot({"wait Please wait or Press Escape to stop", "shot " + ScreenshotFolder() + "progress-unicode.bmp"});
    Robot.Echo = false;
    Robot.Start();
    EXPECT_TRUE(PumpUntil(*WaitDialog, [&] { return Robot.Output().size() >= 2; }));
    EXPECT_TRUE(Robot.Join());
  }
  Win32EngineHost().EndScanDialog();
}

TEST_F(WaitDialogTest, EscapeWithoutAnEngineChangesNothing) {
  TWaitDialog& Dialog = ShowForRecovery();
  Dialog.Engine = nullptr;
  TDialogRobot Robot({"wait Please wait or Press Escape to stop", "key escape", "sleep 300"});
  Robot.Echo = false;
  Robot.Start();
  EXPECT_TRUE(PumpUntil(Dialog, [&] { return Robot.Output().size() >= 2; })) << "the key was pressed";
  EXPECT_TRUE(Robot.Join());
  for (int i = 0; i < 50; ++i) Dialog.ProcessMessages();
  EXPECT_FALSE(Engine.Cancelled);
  EXPECT_TRUE(IsWindowVisible(Dialog.Handle));
}

TEST_F(WaitDialogTest, PercentagesAreCappedAndRepeatsCostNothing) {
  TWaitDialog& Dialog = CreateWaitDialog(&Engine);
  Dialog.SetPercent(0);
  EXPECT_EQ(TextOf(Dialog.PercentText), "0%");
  EXPECT_EQ(Dialog.PercentLabel->Timer.get(), 0u) << "0 on a fresh dialog changes nothing";

  Dialog.SetPercent(37);
  EXPECT_EQ(TextOf(Dialog.PercentText), "37%") << "the first change shows at once";
  const UINT_PTR Timer = Dialog.PercentLabel->Timer.get();
  EXPECT_NE(Timer, 0u);
  Dialog.SetPercent(37);
  EXPECT_EQ(Dialog.PercentLabel->PendingText, "");

  Dialog.SetPercent(250);
  EXPECT_EQ(Dialog.LastPercent, 100);
  EXPECT_EQ(SendMessageA(Dialog.ProgressBar, PBM_GETPOS, 0, 0), 100) << "the bar follows at once";
  EXPECT_EQ(TextOf(Dialog.PercentText), "37%") << "the text waits for its period to end";
  EXPECT_TRUE(PumpUntil(Dialog, [&] { return Dialog.PercentLabel->Timer.get() == 0; }));
  EXPECT_EQ(TextOf(Dialog.PercentText), "100%");

  // Shown and hidden again, the dialog keeps its last value.
  Dialog.Show();
  Dialog.Hide();
  Dialog.SetPercent(100);
  EXPECT_EQ(Dialog.PercentLabel->Timer.get(), 0u);
  Dialog.SetPercent(-5);
  EXPECT_EQ(Dialog.LastPercent, -5);
  EXPECT_EQ(SendMessageA(Dialog.ProgressBar, PBM_GETPOS, 0, 0), 0);
}

TEST_F(WaitDialogTest, ChangesWithinAPeriodCollapseIntoTheNewest) {
  TWaitDialog& Dialog = CreateWaitDialog(&Engine);
  TTimeLabel& Label = *Dialog.Line2Label;
  EXPECT_EQ(Label.Interval, 100u);
  EXPECT_EQ(Dialog.StatusLabel->Interval, 150u);
  Label.SetText("A");
  EXPECT_EQ(TextOf(Label.Wnd), "A");
  Label.SetText("B");
  Label.SetText("C");
  EXPECT_EQ(TextOf(Label.Wnd), "A") << "held back while the period runs";
  EXPECT_EQ(Label.PendingText, "C");
  EXPECT_TRUE(PumpUntil(Dialog, [&] { return Label.Timer.get() == 0; }));
  EXPECT_EQ(TextOf(Label.Wnd), "C") << "the newest shows when the period ends; B never does";
  EXPECT_EQ(Label.ShownText, "C");

  Label.SetText("C");
  EXPECT_EQ(Label.Timer.get(), 0u) << "the same text again starts no period";
  Label.SetText("D");
  EXPECT_EQ(TextOf(Label.Wnd), "D") << "after a quiet period the next change shows at once";
  Label.SetTextNow("E");
  EXPECT_EQ(TextOf(Label.Wnd), "E");
  EXPECT_NE(Label.Timer.get(), 0u) << "SetTextNow leaves the running period alone";
}

TEST_F(WaitDialogTest, NamesInItsLinesKeepTheirAmpersands) {
  TWaitDialog& Dialog = CreateWaitDialog(&Engine);
  struct Case {
    TTimeLabel* Label;
    const char* Text;
    UINT Format;  // as the line's style has it
  } Cases[] = {
      {Dialog.Line1Label.get(), "Scanning W:\\T&J\\", DT_CENTER | DT_WORDBREAK},
      {Dialog.Line2Label.get(), "Site diagram & notes.png", DT_CENTER | DT_WORDBREAK},
      {Dialog.StatusLabel.get(), "W:\\T&J\\Site diagram.png", DT_LEFT | DT_SINGLELINE},
  };
  for (const Case& c : Cases) c.Label->SetTextNow(c.Text);
  Dialog.Show();
  Dialog.ProcessMessages();
  for (const Case& c : Cases) {
    EXPECT_EQ(TextOf(c.Label->Wnd), c.Text);
    const std::vector<DWORD> Drawn = RenderedByDialogLook(c.Label->Wnd);
    EXPECT_TRUE(Drawn == RenderedText(c.Label->Wnd, c.Format | DT_NOPREFIX)) << c.Text << ": drawn with its \"&\"";
    EXPECT_FALSE(Drawn == RenderedText(c.Label->Wnd, c.Format)) << c.Text << ": not as a mnemonic";
  }
  const std::string Folder = ScreenshotFolder();
  if (Folder.empty()) return;
  TDialogRobot Robot({"wait Please wait or Press Escape to stop", "shot " + Folder + "progress-ampersand.bmp"});
  Robot.Echo = false;
  Robot.Start();
  EXPECT_TRUE(PumpUntil(Dialog, [&] { return Robot.Output().size() >= 2; }));
  EXPECT_TRUE(Robot.Join());
}

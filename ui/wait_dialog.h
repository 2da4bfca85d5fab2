// The modeless progress dialog of long operations (the NTFS scan, the recovery): two lines of
// text, a progress bar with its percentage, and Escape to stop. The operation's own loop pumps
// its messages.
#pragma once

#include <windows.h>

#include <string>

class TFileSystem;

// A static text whose visible changes are held back for Interval milliseconds after each one,
// so that a fast loop does not spend its time repainting.
class TTimeLabel {
 public:
  UINT Interval;
  HWND Wnd;
  std::string ShownText;
  std::string PendingText;
  UINT_PTR TimerId = 0;

  TTimeLabel(HWND AWnd, UINT AInterval);
  ~TTimeLabel();
  TTimeLabel(const TTimeLabel&) = delete;
  TTimeLabel& operator=(const TTimeLabel&) = delete;

  void Reset();
  // The first change after a quiet period shows at once; later ones within Interval collapse
  // into the newest, which shows when the period ends (timers fire only while messages are
  // dispatched).
  void SetText(const std::string& Text);
  void SetTextNow(const std::string& Text);
  void HideLabel();
  // The end of a held-back period (the label's one-shot timer).
  void TimerFired();
};

class TWaitDialog {
 public:
  HWND Handle = nullptr;
  HWND Line1 = nullptr;
  HWND StatusLine = nullptr;
  HWND Line2 = nullptr;
  HWND PercentText = nullptr;
  HWND ProgressBar = nullptr;
  int LastPercent = 0;
  TTimeLabel* Line1Label = nullptr;
  TTimeLabel* StatusLabel = nullptr;
  TTimeLabel* PercentLabel = nullptr;
  TTimeLabel* Line2Label = nullptr;
  HDC BackDC = nullptr;
  HBITMAP BackBitmap = nullptr;
  TFileSystem* Engine = nullptr;  // Escape asks this engine to stop

  // Created hidden from "WaitDLG" of LanguageModule, owned by ParentWindow.
  TWaitDialog();
  ~TWaitDialog();
  TWaitDialog(const TWaitDialog&) = delete;
  TWaitDialog& operator=(const TWaitDialog&) = delete;

  // Shows the dialog and disables ParentWindow until Hide.
  void Show();
  void Hide();
  void ShowProgress();
  void SetPercent(int Value);
  // Dispatches at most one pending message of the dialog and one of ParentWindow; never waits.
  void ProcessMessages();

 private:
  void PrepareBackground();
  friend INT_PTR CALLBACK WaitDialogProc(HWND, UINT, WPARAM, LPARAM);
};

INT_PTR CALLBACK WaitDialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam);

// The one progress dialog while an operation runs; nullptr otherwise.
extern TWaitDialog* WaitDialog;

// Client protocol, first and last step: the dialog for Engine's operation, kept in WaitDialog
// (an existing one is reused), and its end.
TWaitDialog& CreateWaitDialog(TFileSystem* Engine);
void FreeWaitDialog();

// The modeless progress dialog of long operations (the NTFS scan, the recovery): two lines of
// text, a progress bar with its percentage, and Escape to stop. The operation's own loop pumps
// its messages.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "dialog.h"

class TFileSystem;

// A static text (UTF-8) whose visible changes are held back for Interval milliseconds after each one,
// so that a fast loop does not spend its time repainting.
class TTimeLabel {
 public:
  UINT Interval;
  HWND Wnd;
  std::string ShownText;
  std::string PendingText;
  TWindowTimer Timer;  // runs while changes are held back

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

class TWaitDialog : public TCustomDialog {
 public:
  HWND Line1 = nullptr;
  HWND StatusLine = nullptr;
  HWND Line2 = nullptr;
  HWND PercentText = nullptr;
  HWND ProgressBar = nullptr;
  int LastPercent = 0;
  std::unique_ptr<TTimeLabel> Line1Label;
  std::unique_ptr<TTimeLabel> StatusLabel;
  std::unique_ptr<TTimeLabel> PercentLabel;
  std::unique_ptr<TTimeLabel> Line2Label;
  // The dialog's gradient, drawn once, to restore behind texts that change (the bitmap is
  // selected into the DC, which goes first).
  TBitmap BackBitmap;
  TMemoryDC BackDC;
  TFileSystem* Engine = nullptr;  // Escape asks this engine to stop

  // Created hidden from "WaitDLG" of LanguageModule, owned by ParentWindow.
  TWaitDialog();
  ~TWaitDialog() override;

  // Shows the dialog and disables ParentWindow until Hide.
  void Show();
  void Hide();
  void ShowProgress();
  void SetPercent(int Value);
  // Dispatches at most one pending message of the dialog and one of ParentWindow; never waits.
  void ProcessMessages();

  INT_PTR DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) override;

 private:
  void PrepareBackground();
};

// The one progress dialog while an operation runs; nullptr otherwise.
extern TWaitDialog* WaitDialog;

// Client protocol, first and last step: the dialog for Engine's operation, kept in WaitDialog
// (an existing one is reused), and its end.
TWaitDialog& CreateWaitDialog(TFileSystem* Engine);
void FreeWaitDialog();

#include "wait_dialog.h"

#include <commctrl.h>

#include "../engine/file_system.h"
#include "../settings/language.h"
#include "control_ids.h"
#include "dialog.h"
#include "ui_host.h"
#include "../settings/wide_text.h"

TWaitDialog* WaitDialog = nullptr;

namespace {

const COLORREF White = RGB(255, 255, 255);
const COLORREF Blue = RGB(0, 0, 255);

// The timer's identifier is the label itself.
void CALLBACK LabelTimerProc(HWND, UINT, UINT_PTR Id, DWORD) { reinterpret_cast<TTimeLabel*>(Id)->TimerFired(); }

bool DispatchOne(HWND Window) {
  MSG Msg;
  if (Window == nullptr || !PeekMessageW(&Msg, Window, 0, 0, PM_REMOVE)) return false;
  TranslateMessage(&Msg);
  DispatchMessageW(&Msg);
  return true;
}

}  // namespace

TTimeLabel::TTimeLabel(HWND AWnd, UINT AInterval) : Interval(AInterval), Wnd(AWnd) { Reset(); }

TTimeLabel::~TTimeLabel() = default;

void TTimeLabel::Reset() {
  ShownText.clear();
  PendingText.clear();
}

void TTimeLabel::SetText(const std::string& Text) {
  if (Text == ShownText) return;
  if (Timer) {
    PendingText = Text;
    return;
  }
  SetTextNow(Text);
  PendingText.clear();
  // Without a window SetTimer would pick its own identifier, and the label could not be found.
  if (Wnd != nullptr) Timer.Start(Wnd, reinterpret_cast<UINT_PTR>(this), Interval, LabelTimerProc);
}

void TTimeLabel::SetTextNow(const std::string& Text) {
  if (Wnd != nullptr) SetWindowTextW(Wnd, Utf8ToWide(Text).c_str());
  ShownText = Text;
}

void TTimeLabel::HideLabel() {
  if (Wnd != nullptr) ShowWindow(Wnd, SW_HIDE);
}

void TTimeLabel::TimerFired() {
  if (!PendingText.empty()) SetTextNow(PendingText);
  PendingText.clear();
  Timer.Stop();
}

TWaitDialog::TWaitDialog() {
  INITCOMMONCONTROLSEX Classes = {sizeof(Classes), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&Classes);
  if (Create(LanguageModule, ParentWindow, "WaitDLG")) {
    Line1 = GetDlgItem(Handle, IDC_WAIT_LINE1);
    StatusLine = GetDlgItem(Handle, IDC_WAIT_STATUS);
    Line2 = GetDlgItem(Handle, IDC_WAIT_LINE2);
    PercentText = GetDlgItem(Handle, IDC_WAIT_PERCENT);
    ProgressBar = GetDlgItem(Handle, IDC_WAIT_PROGRESS);
    SendMessageA(ProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  }
  Line1Label = std::make_unique<TTimeLabel>(Line1, 100);
  StatusLabel = std::make_unique<TTimeLabel>(StatusLine, 150);
  PercentLabel = std::make_unique<TTimeLabel>(PercentText, 100);
  Line2Label = std::make_unique<TTimeLabel>(Line2, 100);
  PrepareBackground();
}

TWaitDialog::~TWaitDialog() {
  if (Handle != nullptr) {
    // The window's last messages find no object that is being taken apart.
    Unbind();
    DestroyWindow(Handle);
  }
}

void TWaitDialog::PrepareBackground() {
  if (Handle == nullptr) return;
  RECT Window;
  GetWindowRect(Handle, &Window);
  const int W = Window.right - Window.left, H = Window.bottom - Window.top;
  {
    const TWindowDC Screen(nullptr);
    BackDC.reset(CreateCompatibleDC(Screen.get()));
    BackBitmap.reset(CreateCompatibleBitmap(Screen.get(), W, H));
  }
  SelectObject(BackDC.get(), BackBitmap.get());
  FillGradient(BackDC.get(), GetSysColor(COLOR_BTNFACE), White, RECT{0, 0, W, H}, GradientHorizontal);
}

void TWaitDialog::Show() {
  PercentLabel->Reset();
  StatusLabel->Reset();
  Line1Label->Reset();
  if (ParentWindow != nullptr) EnableWindow(ParentWindow, FALSE);
  if (Handle == nullptr) return;
  ShowWindow(Handle, SW_SHOWNORMAL);
  SetFocus(nullptr);
  if (ParentWindow != nullptr) RedrawWindow(ParentWindow, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  RedrawWindow(Handle, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TWaitDialog::Hide() {
  if (ParentWindow != nullptr) EnableWindow(ParentWindow, TRUE);
  if (Handle != nullptr) ShowWindow(Handle, SW_HIDE);
}

void TWaitDialog::ShowProgress() {
  if (ProgressBar != nullptr) ShowWindow(ProgressBar, SW_SHOW);
  if (PercentText != nullptr) ShowWindow(PercentText, SW_SHOW);
}

void TWaitDialog::SetPercent(int Value) {
  if (Value > 100) Value = 100;
  if (Value == LastPercent) return;
  LastPercent = Value;
  if (ProgressBar != nullptr) SendMessageA(ProgressBar, PBM_SETPOS, static_cast<WPARAM>(Value), 0);
  PercentLabel->SetText(std::to_string(Value) + "%");
}

void TWaitDialog::ProcessMessages() {
  // With nothing in the thread's queue (no input, posted, sent, timer or paint message) there is
  // nothing to dispatch: one look at the queue instead of one per window, which under Wine is
  // most of a scan's time.
  if (HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0) return;
  // A window filter need not take in the window's children (Wine's does not), yet the labels'
  // timers and repaints are addressed to the controls: one message of the dialog, else of one
  // of its controls.
  if (Handle != nullptr && !DispatchOne(Handle))
    for (HWND Child = GetWindow(Handle, GW_CHILD); Child != nullptr; Child = GetWindow(Child, GW_HWNDNEXT))
      if (DispatchOne(Child)) break;
  DispatchOne(ParentWindow);
}

INT_PTR TWaitDialog::DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_ACTIVATE:
      // With no focused window, keys reach the active window, this dialog, as WM_SYSKEYDOWN.
      SetFocus(nullptr);
      break;
    case WM_SYSKEYDOWN:
      if (WParam == VK_ESCAPE && Engine != nullptr) Engine->SetCancelled(true);
      break;
    case WM_DRAWITEM: {
      const auto* Item = reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
      if (Item == nullptr) break;
      if (Item->CtlID == IDC_WAIT_LINE1) SetTextColor(Item->hDC, Blue);
      // These texts change while the dialog stays up: restore the gradient behind them first.
      if (BackDC) {
        RECT Control, Window;
        GetWindowRect(Item->hwndItem, &Control);
        GetWindowRect(Dialog, &Window);
        BitBlt(Item->hDC, 0, 0, Item->rcItem.right, Item->rcItem.bottom, BackDC.get(), Control.left - Window.left, 0,
               SRCCOPY);
      }
      break;
    }
    default:
      break;
  }
  return DialogLookProc(Dialog, Msg, WParam, LParam);
}

TWaitDialog& CreateWaitDialog(TFileSystem* Engine) {
  if (WaitDialog == nullptr) WaitDialog = new TWaitDialog;
  WaitDialog->Engine = Engine;
  return *WaitDialog;
}

void FreeWaitDialog() {
  if (WaitDialog == nullptr) return;
  if (WaitDialog->Handle != nullptr && IsWindowVisible(WaitDialog->Handle)) WaitDialog->Hide();
  delete WaitDialog;
  WaitDialog = nullptr;
}

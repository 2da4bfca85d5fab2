#include "message_dialog.h"

#include "../settings/language.h"
#include "control_ids.h"
#include "dialog.h"
#include "message_layout.h"
#include "../settings/wide_text.h"

namespace {

RECT ScreenRectOf(HWND Window) {
  RECT r;
  GetWindowRect(Window, &r);
  return r;
}

TBox BoxOf(const RECT& r) { return TBox{r.left, r.top, r.right, r.bottom}; }

void LayOut(HWND Dialog, const TMessageParams& Params) {
  HWND Text = GetDlgItem(Dialog, IDC_MSG_TEXT);
  HWND Button1 = GetDlgItem(Dialog, IDC_MSG_BUTTON1);
  const std::wstring Message = Utf8ToWide(Params.Text);
  SetWindowTextW(Text, Message.c_str());
  SetWindowTextW(Dialog, Utf8ToWide(Params.Caption).c_str());

  const RECT ButtonScreen = ScreenRectOf(Button1);
  POINT ButtonClient = {ButtonScreen.left, ButtonScreen.top};
  ScreenToClient(Dialog, &ButtonClient);

  TMessageLayoutInput In;
  In.Dialog = BoxOf(ScreenRectOf(Dialog));
  In.Text = BoxOf(ScreenRectOf(Text));
  In.ButtonWidth = ButtonScreen.right - ButtonScreen.left;
  In.ButtonTop = ButtonClient.y;
  In.ButtonCount = Params.ButtonCount;
  // The monitor the template put the dialog on (beside its owner).
  MONITORINFO Monitor = {};
  Monitor.cbSize = sizeof(Monitor);
  if (GetMonitorInfoA(MonitorFromWindow(Dialog, MONITOR_DEFAULTTONEAREST), &Monitor)) {
    In.Screen = BoxOf(Monitor.rcMonitor);
    In.WorkArea = BoxOf(Monitor.rcWork);
  } else {
    In.Screen = In.WorkArea = TBox{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }

  // Measure the wrapped text with the dialog's font, as the static draws it (its style carries
  // SS_NOPREFIX and SS_EDITCONTROL): names and paths keep their "&", and a word wider than the
  // line, such as a long path, is broken.
  {
    const TWindowDC Screen(nullptr);
    const TMemoryDC Memory(CreateCompatibleDC(Screen.get()));
    const TSelection Font(Memory.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(Dialog, WM_GETFONT, 0, 0)));
    In.Text = FitMessageText(In, [&](int WrapWidth) {
      RECT R = {0, 0, WrapWidth, 0};
      DrawTextW(Memory.get(), Message.c_str(), static_cast<int>(Message.size()), &R,
                DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
      return BoxOf(R);
    });
  }
  SetWindowPos(Text, nullptr, 0, 0, In.Text.Width(), In.Text.Height(), SWP_NOMOVE | SWP_NOZORDER);

  const TMessageLayout Out = LayOutMessage(In);

  SetWindowPos(Dialog, nullptr, Out.Dialog.Left, Out.Dialog.Top, Out.Dialog.Width(), Out.Dialog.Height(), SWP_NOZORDER);
  const int Ids[3] = {IDC_MSG_BUTTON1, IDC_MSG_BUTTON2, IDC_MSG_BUTTON3};
  const char* Captions[3] = {Params.Button1, Params.Button2, Params.Button3};
  for (int i = 0; i < 3; ++i) {
    HWND Button = GetDlgItem(Dialog, Ids[i]);
    if (Out.Visible[i])
      SetWindowPos(Button, nullptr, Out.ButtonLeft[i], Out.ButtonTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    else
      ShowWindow(Button, SW_HIDE);
    if (Captions[i] != nullptr) SetWindowTextW(Button, Utf8ToWide(Captions[i]).c_str());
  }
}

void ReleaseEscapeKey() {
  BYTE State[256];
  if (!GetKeyboardState(State)) return;
  State[VK_ESCAPE] = 0;
  SetKeyboardState(State);
}

}  // namespace

INT_PTR TMessageDialog::DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_INITDIALOG:
      LayOut(Dialog, Params);
      break;
    case WM_COMMAND:
      if (GetKeyState(VK_ESCAPE) < 0) {
        // So that the host does not see the key as still held down.
        ReleaseEscapeKey();
        EndDialog(Dialog, MessageEscape);
      } else if (HIWORD(WParam) == BN_CLICKED) {
        switch (LOWORD(WParam)) {
          case IDC_MSG_BUTTON1: EndDialog(Dialog, MessageButton1); break;
          case IDC_MSG_BUTTON2: EndDialog(Dialog, MessageButton2); break;
          case IDC_MSG_BUTTON3: EndDialog(Dialog, MessageButton3); break;
          default: break;
        }
      }
      break;
    default:
      // The close box ends the dialog with MessageEscape in the base.
      break;
  }
  return DialogLookProc(Dialog, Msg, WParam, LParam);
}

int MessageDialogEx(HWND Owner, const std::string& Caption, const std::string& Text, BYTE ButtonCount,
                    const char* Button1, const char* Button2, const char* Button3) {
  TMessageDialog Dialog;
  Dialog.Params.Caption = Caption;
  Dialog.Params.Text = Text;
  Dialog.Params.Button1 = Button1;
  Dialog.Params.Button2 = Button2;
  Dialog.Params.Button3 = Button3;
  Dialog.Params.ButtonCount = ButtonCount;
  return static_cast<int>(Dialog.Execute(LanguageModule, Owner, false, "MSGDLG"));
}

int MessageDialog(HWND Owner, const std::string& Caption, const std::string& Text, BYTE ButtonCount) {
  return MessageDialogEx(Owner, Caption, Text, ButtonCount, nullptr, nullptr, nullptr);
}

#include "about_dialog.h"

#include <shellapi.h>

#include "../settings/html_help.h"
#include "../settings/language.h"
#include "../settings/text_ids.h"
#include "control_ids.h"
#include "dialog.h"
#include "ui_host.h"
#include "../settings/wide_text.h"

namespace {

const COLORREF LinkColour = RGB(0, 0, 255);

void OpenLink(HWND Dialog, const std::string& Target) {
  // A failure to open is not reported: there may simply be no mail program.
  ShellExecuteA(Dialog, "open", Target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::string MailLink() {
  std::string Subject = ProductCaption;
  for (size_t i = 0; (i = Subject.find(' ', i)) != std::string::npos; i += 3) Subject.replace(i, 1, "%20");
  return std::string("mailto:") + QUENRITH_SUPPORT_ADDRESS + "?subject=" + Subject;
}

}  // namespace

void ShowHelpContents(HWND Owner) { OpenHelpContents(Owner, HelpFile); }

LRESULT CALLBACK LinkControlProc(HWND Control, UINT Msg, WPARAM WParam, LPARAM LParam) {
  const auto* About = dynamic_cast<const TAboutDialog*>(TCustomDialog::Of(GetParent(Control)));
  if (About == nullptr) return DefWindowProcW(Control, Msg, WParam, LParam);
  if (Msg == WM_MOUSEMOVE && About->HandCursor != nullptr) SetCursor(About->HandCursor);
  return About->PreviousLinkProc != nullptr ? CallWindowProcW(About->PreviousLinkProc, Control, Msg, WParam, LParam)
                                            : DefWindowProcW(Control, Msg, WParam, LParam);
}

void TAboutDialog::Init(HWND Dialog) {
  for (int Id : {IDC_ABOUT_PRODUCT, IDC_ABOUT_DATE})
    SendDlgItemMessageA(Dialog, Id, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont.get()), FALSE);
  for (int Id : {IDC_ABOUT_MAIL, IDC_ABOUT_HOME}) {
    HWND Link = GetDlgItem(Dialog, Id);
    if (Link == nullptr) continue;
    SendMessageA(Link, WM_SETFONT, reinterpret_cast<WPARAM>(LinkFont.get()), FALSE);
    // Both link statics had the same static procedure before they were subclassed.
    const auto Previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(Link, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LinkControlProc)));
    if (Previous != LinkControlProc) PreviousLinkProc = Previous;
  }
  HandCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND));
  // The logo is the library's own, whichever module the template came from.
  Logo.reset(static_cast<HBITMAP>(LoadImageA(LibraryModule, "LOGO", IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
  if (Logo) {
    HANDLE Old = reinterpret_cast<HANDLE>(
        SendDlgItemMessageA(Dialog, IDC_ABOUT_LOGO, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(Logo.get())));
    if (Old != nullptr && Old != Logo.get()) DeleteObject(Old);
  }
  SetDlgItemTextW(Dialog, IDC_ABOUT_NOTICE, Utf8ToWide(LoadText(TXT_ABOUT_NOTICE)).c_str());
}

void TAboutDialog::ReleaseLogo(HWND Dialog) {
  // The static may show a copy of the logo; either way it gives back what it shows.
  HANDLE Shown = reinterpret_cast<HANDLE>(SendDlgItemMessageA(Dialog, IDC_ABOUT_LOGO, STM_SETIMAGE, IMAGE_BITMAP, 0));
  if (Shown != nullptr && Shown != Logo.get()) DeleteObject(Shown);
  Logo.reset();
}

INT_PTR TAboutDialog::DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_INITDIALOG:
      Init(Dialog);
      break;
    case WM_DRAWITEM: {
      const auto* Item = reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
      if (Item != nullptr && (Item->CtlID == IDC_ABOUT_MAIL || Item->CtlID == IDC_ABOUT_HOME))
        SetTextColor(Item->hDC, LinkColour);
      break;
    }
    case WM_DESTROY:
      ReleaseLogo(Dialog);
      break;
    case WM_COMMAND:
      // Escape and the close box end the dialog in the base.
      if (GetKeyState(VK_ESCAPE) < 0) break;
      // Buttons and the notifying statics both report a click as code 0.
      if (HIWORD(WParam) != BN_CLICKED) break;
      switch (LOWORD(WParam)) {
        case IDC_ABOUT_MAIL: OpenLink(Dialog, MailLink()); break;
        case IDC_ABOUT_HOME: OpenLink(Dialog, QUENRITH_HOME_PAGE); break;
        case IDC_ABOUT_CLOSE:
        case IDCANCEL: EndDialog(Dialog, 0); break;
        case IDC_ABOUT_SETTINGS: ShowSettings(Dialog); break;
        case IDC_ABOUT_HELP: ShowHelpContents(Dialog); break;
        default: break;
      }
      break;
    default:
      break;
  }
  return DialogLookProc(Dialog, Msg, WParam, LParam);
}

INT_PTR RunAboutBox(HWND Owner) {
  TAboutDialog About;
  return About.Execute(LanguageModule, Owner, false, "AboutDLG");
}

void ShowAboutBox(HWND Owner) { RunAboutBox(Owner); }

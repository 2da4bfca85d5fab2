#include "dialog.h"

#include <cstring>

#include "control_ids.h"
#include "gradient.h"
#include "ui_host.h"
#include "../settings/wide_text.h"

TFont BoldFont;
TFont LinkFont;

namespace {

const char* const SelfProperty = "SELF_";
const COLORREF White = RGB(255, 255, 255);
const COLORREF Blue = RGB(0, 0, 255);

TCustomDialog* DialogObject(HWND Dialog) { return static_cast<TCustomDialog*>(GetPropA(Dialog, SelfProperty)); }

// No exception may leave a window procedure: the window manager's frames are not ours.
INT_PTR Guarded(TCustomDialog* Object, HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  try {
    return Object->DialogProc(Dialog, Msg, WParam, LParam);
  } catch (...) {
    return 0;
  }
}

std::string ClassOf(HWND Window) {
  char Name[64] = {};
  GetClassNameA(Window, Name, sizeof(Name));
  CharUpperA(Name);
  return Name;
}

// What a control shows, as the W functions draw it.
std::wstring TextOf(HWND Window) {
  const int Length = GetWindowTextLengthW(Window);
  std::wstring Text(static_cast<size_t>(Length) + 1, L'\0');
  const int Got = GetWindowTextW(Window, &Text[0], Length + 1);
  Text.resize(Got > 0 ? static_cast<size_t>(Got) : 0);
  return Text;
}

void ConvertControl(HWND Dialog, HWND Control) {
  const std::string Class = ClassOf(Control);
  const LONG Style = GetWindowLongA(Control, GWL_STYLE);
  if (Class == "BUTTON") {
    const LONG Type = Style & BS_TYPEMASK;
    if (Type == BS_PUSHBUTTON || Type == BS_DEFPUSHBUTTON) {
      SetWindowLongPtrA(Control, GWLP_USERDATA, Type);
      SendMessageA(Control, BM_SETSTYLE, (Style & ~BS_TYPEMASK) | BS_OWNERDRAW, FALSE);
      if (Type == BS_DEFPUSHBUTTON) {
        SendMessageA(Control, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont.get()), FALSE);
        // An owner-drawn button no longer says it is the default; the dialog must still know.
        SendMessageA(Dialog, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(Control)), 0);
      }
    } else if (Type == BS_GROUPBOX) {
      SetWindowLongPtrA(Control, GWLP_USERDATA, GroupBoxKind);
      SetWindowLongA(Control, GWL_STYLE, (Style & ~BS_TYPEMASK) | BS_OWNERDRAW);
      EnableWindow(Control, FALSE);
    }
  } else if (Class == "STATIC") {
    const LONG Type = Style & SS_TYPEMASK;
    if (Type == SS_ICON && GetDlgCtrlID(Control) != IDC_MAIN_ICON) return;
    if (Type == SS_BITMAP || Type == SS_ETCHEDFRAME) return;
    // The static's own style, for DrawStatic: alignment, wrapping, SS_NOPREFIX, SS_EDITCONTROL.
    SetWindowLongPtrA(Control, GWLP_USERDATA, Style & 0xFFFF);
    SetWindowLongA(Control, GWL_STYLE, (Style & ~SS_TYPEMASK) | SS_OWNERDRAW);
  }
}

void DrawStatic(const DRAWITEMSTRUCT* Item, LONG_PTR Style) {
  if (Item->CtlID == IDC_MAIN_ICON) {
    HICON Icon = LoadIconA(LibraryModule, "MAINICON");
    if (Icon != nullptr) DrawIcon(Item->hDC, Item->rcItem.left, Item->rcItem.top, Icon);
    return;
  }
  const std::wstring Text = TextOf(Item->hwndItem);
  if (Text.empty()) return;
  UINT Format = DT_LEFT;
  if (Style & 0x01)
    Format = DT_CENTER;
  else if (Style & 0x02)
    Format = DT_RIGHT;
  Format |= (Style & 0x0C) ? DT_SINGLELINE : DT_WORDBREAK;
  if (Style & SS_NOPREFIX) Format |= DT_NOPREFIX;
  // Words wider than the control (long paths) are broken rather than cut.
  if (Style & SS_EDITCONTROL) Format |= DT_EDITCONTROL;
  RECT Rect = Item->rcItem;
  // A disabled label (of a read-only check box) is grey.
  const COLORREF OldColour =
      (Item->itemState & ODS_DISABLED) ? SetTextColor(Item->hDC, GetSysColor(COLOR_GRAYTEXT)) : CLR_INVALID;
  DrawTextW(Item->hDC, Text.c_str(), static_cast<int>(Text.size()), &Rect, Format);
  if (OldColour != CLR_INVALID) SetTextColor(Item->hDC, OldColour);
}

void DrawGroupBox(const DRAWITEMSTRUCT* Item) {
  const std::wstring Text = TextOf(Item->hwndItem);
  RECT Frame = Item->rcItem;
  if (!Text.empty()) {
    SIZE Extent = {};
    GetTextExtentPoint32W(Item->hDC, Text.c_str(), static_cast<int>(Text.size()), &Extent);
    const int Left = Item->rcItem.left + 9;
    TextOutW(Item->hDC, Left, Item->rcItem.top, Text.c_str(), static_cast<int>(Text.size()));
    ExcludeClipRect(Item->hDC, Left - 3, Item->rcItem.top, Left + Extent.cx + 3, Item->rcItem.top + 20);
  }
  Frame.top += 6;
  DrawEdge(Item->hDC, &Frame, EDGE_ETCHED, BF_RECT);
}

void DrawPushButton(const DRAWITEMSTRUCT* Item) {
  HDC DC = Item->hDC;
  RECT Rect = Item->rcItem;
  // A one-pixel frame without its corner pixels.
  MoveToEx(DC, Rect.left + 1, Rect.top, nullptr);
  LineTo(DC, Rect.right - 1, Rect.top);
  MoveToEx(DC, Rect.right - 1, Rect.top + 1, nullptr);
  LineTo(DC, Rect.right - 1, Rect.bottom - 1);
  MoveToEx(DC, Rect.right - 2, Rect.bottom - 1, nullptr);
  LineTo(DC, Rect.left, Rect.bottom - 1);
  MoveToEx(DC, Rect.left, Rect.bottom - 2, nullptr);
  LineTo(DC, Rect.left, Rect.top);
  InflateRect(&Rect, -1, -1);
  RECT Caption = Rect;
  const COLORREF Face = GetSysColor(COLOR_BTNFACE);
  if (Item->itemState & ODS_SELECTED) {
    FillGradient(DC, Face, White, Rect, GradientVertical);
    RECT Edge = Rect;
    Edge.right -= 1;
    Edge.bottom -= 1;
    DrawEdge(DC, &Edge, BDR_SUNKENOUTER, BF_RECT);
    OffsetRect(&Caption, 1, 1);
  } else {
    FillGradient(DC, White, Face, Rect, GradientVertical);
    DrawEdge(DC, &Rect, BDR_RAISEDINNER, BF_RECT);
  }
  const bool Grey = (Item->itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
  const COLORREF OldColour = SetTextColor(DC, Grey ? GetSysColor(COLOR_GRAYTEXT) : Blue);
  const std::wstring Text = TextOf(Item->hwndItem);
  DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &Caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetTextColor(DC, OldColour);
  if (Item->itemState & ODS_FOCUS) {
    Caption.left += 1;
    Caption.top += 1;
    Caption.right -= 2;
    Caption.bottom -= 2;
    SetBkMode(DC, OPAQUE);
    DrawFocusRect(DC, &Caption);
  }
}

}  // namespace

INT_PTR TCustomDialog::Execute(HMODULE Module, HWND Owner, bool AFreeOnClose, const char* Template) {
  FreeOnClose = AFreeOnClose;
  Modal = true;
  TemplateName = Utf8ToWide(Template);
  return DialogBoxParamW(Module, TemplateName.c_str(), Owner, CustomDialogProc, reinterpret_cast<LPARAM>(this));
}

bool TCustomDialog::Create(HMODULE Module, HWND Owner, const char* Template) {
  Modal = false;
  TemplateName = Utf8ToWide(Template);
  Handle = CreateDialogParamW(Module, TemplateName.c_str(), Owner, CustomDialogProc, reinterpret_cast<LPARAM>(this));
  return Handle != nullptr;
}

PROPSHEETPAGEW TCustomDialog::Page(HMODULE Module, const char* Template) {
  TemplateName = Utf8ToWide(Template);
  PROPSHEETPAGEW Page = {};
  Page.dwSize = sizeof(Page);
  Page.dwFlags = PSP_DEFAULT;
  Page.hInstance = Module;
  Page.pszTemplate = TemplateName.c_str();
  Page.pfnDlgProc = CustomPageProc;
  Page.lParam = reinterpret_cast<LPARAM>(this);
  return Page;
}

TCustomDialog* TCustomDialog::Of(HWND Window) { return DialogObject(Window); }

void TCustomDialog::Unbind() {
  if (Handle != nullptr && DialogObject(Handle) == this) RemovePropA(Handle, SelfProperty);
}

namespace {

// What dialogs and pages share once the object is known: binding at WM_INITDIALOG, the object
// freed after WM_DESTROY when it asked for that, the guard around every call.
INT_PTR BoundProc(TCustomDialog* Bound, HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_INITDIALOG:
      if (Bound == nullptr) return 0;
      SetPropA(Dialog, SelfProperty, Bound);
      Bound->Handle = Dialog;
      Guarded(Bound, Dialog, Msg, WParam, LParam);
      return 0;
    case WM_DESTROY: {
      TCustomDialog* Object = DialogObject(Dialog);
      if (Object == nullptr) return 0;
      Guarded(Object, Dialog, Msg, WParam, LParam);
      if (Object->FreeOnClose) {
        RemovePropA(Dialog, SelfProperty);
        delete Object;
      }
      return 0;
    }
    default: {
      TCustomDialog* Object = DialogObject(Dialog);
      return Object != nullptr ? Guarded(Object, Dialog, Msg, WParam, LParam) : 0;
    }
  }
}

}  // namespace

INT_PTR CALLBACK CustomDialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_INITDIALOG) return BoundProc(reinterpret_cast<TCustomDialog*>(LParam), Dialog, Msg, WParam, LParam);
  const TCustomDialog* Object = DialogObject(Dialog);
  if (Object != nullptr && Object->Modal) {
    if (Msg == WM_CLOSE || (Msg == WM_COMMAND && GetKeyState(VK_ESCAPE) < 0)) EndDialog(Dialog, 0);
  }
  return BoundProc(nullptr, Dialog, Msg, WParam, LParam);
}

INT_PTR CALLBACK CustomPageProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_INITDIALOG) {
    const auto* Sheet = reinterpret_cast<const PROPSHEETPAGEW*>(LParam);
    return BoundProc(Sheet != nullptr ? reinterpret_cast<TCustomDialog*>(Sheet->lParam) : nullptr, Page, Msg, WParam,
                     LParam);
  }
  return BoundProc(nullptr, Page, Msg, WParam, LParam);
}

void FillGradient(HDC DC, COLORREF From, COLORREF To, const RECT& Rect, TGradientDirection Direction) {
  const int W = Rect.right - Rect.left;
  const int H = Rect.bottom - Rect.top;
  if (W <= 0 || H <= 0) return;
  const bool Horizontal = Direction == GradientHorizontal;
  const int Along = Horizontal ? W : H;
  const int Across = Horizontal ? H : W;
  // The bitmap outlives the memory DC it is selected into.
  TBitmap Bitmap(CreateCompatibleBitmap(DC, W, H));
  TMemoryDC Memory(CreateCompatibleDC(DC));
  TSelection Selected(Memory.get(), Bitmap.get());
  const TRgb A{GetRValue(From), GetGValue(From), GetBValue(From)};
  const TRgb B{GetRValue(To), GetGValue(To), GetBValue(To)};
  // One line of the gradient, in runs of equal colour...
  for (const TGradientRun& Run : GradientRuns(A, B, Along)) {
    TBrush Brush(CreateSolidBrush(RGB(Run.Colour.R, Run.Colour.G, Run.Colour.B)));
    RECT Line = Horizontal ? RECT{Run.Start, 0, Run.Start + Run.Length, 1} : RECT{0, Run.Start, 1, Run.Start + Run.Length};
    FillRect(Memory.get(), &Line, Brush.get());
  }
  // ...then copied across by doubling what is already there.
  for (int k = 1; k < Across; k *= 2) {
    const int n = (2 * k <= Across) ? k : Across - k;
    if (Horizontal)
      BitBlt(Memory.get(), 0, k, W, n, Memory.get(), 0, 0, SRCCOPY);
    else
      BitBlt(Memory.get(), k, 0, n, H, Memory.get(), 0, 0, SRCCOPY);
  }
  BitBlt(DC, Rect.left, Rect.top, W, H, Memory.get(), 0, 0, SRCCOPY);
}

void PaintBackground(HWND Dialog) {
  PAINTSTRUCT Paint;
  HDC DC = BeginPaint(Dialog, &Paint);
  RECT Client;
  GetClientRect(Dialog, &Client);
  FillGradient(DC, GetSysColor(COLOR_BTNFACE), White, Client, GradientHorizontal);
  EndPaint(Dialog, &Paint);
}

void DrawOwnerControl(const DRAWITEMSTRUCT* Item) {
  if (Item == nullptr) return;
  SetBkMode(Item->hDC, TRANSPARENT);
  const LONG_PTR Kind = GetWindowLongPtrA(Item->hwndItem, GWLP_USERDATA);
  if (Item->CtlType == ODT_STATIC) {
    DrawStatic(Item, Kind);
  } else if (Item->CtlType == ODT_BUTTON) {
    if (Kind == GroupBoxKind)
      DrawGroupBox(Item);
    else if (Kind == BS_PUSHBUTTON || Kind == BS_DEFPUSHBUTTON)
      DrawPushButton(Item);
  }
}

INT_PTR DialogLookProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_PAINT:
      PaintBackground(Dialog);
      return 1;
    case WM_DRAWITEM:
      DrawOwnerControl(reinterpret_cast<const DRAWITEMSTRUCT*>(LParam));
      return 1;
    case WM_INITDIALOG:
      for (HWND Child = GetWindow(Dialog, GW_CHILD); Child != nullptr; Child = GetWindow(Child, GW_HWNDNEXT))
        ConvertControl(Dialog, Child);
      return 0;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      if (ClassOf(reinterpret_cast<HWND>(LParam)) == "BUTTON") {
        SetBkMode(reinterpret_cast<HDC>(WParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
      }
      return 0;
    default:
      return 0;
  }
}

void CreateDialogFonts() {
  BoldFont.reset(CreateFontA(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif"));
  LinkFont.reset(CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif"));
}

void DeleteDialogFonts() {
  BoldFont.reset();
  LinkFont.reset();
}

// The dialog framework: a dialog (modal or modeless) or property page bound to its object, and the
// common owner-drawn look that every dialog of the plugin passes its messages through.
#pragma once

#include <windows.h>
#include <prsht.h>

#include <string>

#include "handles.h"

// A dialog window bound to its object: from WM_INITDIALOG on every message of the window goes to
// DialogProc, and no exception DialogProc throws leaves the window procedure (the message then
// answers 0). The object outlives its window unless FreeOnClose.
class TCustomDialog {
 public:
  HWND Handle = nullptr;
  bool FreeOnClose = false;

  TCustomDialog() = default;
  virtual ~TCustomDialog() = default;
  TCustomDialog(const TCustomDialog&) = delete;
  TCustomDialog& operator=(const TCustomDialog&) = delete;
  virtual INT_PTR DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) = 0;

  // Runs Template of Module modally; returns what the dialog ended with, or -1 when it could not
  // be created. With AFreeOnClose the object is gone when this returns. The close box and Escape
  // end it with 0.
  INT_PTR Execute(HMODULE Module, HWND Owner, bool AFreeOnClose, const char* Template);
  // Creates Template of Module modeless; false when it could not be created.
  bool Create(HMODULE Module, HWND Owner, const char* Template);
  // A property page of Template of Module whose window is bound to this object (its lParam); the
  // page refers to the object's copy of the name. Every window of the plugin is a Unicode one.
  PROPSHEETPAGEW Page(HMODULE Module, const char* Template);

  // The object Window is bound to, or nullptr.
  static TCustomDialog* Of(HWND Window);

 protected:
  // The window no longer reaches this object: before an owner destroys the window itself.
  void Unbind();

 private:
  bool Modal = false;
  std::wstring TemplateName;
  friend INT_PTR CALLBACK CustomDialogProc(HWND, UINT, WPARAM, LPARAM);
  friend INT_PTR CALLBACK CustomPageProc(HWND, UINT, WPARAM, LPARAM);
};

INT_PTR CALLBACK CustomDialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam);
// A page's WM_INITDIALOG carries its PROPSHEETPAGE, whose lParam is the object.
INT_PTR CALLBACK CustomPageProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam);

// Every dialog procedure ends by returning this for the same message.
INT_PTR DialogLookProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam);

enum TGradientDirection { GradientHorizontal, GradientVertical };

void PaintBackground(HWND Dialog);
void FillGradient(HDC DC, COLORREF From, COLORREF To, const RECT& Rect, TGradientDirection Direction);
void DrawOwnerControl(const DRAWITEMSTRUCT* Item);

// The default buttons' and the About box's fonts, made at load and deleted at unload.
extern TFont BoldFont;
extern TFont LinkFont;
void CreateDialogFonts();
void DeleteDialogFonts();

// Kind stored in a converted control's user data for a group box.
constexpr LONG_PTR GroupBoxKind = 7;

// The dialog framework: a modal dialog bound to an object, and the common owner-drawn look that
// every dialog of the plugin passes its messages through.
#pragma once

#include <windows.h>

class TCustomDialog {
 public:
  HWND Handle = nullptr;
  bool FreeOnClose = false;

  virtual ~TCustomDialog() = default;
  virtual INT_PTR DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) = 0;

  // Runs Template of Module modally; returns what the dialog ended with, or -1 when it could not
  // be created. With AFreeOnClose the object is gone when this returns.
  INT_PTR Execute(HMODULE Module, HWND Owner, bool AFreeOnClose, const char* Template);
};

INT_PTR CALLBACK CustomDialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam);

// Every dialog procedure ends by returning this for the same message.
INT_PTR DialogLookProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam);

enum TGradientDirection { GradientHorizontal, GradientVertical };

void PaintBackground(HWND Dialog);
void FillGradient(HDC DC, COLORREF From, COLORREF To, const RECT& Rect, TGradientDirection Direction);
void DrawOwnerControl(const DRAWITEMSTRUCT* Item);

extern HFONT BoldFont;
extern HFONT LinkFont;
void CreateDialogFonts();
void DeleteDialogFonts();

// Kind stored in a converted control's user data for a group box.
constexpr LONG_PTR GroupBoxKind = 7;

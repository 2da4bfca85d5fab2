// The About box: the plugin's front door at the first start and for the properties of the plugin
// root. From it the user opens the help file and the settings sheet.
#pragma once

#include <windows.h>

#include "dialog.h"
#include "settings_dialog.h"

class TAboutDialog : public TCustomDialog {
 public:
  HCURSOR HandCursor = nullptr;  // shown over the links
  WNDPROC PreviousLinkProc = nullptr;  // the links' procedure before LinkControlProc
  TBitmap Logo;

  INT_PTR DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) override;

 private:
  void Init(HWND Dialog);
  void ReleaseLogo(HWND Dialog);
};

// Runs the About box modally from LanguageModule's template; it ends with 0 (-1 when the
// template could not be loaded).
INT_PTR RunAboutBox(HWND Owner);
void ShowAboutBox(HWND Owner);

// The links' procedure: the About box's hand cursor over them.
LRESULT CALLBACK LinkControlProc(HWND Control, UINT Msg, WPARAM WParam, LPARAM LParam);

// Opens the help file's contents, quietly doing nothing when there is no help file.
void ShowHelpContents(HWND Owner);

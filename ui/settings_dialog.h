// The settings sheet: the Language page and the FAT Options page, which edit GlobalSettings.
#pragma once

#include <windows.h>

#include "dialog.h"

// Runs the sheet modally (Owner: the About box), stores its values, announces a changed language
// and lets every existing engine reload its default options.
void ShowSettings(HWND Owner);

// The Language page: the built-in texts and the usable language modules; leaving it takes the
// focused row into GlobalSettings.
class TLanguagePage : public TCustomDialog {
 public:
  INT_PTR DialogProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) override;
};

// The FAT Options page: the default recovery options; leaving it takes them into GlobalSettings.
class TFatOptionsPage : public TCustomDialog {
 public:
  INT_PTR DialogProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) override;
};

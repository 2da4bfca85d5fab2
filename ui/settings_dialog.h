// The settings sheet: the Language page and the FAT Options page, which edit GlobalSettings.
#pragma once

#include <windows.h>

// Runs the sheet modally (Owner: the About box), stores its values, announces a changed language
// and lets every existing engine reload its default options.
void ShowSettings(HWND Owner);

INT_PTR CALLBACK LanguagePageProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam);
INT_PTR CALLBACK FatOptionsPageProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam);

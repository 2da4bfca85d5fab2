// The About box: the plugin's front door at the first start and for the properties of the plugin
// root. From it the user opens the help file and the settings sheet.
#pragma once

#include <windows.h>

#include "settings_dialog.h"

// Runs the About box modally from LanguageModule's template; it ends with 0.
void ShowAboutBox(HWND Owner);

INT_PTR CALLBACK AboutDialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK LinkControlProc(HWND Control, UINT Msg, WPARAM WParam, LPARAM LParam);

// Opens the help file's contents, quietly doing nothing when there is no help file.
void ShowHelpContents(HWND Owner);

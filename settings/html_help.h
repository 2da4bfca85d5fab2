// Help files: HTML Help (.chm, shown by the system's hhctrl.ocx) when there is one, else the old
// WinHelp file (.hlp), else nothing. hhctrl.ocx is loaded when help is first asked for, so the
// library imports only the system's own DLLs.
#pragma once

#include <windows.h>

#include <string>

// HtmlHelpA's form. Tests put a recorder in its place to see what would be handed over.
using THtmlHelpFunction = HWND(WINAPI*)(HWND Caller, LPCSTR File, UINT Command, DWORD_PTR Data);

// Replaces the HTML Help call (nullptr: the system's again); returns the one in force before.
THtmlHelpFunction SetHtmlHelpFunction(THtmlHelpFunction Function);
// HtmlHelpA of hhctrl.ocx, loaded on first use; nullptr when the system has none.
THtmlHelpFunction SystemHtmlHelp();

// Path with its extension (after the last dot of the file name) replaced by Extension.
std::string WithHelpExtension(const std::string& Path, const char* Extension);

// Opens the contents of help file HelpPath (either extension: the .chm beside it is tried first).
void OpenHelpContents(HWND Owner, const std::string& HelpPath);
// Shows the pop-up text of a control's help context id; MousePos is where it was asked for.
void OpenContextPopup(HWND Control, const std::string& HelpPath, DWORD ContextId, POINT MousePos);

// The name of the pop-up text file inside every .chm of the plugin.
constexpr const char* HelpPopupFile = "popups.txt";

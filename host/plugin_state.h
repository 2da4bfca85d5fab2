// Process-wide state of the loaded plugin. Everything runs on the host's thread; nothing is locked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "../engine/volume.h"
#include "../ui/ui_host.h"
#include "host_api.h"

constexpr const char* RootName = "Erased files";
// LibraryModule, ParentWindow, HelpFile and ProductCaption are declared for the dialogs in
// ui/ui_host.h.

extern std::string PluginFolder;     // folder of the library, with a trailing backslash
extern int PluginNumber;
extern tProgressProc ProgressProc;    // FsInit's
extern tProgressProcW ProgressProcW;  // FsInitW's: a host may call both
// Which of the host's two sets of functions the call in progress came in through: the ANSI
// functions take and give names in the ANSI code page, the Unicode ones in UTF-16 (UTF-8 inside).
enum class TNameForm : uint8_t { Ansi, Unicode };
extern TNameForm CallForm;
extern HICON SmallFolderIcon;
extern HICON LargeFolderIcon;
extern std::string DefaultHelpFile;
// The NTFS drives' rescan entry: in the ANSI code page for the ANSI functions, and in UTF-8.
extern std::string RescanEntryName;
extern std::string RescanEntryUnicodeName;
extern bool ListingBlocked;
extern bool TextSearchBlocked;
extern bool SameDiskWarning;
// The path the host listed last; empty when the host is at the plugin's root.
extern std::string LastListedPath;
// True on the NT family of Windows; set when the library loads, handed to every engine made.
extern bool PlatformIsNT;

// Load-time steps, in order: version record, platform flag, folders, parent window, fonts.
void LibraryLoad(HMODULE Module);
// Unload: settings file, engines, fonts.
void LibraryUnload();

// Makes the window that is active now the owner of whatever the plugin shows.
void RefreshParentWindow();

// The general notice: product caption, one OK button; Text in UTF-8.
void ShowPluginMessage(const std::string& Text);
void ShowPluginMessage(HWND Owner, const std::string& Text);

// The open-failure text for a system error: 505 for access denied, 504 for a sharing violation,
// else 503 with the number in place of its "%d".
std::string OpenFailureText(DWORD Error);
// Shows that text in the message dialog, owned by ParentWindow, under the product caption.
void ReportOpenFailure(DWORD Error);
// The platform's reader for a drive, reporting a drive that does not open with ReportOpenFailure:
// the volume factory of the plugin.
std::unique_ptr<TVolume> CreatePluginVolume(uint8_t DriveNumber, bool IsNT);

// The FsInit steps (the exported function calls this).
// FsInit and FsInitW: each keeps its own progress callback.
int InitPlugin(int PluginNr, tProgressProc Progress);
int InitPluginW(int PluginNr, tProgressProcW Progress);
// The host's FsSetDefaultParams: the full name of its own INI file. When the library's folder
// cannot be written, Quenrith.ini is kept in that file's folder from then on (the settings shipped
// beside the library are copied there once), and the first-start About box shows then.
void SetHostIniName(const char* DefaultIniName);
// The About box on the first start ("First Time" in the INI file, true when missing), then never
// again.
void ShowFirstRunAbout();

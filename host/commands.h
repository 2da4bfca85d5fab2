// The host's commands on an item (open, properties) and the icons the plugin draws itself.
#pragma once

#include <windows.h>

// FsExecuteFile: "open" recovers an erased file interactively or rescans an NTFS drive from its
// rescan entry (the buffer then names the folder to show); "properties" shows the disk's or the
// entry's sheet, or the About box at the plugin root. Other verbs do nothing.
int ExecuteFile(HWND MainWin, char* RemoteName, const char* Verb);

// FsExtractCustomIcon: the plugin's folder icons for erased folders, the real drive's icon for a
// drive item and a rescan entry; the host's default for everything else.
int ExtractCustomIcon(const char* RemoteName, int ExtractFlags, HICON* TheIcon);

// The host's commands on an item (open, properties) and the icons the plugin draws itself.
#pragma once

#include <windows.h>

#include <string>

// FsExecuteFile: "open" recovers an erased file interactively or rescans an NTFS drive from its
// rescan entry (the buffer then names the folder to show); "properties" shows the disk's or the
// entry's sheet, or the About box at the plugin root. Other verbs do nothing.
// RemotePath and Verb come in the form of the call (CallForm); a symbolic link's target comes
// back in NewPath, in the same form, for the host's buffer.
int ExecuteFile(HWND MainWin, const std::string& RemotePath, const std::string& Verb, std::string& NewPath);

// FsExtractCustomIcon: the plugin's folder icons for erased folders, the real drive's icon for a
// drive item and a rescan entry; the host's default for everything else.
int ExtractCustomIcon(const std::string& RemoteName, int ExtractFlags, HICON* TheIcon);

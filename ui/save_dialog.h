// The recovery destination dialog: where recovered files go (with the recently used folders),
// and, on FAT volumes, the engine's recovery options.
#pragma once

#include <string>

#include "../fat/fat_options.h"
#include "dialog.h"

class TFileSystem;

class TSaveDialog : public TCustomDialog {
 public:
  TFileSystem* Engine = nullptr;
  // The FAT engine's options: the dialog opens with the last choice and stores the new one with an
  // accepted destination. None for NTFS.
  TFatOptions* Options = nullptr;
  INT_PTR DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) override;
};

// Asks Engine's user for the destination (FATSAVEDLG or NTFSSAVEDLG by FileSystemName) and, with
// Options, for the FAT recovery options; on acceptance Folder holds it with a trailing backslash,
// Options the choice, and the progress dialog is shown.
bool ChooseDestination(TFileSystem& Engine, std::string& Folder, TFatOptions* Options);
// Path := the path box's text; false, after telling the user why, when it is not a usable
// destination or lies on the volume being recovered from.
bool ValidateDestination(TSaveDialog& Dialog, HWND Window, std::string& Path);
bool BrowseForFolder(HWND Owner, const std::string& Title, std::string& Path);
std::string AddBackslash(const std::string& Path);

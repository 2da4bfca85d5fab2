// The host's listings: the drives at the plugin root, and the folders of a drive's tree.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "../engine/file_rec.h"
#include "drive_table.h"

struct TFindHandle {
  uint8_t Kind;       // 0 = the drives, 1 = a folder's entries
  TFileRec* Current;  // the entry last returned (kind 1)
  int32_t Index;      // 1-based position in Drives.Letters of the drive last returned (kind 0)
  TEngineRef Engine;  // the engine a kind-1 listing holds while it is open
};

// A folder of a drive's tree, open: the reference that keeps the tree, and the first entry.
struct TOpenFolder {
  TEngineRef Engine;
  TFileRec* First = nullptr;  // nullptr when the folder is empty
};

HANDLE ListFirst(const char* Path, WIN32_FIND_DATAA* FindData);
BOOL ListNext(HANDLE Handle, WIN32_FIND_DATAA* FindData);
int ListClose(HANDLE Handle);

// Turns a plugin path ("\C:\A\B", any case, with or without a trailing backslash) into the drive's
// engine with the folder scanned; false, holding nothing, when the drive, its volume or the
// folder is not there.
bool OpenFolder(const std::string& PluginPath, TOpenFolder& Folder);
// Looks an item up by its remote path ("\C:\DOCS\A.TXT"); on success Entry is a refreshed copy.
bool FindEntry(const std::string& RemotePath, TFileRec& Entry);

void FillDriveItem(char Letter, WIN32_FIND_DATAA* FindData);
void FillEntryItem(const TFileRec& Entry, WIN32_FIND_DATAA* FindData);

// The host's listings: the drives at the plugin root, and the folders of a drive's tree.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct TFindHandle {
  uint8_t Kind;   // 0 = the drives, 1 = a folder's entries
  int32_t Index;  // 1-based position in Drives.Letters of the drive last returned (kind 0)
  char Drive;     // the drive whose engine a kind-1 listing holds
};

HANDLE ListFirst(const char* Path, WIN32_FIND_DATAA* FindData);
BOOL ListNext(HANDLE Handle, WIN32_FIND_DATAA* FindData);
int ListClose(HANDLE Handle);

// Resolves an upper-case drive path with a trailing backslash, holding one engine reference on
// success.
bool FindFolder(const std::string& Path);

void FillDriveItem(char Letter, WIN32_FIND_DATAA* FindData);

// The host's listings: the drives at the plugin root, and the folders of a drive's tree.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "../engine/file_rec.h"

// What a listing handle goes through.
enum class TFindKind : uint8_t {
  Drives,  // the drives at the plugin root
  Folder,  // a folder's entries
};

struct TFindHandle {
  TFindKind Kind;
  TFileRec* Current;  // the entry last returned (Folder)
  int32_t Index;      // 1-based position in Drives.Letters of the drive last returned (Drives)
  char Drive;         // the drive whose engine a Folder listing holds
};

HANDLE ListFirst(const char* Path, WIN32_FIND_DATAA* FindData);
BOOL ListNext(HANDLE Handle, WIN32_FIND_DATAA* FindData);
int ListClose(HANDLE Handle);

// Resolves an upper-case drive path with a trailing backslash. On success First is the folder's
// first entry (nullptr when empty) and the caller holds one engine reference.
bool FindFolder(const std::string& Path, TFileRec*& First);
// Looks an item up by its remote path ("\C:\DOCS\A.TXT"); on success Entry is a refreshed copy.
bool FindEntry(const std::string& RemotePath, TFileRec& Entry);

void FillDriveItem(char Letter, WIN32_FIND_DATAA* FindData);
void FillEntryItem(const TFileRec& Entry, WIN32_FIND_DATAA* FindData);

// The host's listings: the drives at the plugin root, and the folders of a drive's tree.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "../engine/file_rec.h"
#include "drive_table.h"
#include "plugin_state.h"

// What a listing handle goes through.
enum class TFindKind : uint8_t {
  Drives,  // the drives at the plugin root
  Folder,  // a folder's entries
};

struct TFindHandle {
  TFindKind Kind;
  TFileRec* Current;  // the entry last returned (Folder)
  int32_t Index;      // 1-based position in Drives.Letters of the drive last returned (Drives)
  TEngineRef Engine;  // the engine a Folder listing holds while it is open
};

// A folder of a drive's tree, open: the reference that keeps the tree, and the first entry.
struct TOpenFolder {
  TEngineRef Engine;
  TFileRec* First = nullptr;  // nullptr when the folder is empty
  std::string EnginePath;     // the folder as the engine names it: "C:\A\B\", ANSI names, upper case
};

// Paths come in the form of the call (Form): ANSI, or UTF-8 made from the host's UTF-16.
HANDLE ListFirst(const char* Path, WIN32_FIND_DATAA* FindData);
BOOL ListNext(HANDLE Handle, WIN32_FIND_DATAA* FindData);
HANDLE ListFirstW(const std::string& Path, WIN32_FIND_DATAW* FindData);
BOOL ListNextW(HANDLE Handle, WIN32_FIND_DATAW* FindData);
int ListClose(HANDLE Handle);

// Turns a plugin path ("\C:\A\B", any case, with or without a trailing backslash) into the drive's
// engine with the folder scanned; false, holding nothing, when the drive, its volume or the
// folder is not there. A Unicode path names the folders by their Unicode names.
bool OpenFolder(const std::string& PluginPath, TOpenFolder& Folder, TNameForm Form = TNameForm::Ansi);
// Looks an item up by its remote path ("\C:\DOCS\A.TXT"); on success Entry is a refreshed copy.
bool FindEntry(const std::string& RemotePath, TFileRec& Entry, TNameForm Form = TNameForm::Ansi);

void FillDriveItem(char Letter, WIN32_FIND_DATAA* FindData);
void FillEntryItem(const TFileRec& Entry, WIN32_FIND_DATAA* FindData);
void FillDriveItemW(char Letter, WIN32_FIND_DATAW* FindData);
void FillEntryItemW(const TFileRec& Entry, WIN32_FIND_DATAW* FindData);

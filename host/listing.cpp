#include "listing.h"

#include <cstdlib>
#include <cstring>

#include "../disk/dos_time.h"
#include "../engine/tree_walk.h"
#include "dos_file_time.h"
#include "drive_table.h"
#include "host_api.h"
#include "plugin_state.h"

namespace {

void NoTime(FILETIME& Time) {
  Time.dwLowDateTime = FS_TIME_UNKNOWN_LOW;
  Time.dwHighDateTime = FS_TIME_UNKNOWN_HIGH;
}

FILETIME DosToFileTime(uint16_t Date, uint16_t Time, uint16_t Milliseconds) {
  FILETIME f;
  DosFileTime(Date, Time, Milliseconds, f);
  return f;
}

std::string Upper(std::string Text) {
  if (!Text.empty()) CharUpperBuffA(&Text[0], static_cast<DWORD>(Text.size()));
  return Text;
}

}  // namespace

void FillDriveItem(char Letter, WIN32_FIND_DATAA* FindData) {
  ZeroMemory(FindData, sizeof(*FindData));
  FindData->cFileName[0] = Letter;
  FindData->cFileName[1] = ':';
  FindData->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  NoTime(FindData->ftLastWriteTime);
}

void FillEntryItem(const TFileRec& Entry, WIN32_FIND_DATAA* FindData) {
  ZeroMemory(FindData, sizeof(*FindData));
  lstrcpynA(FindData->cFileName, Entry.Name.c_str(), MAX_PATH);
  FindData->dwFileAttributes = Entry.Attributes;
  FindData->nFileSizeLow = Entry.IsFolder() ? 0 : static_cast<DWORD>(Entry.SizeTextValue());
  if (!Entry.HasListedTime())
    NoTime(FindData->ftLastWriteTime);
  else
    FindData->ftLastWriteTime = DosToFileTime(Entry.WriteDate, Entry.WriteTime, 0);
  FindData->ftCreationTime = DosToFileTime(Entry.CreateDate, Entry.CreateTime, Entry.CreateTimeFine);
  FindData->ftLastAccessTime = DosToFileTime(Entry.AccessDate, 0, 0);
}

bool OpenFolder(const std::string& PluginPath, TOpenFolder& Folder) {
  Folder = TOpenFolder();
  std::string Path = PluginPath.size() > 1 ? Upper(PluginPath.substr(1)) : std::string();
  if (Path.empty()) return false;
  if (Path.back() != '\\') Path.push_back('\\');
  TEngineRef Engine(Path[0]);
  if (!Engine) return false;
  if (!Engine.Get()->Valid) {
    // Dropped so that the next visit tries the volume again.
    Engine.DropEngine();
    return false;
  }
  if (!OpenFolder(*Engine.Get(), Path, Folder.First)) return false;
  Folder.Engine = std::move(Engine);
  return true;
}

namespace {

enum class TListingStart { Nothing, Drives, Folder };

// The start of every listing, and of every lookup that goes the way of one: what Path shows.
// Drives: the plugin root, with drives to list. Folder: Open holds the folder's engine and its
// first entry. Nothing: the last error says why, when it is not the engine's to tell.
TListingStart StartListing(const char* Path, TOpenFolder& Open) {
  RefreshParentWindow();
  if (ListingBlocked) {
    SetLastError(ERROR_NO_MORE_FILES);
    return TListingStart::Nothing;
  }
  const std::string Rest = (Path != nullptr && Path[0] != '\0') ? std::string(Path + 1) : std::string();
  if (Rest.empty()) {
    LastPath.clear();
    if (Drives.Count == 0) {
      SetLastError(ERROR_NO_MORE_FILES);
      return TListingStart::Nothing;
    }
    return TListingStart::Drives;
  }
  if (TextSearchBlocked) {
    SetLastError(ERROR_NO_MORE_FILES);
    LastPath = Rest;
    return TListingStart::Nothing;
  }
  if (!OpenFolder(Path, Open)) return TListingStart::Nothing;
  LastPath = Upper(Rest);
  if (Open.First == nullptr) {
    SetLastError(ERROR_NO_MORE_FILES);
    Open.Engine.Release();
    return TListingStart::Nothing;
  }
  return TListingStart::Folder;
}

}  // namespace

HANDLE ListFirst(const char* Path, WIN32_FIND_DATAA* FindData) {
  if (!ListingBlocked) ZeroMemory(FindData, sizeof(*FindData));
  TOpenFolder Open;
  switch (StartListing(Path, Open)) {
    case TListingStart::Drives: {
      auto* Handle = new TFindHandle{0, nullptr, 1, TEngineRef()};
      FillDriveItem(Drives.Letters[0], FindData);
      return reinterpret_cast<HANDLE>(Handle);
    }
    case TListingStart::Folder: {
      auto* Handle = new TFindHandle{1, Open.First, 0, std::move(Open.Engine)};
      FillEntryItem(*Open.First, FindData);
      return reinterpret_cast<HANDLE>(Handle);
    }
    case TListingStart::Nothing:
      break;
  }
  return INVALID_HANDLE_VALUE;
}

BOOL ListNext(HANDLE Handle, WIN32_FIND_DATAA* FindData) {
  RefreshParentWindow();
  if (Handle == INVALID_HANDLE_VALUE || Handle == nullptr) return FALSE;
  auto* Find = reinterpret_cast<TFindHandle*>(Handle);
  if (Find->Kind == 0) {
    if (Drives.Count > Find->Index) {
      ++Find->Index;
      FillDriveItem(Drives.Letters[static_cast<size_t>(Find->Index - 1)], FindData);
      return TRUE;
    }
    return FALSE;
  }
  if (Find->Kind == 1 && Find->Current != nullptr && Find->Current->NextSibling != nullptr) {
    Find->Current = Find->Current->NextSibling;
    FillEntryItem(*Find->Current, FindData);
    return TRUE;
  }
  return FALSE;
}

int ListClose(HANDLE Handle) {
  RefreshParentWindow();
  if (Handle == INVALID_HANDLE_VALUE || Handle == nullptr) return 0;
  // The handle's engine reference goes with it.
  delete reinterpret_cast<TFindHandle*>(Handle);
  return 0;
}

bool FindEntry(const std::string& RemotePath, TFileRec& Entry) {
  if (RemotePath.empty()) return false;
  const std::string Path = Upper(RemotePath);
  const size_t Slash = Path.find_last_of('\\');
  if (Slash == std::string::npos) return false;
  const std::string FolderPart = Path.substr(0, Slash + 1);
  const std::string Name = Path.substr(Slash + 1, 1000);
  TOpenFolder Open;
  if (StartListing(FolderPart.c_str(), Open) != TListingStart::Folder) return false;
  for (TFileRec* Rec = Open.First; Rec != nullptr; Rec = Rec->NextSibling) {
    if (Rec->UpperName != Name) continue;
    if (TFileSystem* Engine = Open.Engine.Get()) Engine->AnalyzeEntry(*Rec);
    Entry = *Rec;
    return true;
  }
  return false;
}

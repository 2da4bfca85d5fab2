#include "listing.h"

#include <cstring>

#include "drive_table.h"
#include "host_api.h"
#include "plugin_state.h"

void FillDriveItem(char Letter, WIN32_FIND_DATAA* FindData) {
  ZeroMemory(FindData, sizeof(*FindData));
  FindData->cFileName[0] = Letter;
  FindData->cFileName[1] = ':';
  FindData->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  FindData->ftLastWriteTime.dwLowDateTime = FS_TIME_UNKNOWN_LOW;
  FindData->ftLastWriteTime.dwHighDateTime = FS_TIME_UNKNOWN_HIGH;
}

bool FindFolder(const std::string& Path) {
  if (Path.empty()) return false;
  const char Letter = Path[0];
  TFileSystem* Engine = AcquireEngine(Letter);
  if (Engine == nullptr) return false;
  TDriveInfo& Info = *DriveEntry(Letter);
  if (!Engine->Valid) {
    // Dropped so that the next visit tries the volume again.
    Info.Engine.reset();
    --Info.RefCount;
    return false;
  }
  // No engine builds a tree yet, so no folder inside a drive resolves.
  ReleaseEngine(Letter);
  return false;
}

HANDLE ListFirst(const char* Path, WIN32_FIND_DATAA* FindData) {
  RefreshParentWindow();
  if (ListingBlocked) {
    SetLastError(ERROR_NO_MORE_FILES);
    return INVALID_HANDLE_VALUE;
  }
  std::string Rest = (Path != nullptr && Path[0] != '\0') ? std::string(Path + 1) : std::string();
  ZeroMemory(FindData, sizeof(*FindData));
  if (Rest.empty()) {
    LastPath.clear();
    if (Drives.Count == 0) {
      SetLastError(ERROR_NO_MORE_FILES);
      return INVALID_HANDLE_VALUE;
    }
    auto* Handle = new TFindHandle{0, 1, 0};
    FillDriveItem(Drives.Letters[0], FindData);
    return reinterpret_cast<HANDLE>(Handle);
  }
  if (TextSearchBlocked) {
    SetLastError(ERROR_NO_MORE_FILES);
    LastPath = Rest;
    return INVALID_HANDLE_VALUE;
  }
  CharUpperBuffA(&Rest[0], static_cast<DWORD>(Rest.size()));
  std::string Folder = Rest;
  if (Folder.back() != '\\') Folder.push_back('\\');
  if (!FindFolder(Folder)) return INVALID_HANDLE_VALUE;
  // A folder without entries: the reference goes back at once.
  ReleaseEngine(Folder[0]);
  LastPath = Rest;
  SetLastError(ERROR_NO_MORE_FILES);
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
  return FALSE;
}

int ListClose(HANDLE Handle) {
  RefreshParentWindow();
  if (Handle == INVALID_HANDLE_VALUE || Handle == nullptr) return 0;
  auto* Find = reinterpret_cast<TFindHandle*>(Handle);
  if (Find->Kind == 1) ReleaseEngine(Find->Drive);
  delete Find;
  return 0;
}

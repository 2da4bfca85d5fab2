#include "listing.h"

#include <cstdlib>
#include <cstring>

#include "../disk/dos_time.h"
#include "dos_file_time.h"
#include "drive_table.h"
#include "host_api.h"
#include "plugin_state.h"
#include "win32_engine_host.h"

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
  FindData->dwFileAttributes = Entry.ListedAttributes();
  FindData->nFileSizeLow = Entry.IsFolder() ? 0 : static_cast<DWORD>(Entry.SizeTextValue());
  if (!Entry.HasListedTime())
    NoTime(FindData->ftLastWriteTime);
  else
    FindData->ftLastWriteTime = DosToFileTime(Entry.WriteDate, Entry.WriteTime, 0);
  FindData->ftCreationTime = DosToFileTime(Entry.CreateDate, Entry.CreateTime, Entry.CreateTimeFine);
  FindData->ftLastAccessTime = DosToFileTime(Entry.AccessDate, 0, 0);
}

bool FindFolder(const std::string& Path, TFileRec*& First) {
  First = nullptr;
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
  // A drive entered from the plugin's root is read afresh; inside it, the tree stands.
  const TScanMode Mode = LastListedPath.empty() ? TScanMode::Rescan : TScanMode::KeepTree;
  if (!Engine->ScanPath(Path, Mode)) {
    ReleaseEngine(Letter);
    return false;
  }
  if (Engine->WalkPath(Path)) {
    First = Engine->Current->FirstChild;
    return true;
  }
  Engine->ClearTree();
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
    LastListedPath.clear();
    if (Drives.Count == 0) {
      SetLastError(ERROR_NO_MORE_FILES);
      return INVALID_HANDLE_VALUE;
    }
    auto* Handle = new TFindHandle{TFindKind::Drives, nullptr, 1, 0};
    FillDriveItem(Drives.Letters[0], FindData);
    return reinterpret_cast<HANDLE>(Handle);
  }
  if (TextSearchBlocked) {
    SetLastError(ERROR_NO_MORE_FILES);
    LastListedPath = Rest;
    return INVALID_HANDLE_VALUE;
  }
  Rest = AnsiUpperCase(Rest);
  std::string Folder = Rest;
  if (Folder.back() != '\\') Folder.push_back('\\');
  TFileRec* First = nullptr;
  if (!FindFolder(Folder, First)) return INVALID_HANDLE_VALUE;
  if (First == nullptr) {
    SetLastError(ERROR_NO_MORE_FILES);
    ReleaseEngine(Folder[0]);
    LastListedPath = Rest;
    return INVALID_HANDLE_VALUE;
  }
  auto* Handle = new TFindHandle{TFindKind::Folder, First, 0, Folder[0]};
  FillEntryItem(*First, FindData);
  LastListedPath = Rest;
  return reinterpret_cast<HANDLE>(Handle);
}

BOOL ListNext(HANDLE Handle, WIN32_FIND_DATAA* FindData) {
  RefreshParentWindow();
  if (Handle == INVALID_HANDLE_VALUE || Handle == nullptr) return FALSE;
  auto* Find = reinterpret_cast<TFindHandle*>(Handle);
  if (Find->Kind == TFindKind::Drives) {
    if (Drives.Count > Find->Index) {
      ++Find->Index;
      FillDriveItem(Drives.Letters[static_cast<size_t>(Find->Index - 1)], FindData);
      return TRUE;
    }
    return FALSE;
  }
  if (Find->Kind == TFindKind::Folder && Find->Current != nullptr && Find->Current->NextSibling != nullptr) {
    Find->Current = Find->Current->NextSibling;
    FillEntryItem(*Find->Current, FindData);
    return TRUE;
  }
  return FALSE;
}

int ListClose(HANDLE Handle) {
  RefreshParentWindow();
  if (Handle == INVALID_HANDLE_VALUE || Handle == nullptr) return 0;
  auto* Find = reinterpret_cast<TFindHandle*>(Handle);
  if (Find->Kind == TFindKind::Folder) ReleaseEngine(Find->Drive);
  delete Find;
  return 0;
}

bool FindEntry(const std::string& RemotePath, TFileRec& Entry) {
  if (RemotePath.empty()) return false;
  const std::string Path = AnsiUpperCase(RemotePath);
  const size_t Slash = Path.find_last_of('\\');
  if (Slash == std::string::npos) return false;
  const std::string FolderPart = Path.substr(0, Slash + 1);
  const std::string Name = Path.substr(Slash + 1, 1000);
  WIN32_FIND_DATAA Scratch;
  HANDLE Handle = ListFirst(FolderPart.c_str(), &Scratch);
  if (Handle == INVALID_HANDLE_VALUE) return false;
  bool Found = false;
  auto* Find = reinterpret_cast<TFindHandle*>(Handle);
  if (Find->Kind == TFindKind::Folder) {
    for (TFileRec* Rec = Find->Current; Rec != nullptr; Rec = Rec->NextSibling) {
      if (Rec->UpperName != Name) continue;
      if (TDriveInfo* Info = DriveEntry(Find->Drive); Info != nullptr && Info->Engine) Info->Engine->AnalyzeEntry(*Rec);
      Entry = *Rec;
      Found = true;
      break;
    }
  }
  ListClose(Handle);
  return Found;
}

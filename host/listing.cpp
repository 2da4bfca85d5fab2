#include "listing.h"

#include <cstdlib>
#include <cstring>

#include "../disk/dos_time.h"
#include "../engine/tree_walk.h"
#include "dos_file_time.h"
#include "drive_table.h"
#include "host_api.h"
#include "plugin_state.h"
#include "win32_engine_host.h"
#include "../settings/wide_text.h"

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

namespace {

// The find data's times and attributes, the same in both forms.
template <typename TFindData>
void FillEntryFields(const TFileRec& Entry, TFindData* FindData) {
  FindData->dwFileAttributes = Entry.ListedAttributes();
  const uint64_t Size = Entry.IsFolder() ? 0 : Entry.SizeTextValue();
  FindData->nFileSizeLow = static_cast<DWORD>(Size);
  FindData->nFileSizeHigh = static_cast<DWORD>(Size >> 32);
  if (!Entry.HasListedTime())
    NoTime(FindData->ftLastWriteTime);
  else
    FindData->ftLastWriteTime = DosToFileTime(Entry.WriteDate, Entry.WriteTime, 0);
  FindData->ftCreationTime = DosToFileTime(Entry.CreateDate, Entry.CreateTime, Entry.CreateTimeFine);
  FindData->ftLastAccessTime = DosToFileTime(Entry.AccessDate, 0, 0);
}

}  // namespace

void FillEntryItem(const TFileRec& Entry, WIN32_FIND_DATAA* FindData) {
  ZeroMemory(FindData, sizeof(*FindData));
  lstrcpynA(FindData->cFileName, Entry.Name.c_str(), MAX_PATH);
  FillEntryFields(Entry, FindData);
}

void FillDriveItemW(char Letter, WIN32_FIND_DATAW* FindData) {
  ZeroMemory(FindData, sizeof(*FindData));
  FindData->cFileName[0] = static_cast<WCHAR>(static_cast<uint8_t>(Letter));
  FindData->cFileName[1] = L':';
  FindData->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  NoTime(FindData->ftLastWriteTime);
}

void FillEntryItemW(const TFileRec& Entry, WIN32_FIND_DATAW* FindData) {
  ZeroMemory(FindData, sizeof(*FindData));
  // As many units as the field holds before its NUL, never half a pair.
  const std::wstring Name = Utf8ToWide(CutToUnits(std::string(Entry.UnicodeName()), MAX_PATH - 1));
  Name.copy(FindData->cFileName, MAX_PATH - 1);
  FillEntryFields(Entry, FindData);
}

bool OpenFolder(const std::string& PluginPath, TOpenFolder& Folder, TNameForm Form) {
  Folder = TOpenFolder();
  const bool Unicode = Form == TNameForm::Unicode;
  std::string Path = PluginPath.size() > 1 ? PluginPath.substr(1) : std::string();
  if (!Unicode) Path = AnsiUpperCase(Path);
  if (Path.empty()) return false;
  if (Path.back() != '\\') Path.push_back('\\');
  TEngineRef Engine(Path[0] >= 'a' && Path[0] <= 'z' ? static_cast<char>(Path[0] - 32) : Path[0]);
  if (!Engine) return false;
  if (!Engine.Get()->Valid) {
    // Dropped so that the next visit tries the volume again.
    Engine.DropEngine();
    return false;
  }
  // A drive entered from the plugin's root is read afresh; inside it, the tree stands.
  const TScanMode Mode = LastListedPath.empty() ? TScanMode::Rescan : TScanMode::KeepTree;
  if (Unicode) {
    if (!OpenUnicodeFolder(*Engine.Get(), Path, Mode, Folder.First, Folder.EnginePath)) return false;
  } else {
    if (!OpenFolder(*Engine.Get(), Path, Mode, Folder.First)) return false;
    Folder.EnginePath = Path;
  }
  Folder.Engine = std::move(Engine);
  return true;
}

namespace {

enum class TListingStart { Nothing, Drives, Folder };

// The start of every listing, and of every lookup that goes the way of one: what Path shows.
// Drives: the plugin root, with drives to list. Folder: Open holds the folder's engine and its
// first entry. Nothing: the last error says why, when it is not the engine's to tell.
TListingStart StartListing(const char* Path, TOpenFolder& Open, TNameForm Form = TNameForm::Ansi) {
  RefreshParentWindow();
  if (ListingBlocked) {
    SetLastError(ERROR_NO_MORE_FILES);
    return TListingStart::Nothing;
  }
  const std::string Rest = (Path != nullptr && Path[0] != '\0') ? std::string(Path + 1) : std::string();
  if (Rest.empty()) {
    LastListedPath.clear();
    if (Drives.Count == 0) {
      SetLastError(ERROR_NO_MORE_FILES);
      return TListingStart::Nothing;
    }
    return TListingStart::Drives;
  }
  if (TextSearchBlocked) {
    SetLastError(ERROR_NO_MORE_FILES);
    LastListedPath = Rest;
    return TListingStart::Nothing;
  }
  if (!OpenFolder(Path, Open, Form)) return TListingStart::Nothing;
  if (Form == TNameForm::Ansi) {
    LastListedPath = AnsiUpperCase(Rest);
  } else {
    // The folder as the engine names it, the way an ANSI listing of it would leave it.
    LastListedPath = Open.EnginePath.size() > 3 ? Open.EnginePath.substr(0, Open.EnginePath.size() - 1) : Open.EnginePath;
  }
  if (Open.First == nullptr) {
    SetLastError(ERROR_NO_MORE_FILES);
    Open.Engine.Release();
    return TListingStart::Nothing;
  }
  return TListingStart::Folder;
}

}  // namespace

namespace {

// The two forms of find data, filled the same way.
void FillDrive(char Letter, WIN32_FIND_DATAA* FindData) { FillDriveItem(Letter, FindData); }
void FillDrive(char Letter, WIN32_FIND_DATAW* FindData) { FillDriveItemW(Letter, FindData); }
void FillEntry(const TFileRec& Entry, WIN32_FIND_DATAA* FindData) { FillEntryItem(Entry, FindData); }
void FillEntry(const TFileRec& Entry, WIN32_FIND_DATAW* FindData) { FillEntryItemW(Entry, FindData); }

template <typename TFindData>
HANDLE ListFirstOf(const char* Path, TFindData* FindData, TNameForm Form) {
  if (!ListingBlocked) ZeroMemory(FindData, sizeof(*FindData));
  TOpenFolder Open;
  switch (StartListing(Path, Open, Form)) {
    case TListingStart::Drives: {
      auto* Handle = new TFindHandle{TFindKind::Drives, nullptr, 1, TEngineRef()};
      FillDrive(Drives.Letters[0], FindData);
      return reinterpret_cast<HANDLE>(Handle);
    }
    case TListingStart::Folder: {
      auto* Handle = new TFindHandle{TFindKind::Folder, Open.First, 0, std::move(Open.Engine)};
      FillEntry(*Open.First, FindData);
      return reinterpret_cast<HANDLE>(Handle);
    }
    case TListingStart::Nothing:
      break;
  }
  return INVALID_HANDLE_VALUE;
}

template <typename TFindData>
BOOL ListNextOf(HANDLE Handle, TFindData* FindData) {
  RefreshParentWindow();
  if (Handle == INVALID_HANDLE_VALUE || Handle == nullptr) return FALSE;
  auto* Find = reinterpret_cast<TFindHandle*>(Handle);
  if (Find->Kind == TFindKind::Drives) {
    if (Drives.Count > Find->Index) {
      ++Find->Index;
      FillDrive(Drives.Letters[static_cast<size_t>(Find->Index - 1)], FindData);
      return TRUE;
    }
    return FALSE;
  }
  if (Find->Kind == TFindKind::Folder && Find->Current != nullptr && Find->Current->NextSibling != nullptr) {
    Find->Current = Find->Current->NextSibling;
    FillEntry(*Find->Current, FindData);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

HANDLE ListFirst(const char* Path, WIN32_FIND_DATAA* FindData) { return ListFirstOf(Path, FindData, TNameForm::Ansi); }
BOOL ListNext(HANDLE Handle, WIN32_FIND_DATAA* FindData) { return ListNextOf(Handle, FindData); }
HANDLE ListFirstW(const std::string& Path, WIN32_FIND_DATAW* FindData) {
  return ListFirstOf(Path.c_str(), FindData, TNameForm::Unicode);
}
BOOL ListNextW(HANDLE Handle, WIN32_FIND_DATAW* FindData) { return ListNextOf(Handle, FindData); }

int ListClose(HANDLE Handle) {
  RefreshParentWindow();
  if (Handle == INVALID_HANDLE_VALUE || Handle == nullptr) return 0;
  // The handle's engine reference goes with it.
  delete reinterpret_cast<TFindHandle*>(Handle);
  return 0;
}

bool FindEntry(const std::string& RemotePath, TFileRec& Entry, TNameForm Form) {
  if (RemotePath.empty()) return false;
  const std::string Path = Form == TNameForm::Ansi ? AnsiUpperCase(RemotePath) : RemotePath;
  const size_t Slash = Path.find_last_of('\\');
  if (Slash == std::string::npos) return false;
  const std::string FolderPart = Path.substr(0, Slash + 1);
  const std::string Name = Path.substr(Slash + 1);
  TOpenFolder Open;
  if (StartListing(FolderPart.c_str(), Open, Form) != TListingStart::Folder) return false;
  if (Form == TNameForm::Unicode) {
    TFileSystem* Engine = Open.Engine.Get();
    TFileRec* Rec = Engine != nullptr ? FindUnicodeEntry(*Engine, Engine->Current, Name) : nullptr;
    if (Rec == nullptr) return false;
    Engine->AnalyzeEntry(*Rec);
    Entry = *Rec;
    return true;
  }
  for (TFileRec* Rec = Open.First; Rec != nullptr; Rec = Rec->NextSibling) {
    if (Rec->UpperName != Name) continue;
    if (TFileSystem* Engine = Open.Engine.Get()) Engine->AnalyzeEntry(*Rec);
    Entry = *Rec;
    return true;
  }
  return false;
}

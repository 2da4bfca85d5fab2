// wfxhost: loads a file-system plugin the way the file manager does and drives it from the
// command line, printing stable text that scripts can read.
//
//   wfxhost [--ansi] [--answer SCRIPT] [--callbacks] [--abort-at PERCENT] [--ini HOST_INI] PLUGIN COMMAND ARGS [-- COMMAND ARGS]...
//
// As the file manager does, it calls the Unicode (W) functions the plugin exports, taking its
// arguments and printing names in UTF-8; --ansi makes it call the ANSI functions, with arguments
// and names in the ANSI code page.
//
// Commands (FsInit runs once before the first command that needs it):
//   rootname                         FsGetDefRootName only, as the host does when it installs a plugin
//   init                             FsInit and FsGetDefRootName; prints the root name
//   ls PATH | tree PATH              one line per item: attributes, size, last-write time, name
//   get REMOTE LOCAL [--overwrite]   copy one file out, as the host's copy command does
//   copy REMOTE_FOLDER LOCAL_FOLDER [--overwrite]
//   exec REMOTE VERB | icon REMOTE [--small] | status REMOTE_DIR start|end OPERATION | rename OLD NEW
//   rmdir LOCAL | mkdir LOCAL        change the local disks between plugin calls (a drive going away)
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../host/host_api.h"
#include "dialog_robot.h"

namespace {

using TFsInit = int(__stdcall*)(int, tProgressProc, tLogProc, tRequestProc);
using TFsGetDefRootName = void(__stdcall*)(char*, int);
using TFsFindFirst = HANDLE(__stdcall*)(char*, WIN32_FIND_DATAA*);
using TFsFindNext = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAA*);
using TFsFindClose = int(__stdcall*)(HANDLE);
using TFsGetFile = int(__stdcall*)(char*, char*, int, RemoteInfoStruct*);
using TFsRenMovFile = int(__stdcall*)(char*, char*, BOOL, BOOL, RemoteInfoStruct*);
using TFsStatusInfo = void(__stdcall*)(char*, int, int);
using TFsExecuteFile = int(__stdcall*)(HWND, char*, char*);
using TFsExtractCustomIcon = int(__stdcall*)(char*, int, HICON*);
using TFsSetDefaultParams = void(__stdcall*)(FsDefaultParamStruct*);
using TFsInitW = int(__stdcall*)(int, tProgressProcW, tLogProcW, tRequestProcW);
using TFsFindFirstW = HANDLE(__stdcall*)(WCHAR*, WIN32_FIND_DATAW*);
using TFsFindNextW = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAW*);
using TFsGetFileW = int(__stdcall*)(WCHAR*, WCHAR*, int, RemoteInfoStruct*);
using TFsRenMovFileW = int(__stdcall*)(WCHAR*, WCHAR*, BOOL, BOOL, RemoteInfoStruct*);
using TFsStatusInfoW = void(__stdcall*)(WCHAR*, int, int);
using TFsExecuteFileW = int(__stdcall*)(HWND, WCHAR*, WCHAR*);
using TFsExtractCustomIconW = int(__stdcall*)(WCHAR*, int, HICON*);

struct TPlugin {
  HMODULE Module = nullptr;
  TFsInit Init = nullptr;
  TFsGetDefRootName GetDefRootName = nullptr;
  TFsFindFirst FindFirst = nullptr;
  TFsFindNext FindNext = nullptr;
  TFsFindClose FindClose = nullptr;
  TFsGetFile GetFile = nullptr;
  TFsRenMovFile RenMovFile = nullptr;
  TFsStatusInfo StatusInfo = nullptr;
  TFsExecuteFile ExecuteFile = nullptr;
  TFsExtractCustomIcon ExtractCustomIcon = nullptr;
  TFsSetDefaultParams SetDefaultParams = nullptr;
  TFsInitW InitW = nullptr;
  TFsFindFirstW FindFirstW = nullptr;
  TFsFindNextW FindNextW = nullptr;
  TFsGetFileW GetFileW = nullptr;
  TFsRenMovFileW RenMovFileW = nullptr;
  TFsStatusInfoW StatusInfoW = nullptr;
  TFsExecuteFileW ExecuteFileW = nullptr;
  TFsExtractCustomIconW ExtractCustomIconW = nullptr;
  bool Initialised = false;
  // The Unicode functions are called: the plugin lists through them and --ansi was not given.
  bool Wide = false;
};

bool AnsiOnly = false;  // --ansi

std::wstring Widen(const std::string& Utf8) {
  if (Utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring Wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), &Wide[0], n);
  return Wide;
}

std::string Narrow(const wchar_t* Text) {
  if (Text == nullptr || Text[0] == L'\0') return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string Utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text, -1, &Utf8[0], n, nullptr, nullptr);
  Utf8.resize(static_cast<size_t>(n - 1));
  return Utf8;
}

// A path for the host's buffer: MAX_PATH or HostPathLength + 1 characters, NUL-filled.
std::vector<char> AnsiBuffer(const std::string& Text, size_t Room) {
  std::vector<char> b(Text.begin(), Text.end());
  b.resize(std::max(Room, Text.size() + 1), '\0');
  return b;
}
std::vector<WCHAR> WideBuffer(const std::string& Utf8, size_t Room) {
  const std::wstring w = Widen(Utf8);
  std::vector<WCHAR> b(w.begin(), w.end());
  b.resize(std::max(Room, w.size() + 1), L'\0');
  return b;
}

TPlugin Plugin;
bool PrintCallbacks = false;
int AbortAt = -1;
int LastPercent = -1;
HWND MainWindow = nullptr;
// The host's own INI file, named to the plugin right after FsInit as the file manager does.
std::string HostIniName;

void Print(const std::string& Line) { PrintLine(Line); }

int __stdcall ProgressW(int PluginNr, WCHAR* Source, WCHAR* Target, int Percent) {
  LastPercent = Percent;
  if (PrintCallbacks)
    Print("callback progress " + std::to_string(PluginNr) + " " + Narrow(Source) + " -> " + Narrow(Target) + " " +
          std::to_string(Percent));
  return (AbortAt >= 0 && Percent >= AbortAt) ? 1 : 0;
}

void __stdcall LogW(int PluginNr, int MsgType, WCHAR* Text) {
  if (PrintCallbacks) Print("callback log " + std::to_string(PluginNr) + " " + std::to_string(MsgType) + " " + Narrow(Text));
}

BOOL __stdcall RequestW(int PluginNr, int RequestType, WCHAR* Title, WCHAR* Text, WCHAR* Returned, int MaxLen) {
  if (PrintCallbacks)
    Print("callback request " + std::to_string(PluginNr) + " " + std::to_string(RequestType) + " " + Narrow(Title) +
          " | " + Narrow(Text));
  if (Returned != nullptr && MaxLen > 0) Returned[0] = L'\0';
  return FALSE;
}

int __stdcall Progress(int PluginNr, char* Source, char* Target, int Percent) {
  LastPercent = Percent;
  if (PrintCallbacks)
    Print("callback progress " + std::to_string(PluginNr) + " " + (Source ? Source : "") + " -> " +
          (Target ? Target : "") + " " + std::to_string(Percent));
  return (AbortAt >= 0 && Percent >= AbortAt) ? 1 : 0;
}

void __stdcall Log(int PluginNr, int MsgType, char* Text) {
  if (PrintCallbacks)
    Print("callback log " + std::to_string(PluginNr) + " " + std::to_string(MsgType) + " " + (Text ? Text : ""));
}

BOOL __stdcall Request(int PluginNr, int RequestType, char* Title, char* Text, char* Returned, int MaxLen) {
  if (PrintCallbacks)
    Print("callback request " + std::to_string(PluginNr) + " " + std::to_string(RequestType) + " " +
          (Title ? Title : "") + " | " + (Text ? Text : ""));
  if (Returned != nullptr && MaxLen > 0) Returned[0] = '\0';
  return FALSE;
}

template <typename T>
T Lookup(const char* Name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(Plugin.Module, Name)));
}

bool Load(const char* FileName) {
  Plugin.Module = LoadLibraryA(FileName);
  if (Plugin.Module == nullptr) {
    Print("cannot load " + std::string(FileName) + ": error " + std::to_string(GetLastError()));
    return false;
  }
  Plugin.Init = Lookup<TFsInit>("FsInit");
  Plugin.GetDefRootName = Lookup<TFsGetDefRootName>("FsGetDefRootName");
  Plugin.FindFirst = Lookup<TFsFindFirst>("FsFindFirst");
  Plugin.FindNext = Lookup<TFsFindNext>("FsFindNext");
  Plugin.FindClose = Lookup<TFsFindClose>("FsFindClose");
  Plugin.GetFile = Lookup<TFsGetFile>("FsGetFile");
  Plugin.RenMovFile = Lookup<TFsRenMovFile>("FsRenMovFile");
  Plugin.StatusInfo = Lookup<TFsStatusInfo>("FsStatusInfo");
  Plugin.ExecuteFile = Lookup<TFsExecuteFile>("FsExecuteFile");
  Plugin.ExtractCustomIcon = Lookup<TFsExtractCustomIcon>("FsExtractCustomIcon");
  Plugin.SetDefaultParams = Lookup<TFsSetDefaultParams>("FsSetDefaultParams");
  Plugin.InitW = Lookup<TFsInitW>("FsInitW");
  Plugin.FindFirstW = Lookup<TFsFindFirstW>("FsFindFirstW");
  Plugin.FindNextW = Lookup<TFsFindNextW>("FsFindNextW");
  Plugin.GetFileW = Lookup<TFsGetFileW>("FsGetFileW");
  Plugin.RenMovFileW = Lookup<TFsRenMovFileW>("FsRenMovFileW");
  Plugin.StatusInfoW = Lookup<TFsStatusInfoW>("FsStatusInfoW");
  Plugin.ExecuteFileW = Lookup<TFsExecuteFileW>("FsExecuteFileW");
  Plugin.ExtractCustomIconW = Lookup<TFsExtractCustomIconW>("FsExtractCustomIconW");
  Plugin.Wide = !AnsiOnly && Plugin.FindFirstW != nullptr && Plugin.FindNextW != nullptr;
  // The host refuses a plugin without these four.
  if (!Plugin.Init || !Plugin.FindFirst || !Plugin.FindNext || !Plugin.FindClose) {
    Print("not a file-system plugin: " + std::string(FileName));
    return false;
  }
  return true;
}

void EnsureInit() {
  if (Plugin.Initialised) return;
  // As the file manager: FsInit, then FsInitW when the plugin has it.
  Plugin.Init(1, Progress, Log, Request);
  if (Plugin.Wide && Plugin.InitW != nullptr) Plugin.InitW(1, ProgressW, LogW, RequestW);
  Plugin.Initialised = true;
  if (Plugin.SetDefaultParams != nullptr) {
    FsDefaultParamStruct Params = {};
    Params.size = sizeof(Params);
    Params.PluginInterfaceVersionLow = 30;
    Params.PluginInterfaceVersionHi = 2;
    std::string Ini = HostIniName;
    if (Plugin.Wide) {
      // The structure's name is in the ANSI code page, whatever the functions' form.
      const std::wstring Wide = Widen(HostIniName);
      char Narrowed[MAX_PATH] = {};
      WideCharToMultiByte(CP_ACP, 0, Wide.c_str(), -1, Narrowed, MAX_PATH - 1, nullptr, nullptr);
      Ini = Narrowed;
    }
    lstrcpynA(Params.DefaultIniName, Ini.c_str(), sizeof(Params.DefaultIniName));
    Plugin.SetDefaultParams(&Params);
  }
}

std::string TimeText(const FILETIME& Time) {
  if (Time.dwHighDateTime == FS_TIME_UNKNOWN_HIGH && Time.dwLowDateTime == FS_TIME_UNKNOWN_LOW) return "-";
  SYSTEMTIME s;
  if (!FileTimeToSystemTime(&Time, &s)) return "?";
  char Text[32];
  snprintf(Text, sizeof(Text), "%04u-%02u-%02u %02u:%02u:%02u", s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute,
           s.wSecond);
  return Text;
}

// One item of a listing, its name in UTF-8 (Unicode functions) or the ANSI code page.
struct TItem {
  DWORD Attributes = 0;
  DWORD SizeLow = 0, SizeHigh = 0;
  FILETIME LastWrite = {};
  std::string Name;
};

template <typename TFindData>
TItem ItemOf(const TFindData& Data, std::string Name) {
  TItem Item;
  Item.Attributes = Data.dwFileAttributes;
  Item.SizeLow = Data.nFileSizeLow;
  Item.SizeHigh = Data.nFileSizeHigh;
  Item.LastWrite = Data.ftLastWriteTime;
  Item.Name = std::move(Name);
  return Item;
}

std::string ItemLine(const TItem& Item, const std::string& Name) {
  char Head[64];
  const unsigned long long Size = (static_cast<unsigned long long>(Item.SizeHigh) << 32) | Item.SizeLow;
  snprintf(Head, sizeof(Head), "%08lX %llu ", static_cast<unsigned long>(Item.Attributes), Size);
  return Head + TimeText(Item.LastWrite) + " " + Name;
}

std::string JoinRemote(const std::string& Folder, const std::string& Name) {
  return (Folder.empty() || Folder.back() != '\\') ? Folder + "\\" + Name : Folder + Name;
}

bool IsDots(const std::string& Name) { return Name == "." || Name == ".."; }

// Lists one folder; returns the items, and how the listing ended when it had none.
struct TListing {
  std::vector<TItem> Items;
  bool Found = true;  // false: -1 without ERROR_NO_MORE_FILES
};

TListing List(const std::string& Path) {
  TListing Result;
  SetLastError(0);
  if (Plugin.Wide) {
    WIN32_FIND_DATAW Data;
    std::vector<WCHAR> Buffer = WideBuffer(Path, HostPathLength + 1);
    HANDLE Find = Plugin.FindFirstW(Buffer.data(), &Data);
    if (Find == INVALID_HANDLE_VALUE) {
      Result.Found = GetLastError() == ERROR_NO_MORE_FILES;
      return Result;
    }
    do {
      Data.cFileName[MAX_PATH - 1] = L'\0';
      std::string Name = Narrow(Data.cFileName);
      if (!IsDots(Name)) Result.Items.push_back(ItemOf(Data, std::move(Name)));
    } while (Plugin.FindNextW(Find, &Data));
    Plugin.FindClose(Find);
    return Result;
  }
  WIN32_FIND_DATAA Data;
  std::vector<char> Buffer = AnsiBuffer(Path, HostPathLength + 1);
  HANDLE Find = Plugin.FindFirst(Buffer.data(), &Data);
  if (Find == INVALID_HANDLE_VALUE) {
    Result.Found = GetLastError() == ERROR_NO_MORE_FILES;
    return Result;
  }
  do {
    Data.cFileName[MAX_PATH - 1] = '\0';
    std::string Name = Data.cFileName;
    if (!IsDots(Name)) Result.Items.push_back(ItemOf(Data, std::move(Name)));
  } while (Plugin.FindNext(Find, &Data));
  Plugin.FindClose(Find);
  return Result;
}

// Names compared as the file manager compares them: without regard to case.
bool SameName(const std::string& A, const std::string& B) {
  if (Plugin.Wide) return lstrcmpiW(Widen(A).c_str(), Widen(B).c_str()) == 0;
  return lstrcmpiA(A.c_str(), B.c_str()) == 0;
}

void PrintEnding(const TListing& Listing, size_t Count) {
  if (!Listing.Items.empty())
    Print("total " + std::to_string(Count));
  else
    Print(Listing.Found ? "empty" : "not found");
}

void Ls(const std::string& Path) {
  const TListing Listing = List(Path);
  for (const auto& Item : Listing.Items) Print(ItemLine(Item, Item.Name));
  PrintEnding(Listing, Listing.Items.size());
}

size_t TreeBelow(const std::string& Path, const std::vector<TItem>& Items) {
  size_t Count = 0;
  for (const auto& Item : Items) {
    const std::string Full = JoinRemote(Path, Item.Name);
    Print(ItemLine(Item, Full));
    ++Count;
    if (Item.Attributes & FILE_ATTRIBUTE_DIRECTORY) Count += TreeBelow(Full, List(Full).Items);
  }
  return Count;
}

void Tree(const std::string& Path) {
  const TListing Listing = List(Path);
  const size_t Count = TreeBelow(Path, Listing.Items);
  PrintEnding(Listing, Count);
}

const char* FileResultName(int r) {
  static const char* Names[] = {"FS_FILE_OK",         "FS_FILE_EXISTS",     "FS_FILE_NOTFOUND",
                                "FS_FILE_READERROR",  "FS_FILE_WRITEERROR", "FS_FILE_USERABORT",
                                "FS_FILE_NOTSUPPORTED", "FS_FILE_EXISTSRESUMEALLOWED"};
  return (r >= 0 && r <= 7) ? Names[r] : "FS_FILE_?";
}

std::string FolderOf(const std::string& Remote) {
  const size_t Slash = Remote.find_last_of('\\');
  return Slash == std::string::npos || Slash == 0 ? "\\" : Remote.substr(0, Slash);
}

RemoteInfoStruct InfoFor(const std::string& Remote) {
  RemoteInfoStruct Info = {};
  const size_t Slash = Remote.find_last_of('\\');
  const std::string Name = Slash == std::string::npos ? Remote : Remote.substr(Slash + 1);
  for (const auto& Item : List(FolderOf(Remote)).Items) {
    if (!SameName(Item.Name, Name)) continue;
    Info.SizeLow = Item.SizeLow;
    Info.SizeHigh = Item.SizeHigh;
    Info.LastWriteTime = Item.LastWrite;
    Info.Attr = static_cast<int>(Item.Attributes);
  }
  return Info;
}

int GetOne(const std::string& Remote, const std::string& Local, bool Overwrite, RemoteInfoStruct Info) {
  LastPercent = -1;
  int Result = FS_FILE_NOTSUPPORTED;
  std::string Written;
  if (Plugin.Wide) {
    std::vector<WCHAR> R = WideBuffer(Remote, HostPathLength + 1), L = WideBuffer(Local, HostPathLength + 1);
    if (Plugin.GetFileW) Result = Plugin.GetFileW(R.data(), L.data(), 0, &Info);
    if ((Result == FS_FILE_EXISTS || Result == FS_FILE_EXISTSRESUMEALLOWED) && Overwrite)
      Result = Plugin.GetFileW(R.data(), L.data(), FS_COPYFLAGS_OVERWRITE, &Info);
    Written = Narrow(L.data());
  } else {
    std::vector<char> R = AnsiBuffer(Remote, HostPathLength + 1), L = AnsiBuffer(Local, HostPathLength + 1);
    if (Plugin.GetFile) Result = Plugin.GetFile(R.data(), L.data(), 0, &Info);
    if ((Result == FS_FILE_EXISTS || Result == FS_FILE_EXISTSRESUMEALLOWED) && Overwrite)
      Result = Plugin.GetFile(R.data(), L.data(), FS_COPYFLAGS_OVERWRITE, &Info);
    Written = L.data();
  }
  Print(std::string(FileResultName(Result)) + " " + Remote + " -> " + Written + " progress " +
        std::to_string(LastPercent));
  return Result;
}

void Status(const std::string& Dir, int StartEnd, int Operation) {
  if (Plugin.Wide && Plugin.StatusInfoW) {
    std::vector<WCHAR> D = WideBuffer(Dir, 0);
    Plugin.StatusInfoW(D.data(), StartEnd, Operation);
    return;
  }
  if (!Plugin.StatusInfo) return;
  std::vector<char> D = AnsiBuffer(Dir, 0);
  Plugin.StatusInfo(D.data(), StartEnd, Operation);
}

// The local disk's calls, with the path in the form of the mode.
bool MakeLocalFolder(const std::string& Path) {
  return Plugin.Wide ? CreateDirectoryW(Widen(Path).c_str(), nullptr) != 0 : CreateDirectoryA(Path.c_str(), nullptr) != 0;
}
bool RemoveLocalFolder(const std::string& Path) {
  return Plugin.Wide ? RemoveDirectoryW(Widen(Path).c_str()) != 0 : RemoveDirectoryA(Path.c_str()) != 0;
}

void Get(const std::string& Remote, const std::string& Local, bool Overwrite) {
  const RemoteInfoStruct Info = InfoFor(Remote);
  Status(FolderOf(Remote), FS_STATUS_START, FS_STATUS_OP_GET_SINGLE);
  GetOne(Remote, Local, Overwrite, Info);
  Status(FolderOf(Remote), FS_STATUS_END, FS_STATUS_OP_GET_SINGLE);
}

void CopyBelow(const std::string& Remote, const std::string& Local, bool Overwrite) {
  MakeLocalFolder(Local);
  for (const auto& Item : List(Remote).Items) {
    const std::string R = JoinRemote(Remote, Item.Name);
    const std::string L = Local + "\\" + Item.Name;
    if (Item.Attributes & FILE_ATTRIBUTE_DIRECTORY) {
      CopyBelow(R, L, Overwrite);
    } else {
      RemoteInfoStruct Info = {};
      Info.SizeLow = Item.SizeLow;
      Info.SizeHigh = Item.SizeHigh;
      Info.LastWriteTime = Item.LastWrite;
      Info.Attr = static_cast<int>(Item.Attributes);
      GetOne(R, L, Overwrite, Info);
    }
  }
}

void Copy(const std::string& Remote, const std::string& Local, bool Overwrite) {
  Status(Remote, FS_STATUS_START, FS_STATUS_OP_GET_MULTI);
  CopyBelow(Remote, Local, Overwrite);
  Status(Remote, FS_STATUS_END, FS_STATUS_OP_GET_MULTI);
}

int OperationNumber(const std::string& Name) {
  static const char* Names[] = {"",         "LIST",     "GET_SINGLE", "GET_MULTI",   "PUT_SINGLE",
                                "PUT_MULTI", "RENMOV_SINGLE", "RENMOV_MULTI", "DELETE", "ATTRIB",
                                "MKDIR",    "EXEC",     "CALCSIZE",   "SEARCH",      "SEARCH_TEXT",
                                "SYNC_SEARCH", "SYNC_GET", "SYNC_PUT", "SYNC_DELETE"};
  for (int i = 1; i < static_cast<int>(sizeof(Names) / sizeof(Names[0])); ++i)
    if (Name == Names[i] || Name == std::string("FS_STATUS_OP_") + Names[i]) return i;
  return atoi(Name.c_str());
}

const char* ExecResultName(int r) {
  switch (r) {
    case FS_EXEC_OK: return "FS_EXEC_OK";
    case FS_EXEC_ERROR: return "FS_EXEC_ERROR";
    case FS_EXEC_YOURSELF: return "FS_EXEC_YOURSELF";
    case FS_EXEC_SYMLINK: return "FS_EXEC_SYMLINK";
    default: return "FS_EXEC_?";
  }
}

const char* IconResultName(int r) {
  switch (r) {
    case FS_ICON_USEDEFAULT: return "FS_ICON_USEDEFAULT";
    case FS_ICON_EXTRACTED: return "FS_ICON_EXTRACTED";
    case FS_ICON_EXTRACTED_DESTROY: return "FS_ICON_EXTRACTED_DESTROY";
    case FS_ICON_DELAYED: return "FS_ICON_DELAYED";
    default: return "FS_ICON_?";
  }
}

void Exec(const std::string& Remote, const std::string& Verb) {
  int r = FS_EXEC_ERROR;
  std::string After;
  if (Plugin.Wide && Plugin.ExecuteFileW) {
    // The host's buffer holds MAX_PATH characters.
    std::vector<WCHAR> Buffer = WideBuffer(Remote, MAX_PATH), V = WideBuffer(Verb, 0);
    Buffer[MAX_PATH - 1] = L'\0';
    r = Plugin.ExecuteFileW(MainWindow, Buffer.data(), V.data());
    After = Narrow(Buffer.data());
  } else {
    char Buffer[MAX_PATH] = {};
    lstrcpynA(Buffer, Remote.c_str(), MAX_PATH);
    std::vector<char> V = AnsiBuffer(Verb, 0);
    if (Plugin.ExecuteFile) r = Plugin.ExecuteFile(MainWindow, Buffer, V.data());
    After = Buffer;
  }
  Print(std::string(ExecResultName(r)) + " " + After);
}

void Icon(const std::string& Remote, bool Small) {
  HICON Icon = nullptr;
  int r = FS_ICON_USEDEFAULT;
  std::string After;
  if (Plugin.Wide && Plugin.ExtractCustomIconW) {
    std::vector<WCHAR> Buffer = WideBuffer(Remote, MAX_PATH);
    Buffer[MAX_PATH - 1] = L'\0';
    r = Plugin.ExtractCustomIconW(Buffer.data(), Small ? FS_ICONFLAG_SMALL : 0, &Icon);
    After = Narrow(Buffer.data());
  } else {
    char Buffer[MAX_PATH] = {};
    lstrcpynA(Buffer, Remote.c_str(), MAX_PATH);
    if (Plugin.ExtractCustomIcon) r = Plugin.ExtractCustomIcon(Buffer, Small ? FS_ICONFLAG_SMALL : 0, &Icon);
    After = Buffer;
  }
  std::string Line = std::string(IconResultName(r)) + " " + After;
  ICONINFO Info;
  if ((r == FS_ICON_EXTRACTED || r == FS_ICON_EXTRACTED_DESTROY) && Icon != nullptr && GetIconInfo(Icon, &Info)) {
    BITMAP b = {};
    GetObjectA(Info.hbmColor ? Info.hbmColor : Info.hbmMask, sizeof(b), &b);
    Line += " " + std::to_string(b.bmWidth) + "x" + std::to_string(Info.hbmColor ? b.bmHeight : b.bmHeight / 2);
    if (Info.hbmColor) DeleteObject(Info.hbmColor);
    if (Info.hbmMask) DeleteObject(Info.hbmMask);
  }
  if (r == FS_ICON_EXTRACTED_DESTROY && Icon != nullptr) DestroyIcon(Icon);
  Print(Line);
}

void Rename(const std::string& OldName, const std::string& NewName) {
  RemoteInfoStruct Info = InfoFor(OldName);
  int r = FS_FILE_NOTSUPPORTED;
  if (Plugin.Wide && Plugin.RenMovFileW) {
    std::vector<WCHAR> O = WideBuffer(OldName, 0), N = WideBuffer(NewName, 0);
    r = Plugin.RenMovFileW(O.data(), N.data(), FALSE, FALSE, &Info);
  } else if (Plugin.RenMovFile) {
    std::vector<char> O = AnsiBuffer(OldName, 0), N = AnsiBuffer(NewName, 0);
    r = Plugin.RenMovFile(O.data(), N.data(), FALSE, FALSE, &Info);
  }
  Print(FileResultName(r));
}

bool RunCommand(const std::vector<std::string>& Args) {
  if (Args.empty()) return true;
  const std::string& Verb = Args[0];
  auto Arg = [&](size_t i) { return i < Args.size() ? Args[i] : std::string(); };
  auto Has = [&](const char* Flag) {
    for (size_t i = 1; i < Args.size(); ++i)
      if (Args[i] == Flag) return true;
    return false;
  };
  char Root[260] = {};
  if (Verb == "rootname") {
    if (Plugin.GetDefRootName) Plugin.GetDefRootName(Root, sizeof(Root));
    Print(Root);
    return true;
  }
  EnsureInit();
  if (Verb == "init") {
    if (Plugin.GetDefRootName) Plugin.GetDefRootName(Root, sizeof(Root));
    Print(Root);
  } else if (Verb == "ls" && Args.size() >= 2) {
    Ls(Arg(1));
  } else if (Verb == "tree" && Args.size() >= 2) {
    Tree(Arg(1));
  } else if (Verb == "get" && Args.size() >= 3) {
    Get(Arg(1), Arg(2), Has("--overwrite"));
  } else if (Verb == "copy" && Args.size() >= 3) {
    Copy(Arg(1), Arg(2), Has("--overwrite"));
  } else if (Verb == "exec" && Args.size() >= 3) {
    Exec(Arg(1), Arg(2));
  } else if (Verb == "icon" && Args.size() >= 2) {
    Icon(Arg(1), Has("--small"));
  } else if (Verb == "status" && Args.size() >= 4) {
    Status(Arg(1), Arg(2) == "end" ? FS_STATUS_END : FS_STATUS_START, OperationNumber(Arg(3)));
    Print("status " + Arg(2) + " " + Arg(3));
  } else if (Verb == "rmdir" && Args.size() >= 2) {
    Print(std::string(RemoveLocalFolder(Arg(1)) ? "removed " : "cannot remove ") + Arg(1));
  } else if (Verb == "mkdir" && Args.size() >= 2) {
    Print(std::string(MakeLocalFolder(Arg(1)) ? "created " : "cannot create ") + Arg(1));
  } else if (Verb == "rename" && Args.size() >= 3) {
    Rename(Arg(1), Arg(2));
  } else {
    Print("unknown command: " + Verb);
    return false;
  }
  return true;
}

int Usage() {
  fprintf(stderr, "usage: wfxhost [--ansi] [--answer SCRIPT] [--callbacks] [--abort-at PERCENT] [--ini HOST_INI] PLUGIN COMMAND ARGS [-- COMMAND ARGS]...\n");
  return 1;
}

}  // namespace

int main(int argc, char** AnsiArgv) {
  // The arguments as the mode takes them: the ANSI ones, or the Unicode command line in UTF-8.
  bool Ansi = false;
  for (int k = 1; k < argc && strncmp(AnsiArgv[k], "--", 2) == 0 && AnsiArgv[k][2] != '\0'; ++k)
    if (strcmp(AnsiArgv[k], "--ansi") == 0) Ansi = true;
  std::vector<std::string> Arguments;
  int WideCount = 0;
  LPWSTR* WideArgv = Ansi ? nullptr : CommandLineToArgvW(GetCommandLineW(), &WideCount);
  if (WideArgv != nullptr && WideCount == argc) {
    for (int k = 0; k < WideCount; ++k) Arguments.push_back(Narrow(WideArgv[k]));
  } else {
    for (int k = 0; k < argc; ++k) Arguments.push_back(AnsiArgv[k]);
  }
  if (WideArgv != nullptr) LocalFree(WideArgv);
  std::vector<char*> Pointers;
  for (std::string& a : Arguments) Pointers.push_back(&a[0]);
  char** argv = Pointers.data();

  std::string Script;
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0 && argv[i][2] != '\0'; ++i) {
    if (strcmp(argv[i], "--ansi") == 0)
      AnsiOnly = true;
    else if (strcmp(argv[i], "--answer") == 0 && i + 1 < argc)
      Script = argv[++i];
    else if (strcmp(argv[i], "--callbacks") == 0)
      PrintCallbacks = true;
    else if (strcmp(argv[i], "--abort-at") == 0 && i + 1 < argc)
      AbortAt = atoi(argv[++i]);
    else if (strcmp(argv[i], "--ini") == 0 && i + 1 < argc)
      HostIniName = argv[++i];
    else
      return Usage();
  }
  if (i >= argc) return Usage();
  const char* PluginFile = argv[i++];
  if (HostIniName.empty()) {
    // As the file manager's: an INI file in the host's own folder.
    char Self[MAX_PATH] = {};
    const DWORD Length = GetModuleFileNameA(nullptr, Self, MAX_PATH);
    const std::string Path(Self, Length);
    HostIniName = Path.substr(0, Path.find_last_of('\\') + 1) + "fsplugin.ini";
  }

  // The host's main window, which owns what the plugin shows.
  MainWindow = CreateWindowExA(0, "STATIC", "wfxhost", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);

  TDialogRobot* Robot = nullptr;
  if (!Script.empty()) {
    Robot = new TDialogRobot(TDialogRobot::ReadScript(Script));
    Robot->Start();
  }
  if (!Load(PluginFile)) return 2;

  int Status = 0;
  std::vector<std::string> Command;
  for (;; ++i) {
    if (i >= argc || strcmp(argv[i], "--") == 0) {
      if (!RunCommand(Command)) Status = 1;
      Command.clear();
      if (i >= argc) break;
    } else {
      Command.push_back(argv[i]);
    }
  }
  if (Robot != nullptr) {
    if (!Robot->Join()) Status = 3;
    delete Robot;
  }
  FreeLibrary(Plugin.Module);
  return Status;
}

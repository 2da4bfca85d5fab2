// The functions the file manager calls. Each first makes the active window the owner of whatever
// it shows; no exception leaves any of them.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <string>

#include "commands.h"
#include "host_api.h"
#include "listing.h"
#include "retrieval.h"
#include "plugin_state.h"
#include "../settings/wide_text.h"

namespace {

// Runs a call of the host's in the form it came in, with no exception leaving it.
template <typename Result, typename Body>
Result Guard(Result OnFailure, Body&& body, TNameForm Form = TNameForm::Ansi) {
  const TNameForm Outer = CallForm;
  CallForm = Form;
  try {
    Result r = body();
    CallForm = Outer;
    return r;
  } catch (...) {
    CallForm = Outer;
    return OnFailure;
  }
}

template <typename Result, typename Body>
Result GuardW(Result OnFailure, Body&& body) {
  return Guard(OnFailure, body, TNameForm::Unicode);
}

// A host's path, at most HostPathLength characters of it.
std::string HostText(const char* Text) {
  if (Text == nullptr) return std::string();
  return std::string(Text, strnlen(Text, HostPathLength));
}
std::string HostText(const WCHAR* Text) {
  if (Text == nullptr) return std::string();
  return WideToUtf8(Text, wcsnlen(Text, HostPathLength));
}
// An ANSI local path in UTF-8, as every target path inside.
std::string LocalPath(const char* Text) { return CodePageToUtf8(CP_ACP, HostText(Text)); }

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE Instance, DWORD Reason, LPVOID) {
  if (Reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(Instance);
    LibraryLoad(Instance);
  } else if (Reason == DLL_PROCESS_DETACH) {
    LibraryUnload();
  }
  return TRUE;
}

int __stdcall FsInit(int PluginNr, tProgressProc pProgressProc, tLogProc, tRequestProc) {
  return Guard(0, [&] { return InitPlugin(PluginNr, pProgressProc); });
}

void __stdcall FsGetDefRootName(char* DefRootName, int maxlen) {
  RefreshParentWindow();
  if (DefRootName == nullptr || maxlen <= 0) return;
  lstrcpynA(DefRootName, RootName, maxlen);
}

HANDLE __stdcall FsFindFirst(char* Path, WIN32_FIND_DATAA* FindData) {
  return Guard(INVALID_HANDLE_VALUE, [&] { return ListFirst(HostText(Path).c_str(), FindData); });
}

BOOL __stdcall FsFindNext(HANDLE Hdl, WIN32_FIND_DATAA* FindData) {
  return Guard(FALSE, [&] { return ListNext(Hdl, FindData); });
}

int __stdcall FsFindClose(HANDLE Hdl) {
  return Guard(0, [&] { return ListClose(Hdl); });
}

int __stdcall FsGetFile(char* RemoteName, char* LocalName, int CopyFlags, RemoteInfoStruct*) {
  return Guard(FS_FILE_READERROR, [&] { return GetFile(HostText(RemoteName), LocalPath(LocalName), CopyFlags); });
}

// Erased content is never renamed or moved.
int __stdcall FsRenMovFile(char*, char*, BOOL, BOOL, RemoteInfoStruct*) {
  return Guard(FS_FILE_NOTSUPPORTED, [&] { return RenMovFile(); });
}

void __stdcall FsStatusInfo(char* RemoteDir, int InfoStartEnd, int InfoOperation) {
  Guard(0, [&] {
    StatusInfo(HostText(RemoteDir), InfoStartEnd, InfoOperation);
    return 0;
  });
}

int __stdcall FsExecuteFile(HWND MainWin, char* RemoteName, char* Verb) {
  return Guard(FS_EXEC_ERROR, [&] {
    std::string NewPath;
    const int Result = ExecuteFile(MainWin, HostText(RemoteName), HostText(Verb), NewPath);
    if (Result == FS_EXEC_SYMLINK && RemoteName != nullptr) lstrcpynA(RemoteName, NewPath.c_str(), MAX_PATH);
    return Result;
  });
}

int __stdcall FsExtractCustomIcon(char* RemoteName, int ExtractFlags, HICON* TheIcon) {
  return Guard(FS_ICON_USEDEFAULT, [&] { return ExtractCustomIcon(HostText(RemoteName), ExtractFlags, TheIcon); });
}

// The Unicode forms: the same functions, with names and paths in UTF-16.
int __stdcall FsInitW(int PluginNr, tProgressProcW pProgressProcW, tLogProcW, tRequestProcW) {
  return GuardW(0, [&] { return InitPluginW(PluginNr, pProgressProcW); });
}

HANDLE __stdcall FsFindFirstW(WCHAR* Path, WIN32_FIND_DATAW* FindData) {
  return GuardW(INVALID_HANDLE_VALUE, [&] { return ListFirstW(HostText(Path), FindData); });
}

BOOL __stdcall FsFindNextW(HANDLE Hdl, WIN32_FIND_DATAW* FindData) {
  return GuardW(FALSE, [&] { return ListNextW(Hdl, FindData); });
}

int __stdcall FsGetFileW(WCHAR* RemoteName, WCHAR* LocalName, int CopyFlags, RemoteInfoStruct*) {
  return GuardW(FS_FILE_READERROR, [&] { return GetFile(HostText(RemoteName), HostText(LocalName), CopyFlags); });
}

int __stdcall FsRenMovFileW(WCHAR*, WCHAR*, BOOL, BOOL, RemoteInfoStruct*) {
  return GuardW(FS_FILE_NOTSUPPORTED, [&] { return RenMovFile(); });
}

void __stdcall FsStatusInfoW(WCHAR* RemoteDir, int InfoStartEnd, int InfoOperation) {
  GuardW(0, [&] {
    StatusInfo(HostText(RemoteDir), InfoStartEnd, InfoOperation);
    return 0;
  });
}

int __stdcall FsExecuteFileW(HWND MainWin, WCHAR* RemoteName, WCHAR* Verb) {
  return GuardW(FS_EXEC_ERROR, [&] {
    std::string NewPath;
    const int Result = ExecuteFile(MainWin, HostText(RemoteName), HostText(Verb), NewPath);
    if (Result == FS_EXEC_SYMLINK && RemoteName != nullptr) {
      const std::wstring Wide = Utf8ToWide(NewPath);
      lstrcpynW(RemoteName, Wide.c_str(), MAX_PATH);
    }
    return Result;
  });
}

int __stdcall FsExtractCustomIconW(WCHAR* RemoteName, int ExtractFlags, HICON* TheIcon) {
  return GuardW(FS_ICON_USEDEFAULT, [&] { return ExtractCustomIcon(HostText(RemoteName), ExtractFlags, TheIcon); });
}

void __stdcall FsSetDefaultParams(FsDefaultParamStruct* dps) {
  Guard(0, [&] {
    // The name field is read only as far as the structure the host says it passed reaches.
    if (dps != nullptr && dps->size >= static_cast<int>(offsetof(FsDefaultParamStruct, DefaultIniName) + 1)) {
      char Name[MAX_PATH + 1] = {};
      const size_t Room = std::min<size_t>(sizeof(dps->DefaultIniName),
                                           static_cast<size_t>(dps->size) - offsetof(FsDefaultParamStruct, DefaultIniName));
      lstrcpynA(Name, dps->DefaultIniName, static_cast<int>(Room));
      SetHostIniName(Name);
    }
    return 0;
  });
}

}  // extern "C"

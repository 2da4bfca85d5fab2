// The functions the file manager calls. Each first makes the active window the owner of whatever
// it shows; no exception leaves any of them.
#include <windows.h>

#include <algorithm>
#include <cstddef>

#include "commands.h"
#include "host_api.h"
#include "listing.h"
#include "retrieval.h"
#include "plugin_state.h"

namespace {

template <typename Result, typename Body>
Result Guard(Result OnFailure, Body&& body) {
  try {
    return body();
  } catch (...) {
    return OnFailure;
  }
}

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
  return Guard(INVALID_HANDLE_VALUE, [&] { return ListFirst(Path, FindData); });
}

BOOL __stdcall FsFindNext(HANDLE Hdl, WIN32_FIND_DATAA* FindData) {
  return Guard(FALSE, [&] { return ListNext(Hdl, FindData); });
}

int __stdcall FsFindClose(HANDLE Hdl) {
  return Guard(0, [&] { return ListClose(Hdl); });
}

int __stdcall FsGetFile(char* RemoteName, char* LocalName, int CopyFlags, RemoteInfoStruct*) {
  return Guard(FS_FILE_READERROR, [&] { return GetFile(RemoteName, LocalName, CopyFlags); });
}

// Erased content is never renamed or moved.
int __stdcall FsRenMovFile(char*, char*, BOOL, BOOL, RemoteInfoStruct*) {
  return Guard(FS_FILE_NOTSUPPORTED, [&] { return RenMovFile(); });
}

void __stdcall FsStatusInfo(char* RemoteDir, int InfoStartEnd, int InfoOperation) {
  Guard(0, [&] {
    StatusInfo(RemoteDir, InfoStartEnd, InfoOperation);
    return 0;
  });
}

int __stdcall FsExecuteFile(HWND MainWin, char* RemoteName, char* Verb) {
  return Guard(FS_EXEC_ERROR, [&] { return ExecuteFile(MainWin, RemoteName, Verb); });
}

int __stdcall FsExtractCustomIcon(char* RemoteName, int ExtractFlags, HICON* TheIcon) {
  return Guard(FS_ICON_USEDEFAULT, [&] { return ExtractCustomIcon(RemoteName, ExtractFlags, TheIcon); });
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

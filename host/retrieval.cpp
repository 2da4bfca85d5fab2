#include "retrieval.h"

#include <iterator>
#include <string>
#include <vector>

#include "../engine/ascii_case.h"
#include "../engine/file_result.h"
#include "../settings/language.h"
#include "../settings/text_ids.h"
#include "drive_table.h"
#include "listing.h"
#include "plugin_state.h"
#include "same_volume.h"
#include "target_path.h"

static_assert(ResultOk == FS_FILE_OK && ResultReadError == FS_FILE_READERROR && ResultWriteError == FS_FILE_WRITEERROR &&
                  ResultUserAbort == FS_FILE_USERABORT && ResultNotSupported == FS_FILE_NOTSUPPORTED,
              "the host's result codes");

namespace {

// The engines that status notifications hold from an operation's start to its end, latest last.
// Never destroyed: a hold left at unload must not reach a drive table already gone.
std::vector<TEngineRef>& OperationHolds() {
  static auto* Holds = new std::vector<TEngineRef>();
  return *Holds;
}

void HoldEngine(char Letter) { OperationHolds().emplace_back(Letter); }

// Gives back the latest hold of Letter's engine.
void UnholdEngine(char Letter) {
  std::vector<TEngineRef>& Holds = OperationHolds();
  for (auto Hold = Holds.rbegin(); Hold != Holds.rend(); ++Hold)
    if (Hold->Letter() == Letter) {
      Holds.erase(std::next(Hold).base());
      return;
    }
}

bool FileExists(const std::string& Path) {
  const DWORD Attributes = TargetAttributes(Path);
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

int GetFile(const std::string& Remote, const std::string& Local, int CopyFlags) {
  RefreshParentWindow();
  const size_t RemoteColon = Remote.find(':');
  const char Source = RemoteColon != std::string::npos && RemoteColon > 0 ? AsciiUpper(Remote[RemoteColon - 1]) : 0;
  // Never onto the disk the data is read from, whatever letter or folder names that disk.
  if (Source != 0 && SameVolume(Source, Local)) {
    if (SameDiskWarning) ShowPluginMessage(LoadText(TXT_SAME_DISK));
    SameDiskWarning = false;
    return FS_FILE_OK;
  }
  if ((CopyFlags & FS_COPYFLAGS_OVERWRITE) == 0 && FileExists(Local)) return FS_FILE_EXISTS;
  TFileRec Entry;
  if (!FindEntry(Remote, Entry, CallForm)) return FS_FILE_NOTFOUND;
  const char Drive = Remote.size() > 1 ? AsciiUpper(Remote[1]) : 0;
  TDriveInfo* Info = DriveEntry(Drive);
  if (Info == nullptr || !Info->Engine) return FS_FILE_READERROR;
  TFileSystem& Engine = *Info->Engine;
  Engine.RecoverEntry(Entry, Local, true);
  return FileResultOf(Engine.Outcome);
}

int RenMovFile() {
  RefreshParentWindow();
  ShowPluginMessage(LoadText(TXT_UNSUPPORTED_OPERATION));
  // Nothing was renamed or moved, so the host must neither count it done nor go on to delete.
  return FS_FILE_NOTSUPPORTED;
}

void StatusInfo(const std::string& RemoteDir, int StartEnd, int Operation) {
  RefreshParentWindow();
  const std::string Dir = RemoteDir.empty() ? std::string() : RemoteDir.substr(1);
  const char Letter = Dir.empty() ? 0 : AsciiUpper(Dir[0]);
  const bool Start = StartEnd == FS_STATUS_START;
  if (TDriveInfo* Info = DriveEntry(Letter); Info != nullptr && Info->Engine) {
    if (Start)
      Info->Engine->BeginOperation(Operation);
    else
      Info->Engine->EndOperation();
  }
  switch (Operation) {
    case FS_STATUS_OP_GET_SINGLE:
    case FS_STATUS_OP_GET_MULTI:
      if (Start) {
        if (Dir.empty()) ListingBlocked = true;
        SameDiskWarning = true;
        if (Letter != 0) HoldEngine(Letter);
      } else {
        ListingBlocked = false;
        if (Letter != 0) UnholdEngine(Letter);
      }
      break;
    case FS_STATUS_OP_CALCSIZE:
    case FS_STATUS_OP_SEARCH:
      if (Letter != 0) {
        if (Start)
          HoldEngine(Letter);
        else
          UnholdEngine(Letter);
      }
      break;
    case FS_STATUS_OP_SEARCH_TEXT:
      TextSearchBlocked = Start;
      if (Start) ShowPluginMessage(LoadText(TXT_NO_TEXT_SEARCH));
      break;
    default:
      break;
  }
}

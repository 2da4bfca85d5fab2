#include "commands.h"

#include <shellapi.h>

#include <string>

#include "../ntfs/ntfs.h"
#include "../ui/about_dialog.h"
#include "../ui/property_sheet.h"
#include "../ui/wait_dialog.h"
#include "drive_table.h"
#include "host_api.h"
#include "listing.h"
#include "plugin_state.h"
#include "win32_engine_host.h"
#include "../engine/unicode_text.h"
#include "../settings/language.h"
#include "../settings/text_ids.h"
#include "../settings/wide_text.h"

namespace {

char UpperLetter(char Letter) { return AnsiUpperCase(std::string(1, Letter))[0]; }

bool EndsWith(const std::string& Text, const std::string& Tail) {
  return Text.size() >= Tail.size() && Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

bool Unicode() { return CallForm == TNameForm::Unicode; }

// The rescan entry's name in the form of the call.
std::string RescanName() { return Unicode() ? RescanEntryUnicodeName : RescanEntryName; }

// The rescan entry, wherever it stands, in the letter case the host happens to send.
bool IsRescanEntry(const std::string& Path) {
  if (RescanEntryName.empty()) return false;
  if (Unicode()) return EndsWith(UnicodeUpperCase(Path), UnicodeUpperCase("\\" + RescanName()));
  return EndsWith(AnsiUpperCase(Path), AnsiUpperCase("\\" + RescanEntryName));
}

// The rescan entry of the made-up folder of files found by their content, directly inside it
// (X:\## Found by content\ :: Rescan this disk ::): it asks for the carving scan again, on every
// engine.
bool IsContentRescanEntry(const std::string& Path) {
  if (Path.size() < 3 || !IsRescanEntry(Path)) return false;
  const std::string Folder = Path.substr(0, Path.size() - RescanName().size());
  if (Unicode()) return UnicodeUpperCase(Folder) == UnicodeUpperCase(Path.substr(0, 3) + LoadText(TXT_FOUND_BY_CONTENT) + "\\");
  return AnsiUpperCase(Folder) == AnsiUpperCase(Path.substr(0, 3) + LoadAnsiText(TXT_FOUND_BY_CONTENT) + "\\");
}

// What recovery names the file after: the entry's name in the form of the call, in UTF-8 as
// every target path.
std::string TargetName(const TFileRec& Entry) {
  return Unicode() ? std::string(Entry.UnicodeName()) : CodePageToUtf8(CP_ACP, Entry.Name);
}

// The progress dialog of an interactive recovery, freed however the recovery ends.
class TRecoveryProgress {
 public:
  explicit TRecoveryProgress(TFileSystem& Engine) { CreateWaitDialog(&Engine); }
  ~TRecoveryProgress() { FreeWaitDialog(); }
  TRecoveryProgress(const TRecoveryProgress&) = delete;
  TRecoveryProgress& operator=(const TRecoveryProgress&) = delete;
};

int Open(HWND MainWin, const std::string& Path, std::string& NewPath) {
  if (Path.empty()) return FS_EXEC_ERROR;
  const char Letter = UpperLetter(Path[0]);
  TEngineRef Reference(Letter);
  if (!Reference) return FS_EXEC_ERROR;
  TFileSystem* Engine = Reference.Get();
  if (IsContentRescanEntry(Path)) {
    // The scan's files are dropped; the host lists the folder again, which carves afresh.
    Engine->ForgetCarved();
    NewPath = "\\" + Path.substr(0, Path.size() - RescanName().size());
    return FS_EXEC_SYMLINK;
  }
  if (dynamic_cast<TNTFS*>(Engine) != nullptr && IsRescanEntry(Path)) {
    if (!Engine->ScanPath(std::string(1, Letter) + ":\\", TScanMode::Rescan)) return FS_EXEC_ERROR;
    // The host shows the folder that holds the entry afresh.
    NewPath = "\\" + Path.substr(0, Path.size() - RescanName().size());
    return FS_EXEC_SYMLINK;
  }
  TFileRec& Entry = PropertyTarget.Entry;
  if (!FindEntry("\\" + Path, Entry, CallForm)) return FS_EXEC_ERROR;
  // The lookup went through a listing, which took the active window instead.
  ParentWindow = MainWin;
  Engine = Reference.Get();
  if (Engine == nullptr) return FS_EXEC_ERROR;
  TRecoveryProgress Progress(*Engine);
  return Engine->RecoverEntry(Entry, TargetName(Entry), false) ? FS_EXEC_OK : FS_EXEC_ERROR;
}

// The About box at the plugin root, the disk's sheet for a drive item, the entry's sheet below.
void ShowItemProperties(HWND MainWin, const std::string& Path) {
  if (Path.empty()) {
    ShowAboutBox(ParentWindow);
    return;
  }
  TEngineRef Reference(UpperLetter(Path[0]));
  if (!Reference) return;
  if (Path.size() == 2) {
    if (TFileSystem* Engine = Reference.Get()) ShowDiskProperties(*Engine);
    return;
  }
  if (!FindEntry("\\" + Path, PropertyTarget.Entry, CallForm)) return;
  ParentWindow = MainWin;
  TFileSystem* Engine = Reference.Get();
  if (Engine == nullptr) return;
  ShowProperties(*Engine, MainWin, PropertyTarget.Entry);
}

bool FolderExists(const std::string& Path) {
  // An empty removable drive must not bring up the system's "insert a disk" box.
  const UINT Mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  const DWORD Attributes =
      Unicode() ? GetFileAttributesW(Utf8ToWide(Path).c_str()) : GetFileAttributesA(Path.c_str());
  SetErrorMode(Mode);
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The shell hands out a new icon on every call; the host destroys it once it has drawn it, so
// that drawing a panel again and again leaks nothing.
int DriveIcon(const std::string& Root, bool Small, HICON* TheIcon) {
  SHFILEINFOA Info = {};
  const UINT Flags = SHGFI_ICON | (Small ? SHGFI_SMALLICON : SHGFI_LARGEICON);
  const UINT Mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  const DWORD_PTR Found = SHGetFileInfoA(Root.c_str(), 0, &Info, sizeof(Info), Flags);
  SetErrorMode(Mode);
  if (Found == 0 || Info.hIcon == nullptr) return FS_ICON_USEDEFAULT;
  *TheIcon = Info.hIcon;
  return FS_ICON_EXTRACTED_DESTROY;
}

}  // namespace

int ExecuteFile(HWND MainWin, const std::string& RemotePath, const std::string& Verb, std::string& NewPath) {
  // The host names its main window; it owns what opens here, not whatever happens to be active.
  ParentWindow = MainWin;
  const std::string Path = RemotePath.empty() ? std::string() : RemotePath.substr(1);
  PropertyTarget.Path = Unicode() ? Path : CodePageToUtf8(CP_ACP, Path);
  if (lstrcmpiA(Verb.c_str(), "properties") == 0) {
    ShowItemProperties(MainWin, Path);
    return FS_EXEC_OK;
  }
  if (lstrcmpiA(Verb.c_str(), "open") == 0) return Open(MainWin, Path, NewPath);
  return FS_EXEC_OK;
}

int ExtractCustomIcon(const std::string& RemoteName, int ExtractFlags, HICON* TheIcon) {
  RefreshParentWindow();
  const std::string Name = RemoteName.empty() ? std::string() : RemoteName.substr(1);
  const bool Small = (ExtractFlags & FS_ICONFLAG_SMALL) != 0;
  if (Name.empty() || TheIcon == nullptr) return FS_ICON_USEDEFAULT;
  if (Name.back() == '\\') {
    if (Name.size() == 3 && Name[1] == ':') return DriveIcon(Name, Small, TheIcon);
    if (EndsWith(Name, "..\\")) return FS_ICON_USEDEFAULT;
    // An existing folder of the drive, reached through the tree, looks like any other folder.
    if (FolderExists(Name)) return FS_ICON_USEDEFAULT;
    HICON Icon = Small ? SmallFolderIcon : LargeFolderIcon;
    if (Icon == nullptr) return FS_ICON_USEDEFAULT;
    *TheIcon = Icon;
    return FS_ICON_EXTRACTED;
  }
  if (Name.size() >= 3 && IsRescanEntry(Name)) return DriveIcon(Name.substr(0, 3), Small, TheIcon);
  return FS_ICON_USEDEFAULT;
}

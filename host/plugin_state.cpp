#include "plugin_state.h"

#include "../disk/version_info.h"
#include "../disk/volume_factory.h"
#include "../disk/vwin32.h"
#include "../engine/file_system.h"
#include "../settings/ini_file.h"
#include "../settings/language.h"
#include "../settings/text_ids.h"
#include "../ui/about_dialog.h"
#include "../ui/dialog.h"
#include "../ui/message_dialog.h"
#include "../ui/property_sheet.h"
#include "../fat/fat.h"
#include "../filetypes/ft_resource.h"
#include "drive_table.h"
#include "same_volume.h"
#include "target_path.h"
#include "win32_engine_host.h"

std::string PluginFolder;
int PluginNumber = 0;
tProgressProc ProgressProc = nullptr;
HICON SmallFolderIcon = nullptr;
HICON LargeFolderIcon = nullptr;
std::string DefaultHelpFile;
std::string RescanEntryName;
std::string RescanEntryUnicodeName;
bool ListingBlocked = false;
bool TextSearchBlocked = false;
bool SameDiskWarning = false;
std::string LastListedPath;
tProgressProcW ProgressProcW = nullptr;
TNameForm CallForm = TNameForm::Ansi;
bool PlatformIsNT = true;

namespace {

std::string ModuleFileName(HMODULE Module) {
  char Name[MAX_PATH + 1] = {};
  const DWORD Length = GetModuleFileNameA(Module, Name, MAX_PATH);
  return std::string(Name, Length);
}

}  // namespace

void RefreshParentWindow() { ParentWindow = GetActiveWindow(); }

void ShowFirstRunAbout() {
  if (!IniFile->ReadBool("Main", "First Time", true)) return;
  ShowAboutBox(ParentWindow);
  IniFile->WriteBool("Main", "First Time", false);
}

namespace {

constexpr const char* IniName = "Quenrith.ini";

// Whether the settings file can be written where it is (opening it for writing creates it; one
// that was not there before is removed again).
bool CanWrite(const std::string& Path) {
  HANDLE File = CreateFileA(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) return false;
  const bool Created = GetLastError() != ERROR_ALREADY_EXISTS;
  CloseHandle(File);
  if (Created) DeleteFileA(Path.c_str());
  return true;
}

// The settings the start reads: the interface language and what depends on it.
void ApplySettings() {
  Language = IniFile->ReadString("Main", "Language", "");
  ActivateLanguage();
  HelpFile = DefaultHelpFile;
  ChooseLanguageHelpFile();
  RescanEntryName = RescanEntryText(LoadAnsiText(TXT_RESCAN_DISK));
  RescanEntryUnicodeName = RescanEntryText(LoadText(TXT_RESCAN_DISK));
}

// The settings file is beside the library unless that folder is read-only: it then waits for the
// host's INI folder, and so does the first-start About box.
bool SettingsWaitForHost = false;

}  // namespace

void SetHostIniName(const char* DefaultIniName) {
  if (!SettingsWaitForHost || DefaultIniName == nullptr || IniFile == nullptr) return;
  const std::string HostIni = DefaultIniName;
  const size_t Slash = HostIni.find_last_of("\\/");
  if (Slash == std::string::npos) return;
  SettingsWaitForHost = false;
  const std::string Moved = HostIni.substr(0, Slash + 1) + IniName;
  // Settings that came with the library (read-only beside it) move along the first time.
  CopyFileA(IniFile->FileName.c_str(), Moved.c_str(), TRUE);
  IniFile = std::make_unique<TIniFile>(Moved);
  ApplySettings();
  ShowFirstRunAbout();
}

namespace {

void ReloadEngineDefaults() {
  for (char Letter : Drives.Letters) {
    TDriveInfo* Drive = DriveEntry(Letter);
    if (Drive != nullptr && Drive->Engine) Drive->Engine->LoadDefaultOptions();
  }
}

}  // namespace

void LibraryLoad(HMODULE Module) {
  LibraryModule = Module;
  LanguageModule = Module;
  ReadVersionInfo();
  StartVWin32();
  PlatformIsNT = VersionInfo.dwPlatformId == VER_PLATFORM_WIN32_NT;
  const std::string FileName = ModuleFileName(Module);
  PluginFolder = FileName.substr(0, FileName.find_last_of('\\') + 1);
  LanguagesFolder = PluginFolder + "Languages\\";
  RefreshParentWindow();
  CreateFileTypeChecker(Module);
  SetVolumeFactory(CreatePluginVolume);
  UiHost.MaxTargetPath = MaxTargetPath;
  UiHost.TargetIsFolder = TargetIsFolder;
  UiHost.SameVolume = SameVolume;
  UiHost.DefaultsChanged = ReloadEngineDefaults;
  CreateDialogFonts();
  RegisterClusterMapClass("CLUSTERMAP", Module);
}

void LibraryUnload() {
  IniFile.reset();
  FreeEngines();
  TDiocRegisters Unused = {};
  VWin32Call(VWin32CloseDevice, Unused);
  ReleaseResourceModule();
  LanguageModule = LibraryModule;
  DeleteDialogFonts();
  FreeFileTypeChecker();
}

std::string OpenFailureText(DWORD Error) {
  if (Error == ERROR_ACCESS_DENIED) return LoadText(TXT_ACCESS_DENIED);
  if (Error == ERROR_SHARING_VIOLATION) return LoadText(TXT_DISK_IN_USE);
  return FormatText(TXT_OPEN_FAILED, {static_cast<unsigned long>(Error)});
}

void ReportOpenFailure(DWORD Error) { MessageDialog(ParentWindow, ProductCaption, OpenFailureText(Error), 1); }

std::unique_ptr<TVolume> CreatePluginVolume(uint8_t DriveNumber, bool IsNT) {
  return CreatePlatformVolume(DriveNumber, IsNT, ReportOpenFailure);
}

void ShowPluginMessage(HWND Owner, const std::string& Text) { MessageDialog(Owner, ProductCaption, Text, 1); }

void ShowPluginMessage(const std::string& Text) { ShowPluginMessage(ParentWindow, Text); }

namespace {

void InitCommon(int PluginNr) {
  LastListedPath.clear();
  RefreshParentWindow();
  PluginNumber = PluginNr;
  SmallFolderIcon = static_cast<HICON>(LoadImageA(LibraryModule, "XFOLDER", IMAGE_ICON, 16, 16, 0));
  LargeFolderIcon = static_cast<HICON>(LoadImageA(LibraryModule, "XBFOLDER", IMAGE_ICON, 32, 32, 0));

  HelpFile = HelpFileFor(ModuleFileName(LibraryModule));
  DefaultHelpFile = HelpFile;

  const std::string Beside = PluginFolder + IniName;
  IniFile = std::make_unique<TIniFile>(Beside);
  SettingsWaitForHost = !CanWrite(Beside);
  ApplySettings();

  PluginNumber = PluginNr;
  ListingBlocked = false;

  EnumerateDrives();
  if (!SettingsWaitForHost) ShowFirstRunAbout();
}

}  // namespace

int InitPlugin(int PluginNr, tProgressProc Progress) {
  ProgressProc = Progress;
  InitCommon(PluginNr);
  return 0;
}

int InitPluginW(int PluginNr, tProgressProcW Progress) {
  ProgressProcW = Progress;
  InitCommon(PluginNr);
  return 0;
}

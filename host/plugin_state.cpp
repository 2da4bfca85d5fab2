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
#include "win32_engine_host.h"

HMODULE LibraryModule = nullptr;
std::string PluginFolder;
std::string LanguagesFolder;
HWND ParentWindow = nullptr;
int PluginNumber = 0;
tProgressProc ProgressProc = nullptr;
HICON SmallFolderIcon = nullptr;
HICON LargeFolderIcon = nullptr;
std::string HelpFile;
std::string DefaultHelpFile;
std::string RescanEntryName;
bool ListingBlocked = false;
bool TextSearchBlocked = false;
bool SameDiskWarning = false;

namespace {

std::string ModuleFileName(HMODULE Module) {
  char Name[MAX_PATH + 1] = {};
  const DWORD Length = GetModuleFileNameA(Module, Name, MAX_PATH);
  return std::string(Name, Length);
}

}  // namespace

void RefreshParentWindow() { ParentWindow = GetActiveWindow(); }

void ShowFirstRunAbout() {
  IniFile->Mode = ModeRead;
  IniFile->Section = "Main";
  if (!IniFile->ExchangeBool("First Time", true)) return;
  ShowAboutBox(ParentWindow);
  IniFile->Mode = ModeWrite;
  IniFile->Section = "Main";
  IniFile->ExchangeBool("First Time", false);
}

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
  SetEngineHost(&Win32EngineHost());
  SetVolumeFactory(CreatePlatformVolume);
  BuildValidNameCharacters();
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

void ShowPluginMessage(HWND Owner, const std::string& Text) { MessageDialog(Owner, ProductCaption, Text, 1); }

void ShowPluginMessage(const std::string& Text) { ShowPluginMessage(ParentWindow, Text); }

int InitPlugin(int PluginNr, tProgressProc Progress) {
  LastPath.clear();
  RefreshParentWindow();
  PluginNumber = PluginNr;
  SmallFolderIcon = static_cast<HICON>(LoadImageA(LibraryModule, "XFOLDER", IMAGE_ICON, 16, 16, 0));
  LargeFolderIcon = static_cast<HICON>(LoadImageA(LibraryModule, "XBFOLDER", IMAGE_ICON, 32, 32, 0));

  HelpFile = HelpFileFor(ModuleFileName(LibraryModule));
  DefaultHelpFile = HelpFile;

  IniFile = std::make_unique<TIniFile>(PluginFolder + "Quenrith.ini");
  IniFile->Mode = ModeRead;
  IniFile->Section = "Main";
  Language = IniFile->ExchangeString("Language", "");

  ActivateLanguage();
  ChooseLanguageHelpFile();

  RescanEntryName = " :: " + LoadText(TXT_RESCAN_DISK) + " ::";
  ProgressProc = Progress;
  PluginNumber = PluginNr;
  ListingBlocked = false;

  EnumerateDrives();
  ShowFirstRunAbout();
  return 0;
}

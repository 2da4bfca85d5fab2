#include "save_dialog.h"

#include <shlobj.h>

#include "../engine/file_system.h"
#include "../host/plugin_state.h"
#include "../host/same_volume.h"
#include "../settings/ini_file.h"
#include "../settings/language.h"
#include "../settings/text_ids.h"
#include "control_ids.h"
#include "message_dialog.h"
#include "wait_dialog.h"

namespace {

const char* const RecentSection = "Recovery paths";
const char* const PathKey = "Recovery Path";

std::string ReadRecoveryPath() {
  if (IniFile == nullptr) return std::string();
  IniFile->Mode = ModeRead;
  IniFile->Section = "Main";
  return IniFile->ExchangeString(PathKey, "");
}

std::string PathBoxText(HWND Window) {
  char Text[MAX_PATH] = {};
  GetDlgItemTextA(Window, IDC_SAVE_PATH, Text, sizeof(Text));
  return Text;
}

bool IsFolder(const std::string& Path) {
  const DWORD Attributes = GetFileAttributesA(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Only one folder picker is open at a time, so its replaced procedure fits one variable.
WNDPROC PickerProc = nullptr;

LRESULT CALLBACK PickerLookProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_PAINT) PaintBackground(Window);
  if (Msg == WM_DRAWITEM) DrawOwnerControl(reinterpret_cast<const DRAWITEMSTRUCT*>(LParam));
  return CallWindowProcA(PickerProc, Window, Msg, WParam, LParam);
}

BOOL CALLBACK MakeStaticOwnerDrawn(HWND Child, LPARAM) {
  char Class[32] = {};
  GetClassNameA(Child, Class, sizeof(Class));
  if (lstrcmpiA(Class, "STATIC") == 0) SetWindowLongA(Child, GWL_STYLE, GetWindowLongA(Child, GWL_STYLE) | SS_OWNERDRAW);
  return TRUE;
}

int CALLBACK BrowseCallback(HWND Window, UINT Msg, LPARAM, LPARAM Data) {
  if (Msg != BFFM_INITIALIZED) return 0;
  const auto* Path = reinterpret_cast<const std::string*>(Data);
  if (!Path->empty()) SendMessageA(Window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(Path->c_str()));
  EnumChildWindows(Window, MakeStaticOwnerDrawn, 0);
  PickerProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PickerLookProc)));
  return 0;
}

}  // namespace

std::string AddBackslash(const std::string& Path) {
  if (!Path.empty() && Path.back() == '\\') return Path;
  return Path + "\\";
}

void AddRecentPath(HWND Combo, const std::string& Path, int Max) {
  const LRESULT Found = SendMessageA(Combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Path.c_str()));
  if (Found != CB_ERR) SendMessageA(Combo, CB_DELETESTRING, static_cast<WPARAM>(Found), 0);
  SendMessageA(Combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(Path.c_str()));
  for (LRESULT Count = SendMessageA(Combo, CB_GETCOUNT, 0, 0); Count > Max && Count != CB_ERR; --Count)
    SendMessageA(Combo, CB_DELETESTRING, static_cast<WPARAM>(Count - 1), 0);
}

bool BrowseForFolder(HWND Owner, const std::string& Title, std::string& Path) {
  BROWSEINFOA Info = {};
  Info.hwndOwner = Owner;
  Info.lpszTitle = Title.c_str();
  Info.ulFlags = BIF_RETURNONLYFSDIRS;
  Info.lpfn = BrowseCallback;
  Info.lParam = reinterpret_cast<LPARAM>(&Path);
  LPITEMIDLIST Chosen = SHBrowseForFolderA(&Info);
  PickerProc = nullptr;
  if (Chosen == nullptr) return false;
  char Folder[MAX_PATH] = {};
  const BOOL Converted = SHGetPathFromIDListA(Chosen, Folder);
  CoTaskMemFree(Chosen);
  if (!Converted) return false;
  Path = Folder;
  return true;
}

bool ValidateDestination(TSaveDialog& Dialog, HWND Window, std::string& Path) {
  Path = PathBoxText(Window);
  const bool WellFormed = Path.size() > 2 && Path[1] == ':' && Path[2] == '\\' && IsFolder(Path.substr(0, 3));
  if (!WellFormed) {
    SetFocus(GetDlgItem(Window, IDC_SAVE_PATH));
    MessageDialog(Window, LoadText(TXT_WARNING), LoadText(TXT_DESTINATION_NOT_READY), 1);
    return false;
  }
  // Also under another name for the same volume: a SUBST drive, a folder mount, a second letter.
  if (Dialog.Engine != nullptr && SameVolume(Dialog.Engine->DriveLetter, Path)) {
    ShowPluginMessage(ParentWindow, LoadText(TXT_SAME_DISK));
    return false;
  }
  HWND Combo = GetDlgItem(Window, IDC_SAVE_PATH);
  AddRecentPath(Combo, Path, RecentPathLimit);
  SaveRecentPaths(Combo, RecentSection);
  return true;
}

INT_PTR TSaveDialog::DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_INITDIALOG:
      LoadRecentPaths(GetDlgItem(Dialog, IDC_SAVE_PATH), RecentSection);
      SetDlgItemTextA(Dialog, IDC_SAVE_PATH, ReadRecoveryPath().c_str());
      break;
    case WM_HELP:
      ShowContextHelp(reinterpret_cast<const HELPINFO*>(LParam));
      break;
    case WM_COMMAND:
      if (HIWORD(WParam) != BN_CLICKED) break;
      if (LOWORD(WParam) == IDC_SAVE_BROWSE) {
        std::string Path = PathBoxText(Dialog);
        if (BrowseForFolder(ParentWindow, LoadText(TXT_CHOOSE_FOLDER), Path)) SetDlgItemTextA(Dialog, IDC_SAVE_PATH, Path.c_str());
      } else if (LOWORD(WParam) == IDC_SAVE_CANCEL) {
        EndDialog(Dialog, 0);
      } else if (LOWORD(WParam) == IDC_SAVE_SAVE) {
        std::string Path;
        if (Engine != nullptr && ValidateDestination(*this, Dialog, Path)) {
          Engine->RecoveryPath = Path;
          // The engine reads and stores its own options from the same command.
          Engine->SaveDialogProc(Dialog, Msg, WParam, LParam);
          if (IniFile != nullptr) {
            IniFile->Mode = ModeWrite;
            IniFile->Section = "Main";
            IniFile->ExchangeString(PathKey, Engine->RecoveryPath);
          }
          EndDialog(Dialog, 1);
          return 0;
        }
      }
      break;
    default:
      break;
  }
  if (Engine != nullptr) Engine->SaveDialogProc(Dialog, Msg, WParam, LParam);
  return DialogLookProc(Dialog, Msg, WParam, LParam);
}

bool ChooseDestination(TFileSystem& Engine, std::string& Folder) {
  Engine.RecoveryPath = ReadRecoveryPath();
  auto* Dialog = new TSaveDialog;
  Dialog->Engine = &Engine;
  const std::string Template = Engine.FileSystemName + "SAVEDLG";
  const INT_PTR Result = Dialog->Execute(LanguageModule, ParentWindow, true, Template.c_str());
  // A dialog that never opened cannot have freed itself.
  if (Result == -1) delete Dialog;
  if (Result != 1) return false;
  Folder = AddBackslash(Engine.RecoveryPath);
  TWaitDialog& Wait = CreateWaitDialog(&Engine);
  Wait.Line1Label->SetTextNow(LoadText(TXT_RECOVERING));
  Wait.ShowProgress();
  Wait.StatusLabel->HideLabel();
  Wait.Show();
  Wait.ProcessMessages();
  return true;
}

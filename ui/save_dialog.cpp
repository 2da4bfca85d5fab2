#include "save_dialog.h"

#include <shlobj.h>

#include "../engine/file_system.h"
#include "../settings/ini_file.h"
#include "../settings/language.h"
#include "../settings/recent_paths.h"
#include "../settings/text_ids.h"
#include "control_ids.h"
#include "message_dialog.h"
#include "ui_host.h"
#include "wait_dialog.h"
#include "../settings/wide_text.h"

namespace {

bool ReadChoice(const TOptionKey& Key) {
  return IniFile != nullptr ? IniFile->ReadBool(Key.Section, Key.Key, Key.Default) : Key.Default;
}

void WriteChoice(const TOptionKey& Key, bool Value) {
  if (IniFile != nullptr) IniFile->WriteBool(Key.Section, Key.Key, Value);
}

// The FAT controls show the last choice, which the options take at once.
void ShowFatOptions(HWND Dialog, TFatOptions& Options) {
  ReadFatChoice(Options, ReadChoice);
  SendDlgItemMessageA(Dialog, Options.Smart ? IDC_SAVE_SMART : IDC_SAVE_STANDARD, BM_SETCHECK, BST_CHECKED, 0);
  if (Options.Variants) SendDlgItemMessageA(Dialog, IDC_SAVE_VARIANTS, BM_SETCHECK, BST_CHECKED, 0);
}

void TakeFatOptions(HWND Dialog, TFatOptions& Options) {
  Options.Smart = SendDlgItemMessageA(Dialog, IDC_SAVE_SMART, BM_GETCHECK, 0, 0) == BST_CHECKED;
  Options.Variants = SendDlgItemMessageA(Dialog, IDC_SAVE_VARIANTS, BM_GETCHECK, 0, 0) == BST_CHECKED;
  WriteFatChoice(Options, WriteChoice);
}

// The whole text in UTF-8, however long: a path is refused when it is too long, never cut.
std::string PathBoxText(HWND Window) {
  HWND Box = GetDlgItem(Window, IDC_SAVE_PATH);
  const int Length = GetWindowTextLengthW(Box);
  if (Length <= 0) return std::string();
  std::wstring Text(static_cast<size_t>(Length) + 1, L'\0');
  const int Got = GetWindowTextW(Box, &Text[0], Length + 1);
  Text.resize(static_cast<size_t>(Got > 0 ? Got : 0));
  return WideToUtf8(Text);
}

void SetPathBoxText(HWND Window, const std::string& Path) {
  SetDlgItemTextW(Window, IDC_SAVE_PATH, Utf8ToWide(Path).c_str());
}

// Only one folder picker is open at a time, so its replaced procedure fits one variable.
WNDPROC PickerProc = nullptr;

LRESULT CALLBACK PickerLookProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_PAINT) PaintBackground(Window);
  if (Msg == WM_DRAWITEM) DrawOwnerControl(reinterpret_cast<const DRAWITEMSTRUCT*>(LParam));
  return CallWindowProcW(PickerProc, Window, Msg, WParam, LParam);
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
  if (!Path->empty()) {
    const std::wstring Wide = Utf8ToWide(*Path);
    SendMessageW(Window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(Wide.c_str()));
  }
  EnumChildWindows(Window, MakeStaticOwnerDrawn, 0);
  PickerProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PickerLookProc)));
  return 0;
}

}  // namespace

std::string AddBackslash(const std::string& Path) {
  if (!Path.empty() && Path.back() == '\\') return Path;
  return Path + "\\";
}

bool BrowseForFolder(HWND Owner, const std::string& Title, std::string& Path) {
  const std::wstring WideTitle = Utf8ToWide(Title);
  BROWSEINFOW Info = {};
  Info.hwndOwner = Owner;
  Info.lpszTitle = WideTitle.c_str();
  Info.ulFlags = BIF_RETURNONLYFSDIRS;
  Info.lpfn = BrowseCallback;
  Info.lParam = reinterpret_cast<LPARAM>(&Path);
  LPITEMIDLIST Chosen = SHBrowseForFolderW(&Info);
  PickerProc = nullptr;
  if (Chosen == nullptr) return false;
  wchar_t Folder[MAX_PATH] = {};
  const BOOL Converted = SHGetPathFromIDListW(Chosen, Folder);
  CoTaskMemFree(Chosen);
  if (!Converted) return false;
  Path = WideToUtf8(Folder);
  return true;
}

bool ValidateDestination(TSaveDialog& Dialog, HWND Window, std::string& Path) {
  Path = PathBoxText(Window);
  // The host's limit counts UTF-16 units, as its wide file calls do.
  if (Utf8ToWide(Path).size() > UiHost.MaxTargetPath) {
    SetFocus(GetDlgItem(Window, IDC_SAVE_PATH));
    const int Limit = static_cast<int>(UiHost.MaxTargetPath);
    MessageDialog(Window, LoadText(TXT_WARNING), FormatText(TXT_PATH_TOO_LONG, {Limit}), 1);
    return false;
  }
  const bool WellFormed = Path.size() > 2 && Path[1] == ':' && Path[2] == '\\' && UiHost.TargetIsFolder != nullptr &&
                          UiHost.TargetIsFolder(Path.substr(0, 3));
  if (!WellFormed) {
    SetFocus(GetDlgItem(Window, IDC_SAVE_PATH));
    MessageDialog(Window, LoadText(TXT_WARNING), LoadText(TXT_DESTINATION_NOT_READY), 1);
    return false;
  }
  // Also under another name for the same volume: a SUBST drive, a folder mount, a second letter.
  if (Dialog.Engine != nullptr && UiHost.SameVolume != nullptr && UiHost.SameVolume(Dialog.Engine->DriveLetter, Path)) {
    MessageDialog(Window, ProductCaption, LoadText(TXT_SAME_DISK), 1);
    return false;
  }
  return true;
}

INT_PTR TSaveDialog::DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_INITDIALOG:
      LoadRecentPaths(GetDlgItem(Dialog, IDC_SAVE_PATH), RecentPathsSection);
      SetPathBoxText(Dialog, ReadRecoveryPath());
      if (Options != nullptr) ShowFatOptions(Dialog, *Options);
      break;
    case WM_HELP:
      ShowContextHelp(reinterpret_cast<const HELPINFO*>(LParam));
      break;
    case WM_COMMAND:
      // The two methods stay exclusive whatever reaches them.
      if (Options != nullptr && LOWORD(WParam) == IDC_SAVE_STANDARD)
        SendDlgItemMessageA(Dialog, IDC_SAVE_SMART, BM_SETCHECK, BST_UNCHECKED, 0);
      if (Options != nullptr && LOWORD(WParam) == IDC_SAVE_SMART)
        SendDlgItemMessageA(Dialog, IDC_SAVE_STANDARD, BM_SETCHECK, BST_UNCHECKED, 0);
      if (HIWORD(WParam) != BN_CLICKED) break;
      if (LOWORD(WParam) == IDC_SAVE_BROWSE) {
        std::string Path = PathBoxText(Dialog);
        // Owned by this dialog, which stays disabled while the picker is open.
        if (BrowseForFolder(Dialog, LoadText(TXT_CHOOSE_FOLDER), Path)) SetPathBoxText(Dialog, Path);
      } else if (LOWORD(WParam) == IDC_SAVE_CANCEL) {
        EndDialog(Dialog, 0);
      } else if (LOWORD(WParam) == IDC_SAVE_SAVE) {
        std::string Path;
        // A refused destination stores nothing: the user is still choosing.
        if (Engine != nullptr && ValidateDestination(*this, Dialog, Path)) {
          // Remembered once the recovery has written into it (RecordDestination).
          Engine->RecoveryPath = Path;
          if (Options != nullptr) TakeFatOptions(Dialog, *Options);
          EndDialog(Dialog, 1);
          return 0;
        }
      }
      break;
    default:
      break;
  }
  return DialogLookProc(Dialog, Msg, WParam, LParam);
}

bool ChooseDestination(TFileSystem& Engine, std::string& Folder, TFatOptions* Options) {
  Engine.RecoveryPath = ReadRecoveryPath();
  auto* Dialog = new TSaveDialog;
  Dialog->Engine = &Engine;
  Dialog->Options = Options;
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

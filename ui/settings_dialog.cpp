#include "settings_dialog.h"

#include <commctrl.h>

#include "../settings/global_settings.h"
#include "../settings/language.h"
#include "../settings/text_ids.h"
#include "control_ids.h"
#include "dialog.h"
#include "message_dialog.h"
#include "ui_host.h"
#include "../settings/wide_text.h"

namespace {

const char* const BuiltInLanguage = "English (default)";
const char* const BuiltInAuthor = "Quenrith developers";

std::string Upper(std::string Text) {
  if (!Text.empty()) CharUpperBuffA(&Text[0], static_cast<DWORD>(Text.size()));
  return Text;
}

void AddColumn(HWND List, int Index, const std::string& Title, int Width) {
  const std::wstring Wide = Utf8ToWide(Title);
  LVCOLUMNW Column = {};
  Column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  Column.pszText = const_cast<wchar_t*>(Wide.c_str());
  Column.cx = Width;
  Column.iSubItem = Index;
  SendMessageW(List, LVM_INSERTCOLUMNW, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&Column));
}

void SelectRow(HWND List, int Row) {
  LVITEMA Item = {};
  Item.mask = LVIF_STATE;
  Item.state = LVIS_SELECTED | LVIS_FOCUSED;
  Item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(List, LVM_SETITEMSTATE, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Item));
  SendMessageA(List, LVM_ENSUREVISIBLE, static_cast<WPARAM>(Row), FALSE);
}

void FillLanguageList(HWND Page) {
  HWND List = GetDlgItem(Page, IDC_LANGUAGE_LIST);
  if (List == nullptr) return;
  AddColumn(List, 0, LoadText(TXT_LANGUAGE_COLUMN), 120);
  AddColumn(List, 1, LoadText(TXT_AUTHOR_COLUMN), 240);
  AddColumn(List, 2, "Dll", 240);
  AddLanguageRow(List, BuiltInLanguage, BuiltInAuthor, "");
  // The row of Language, which start-up leaves empty whenever the built-in texts are in force, so
  // the built-in row then. After a change in this session it is the row chosen, so that OK without
  // another change announces nothing.
  SelectRow(List, ListLanguageModules(List, Language));
  SetFocus(List);
}

void TakeLanguage(HWND Page) {
  HWND List = GetDlgItem(Page, IDC_LANGUAGE_LIST);
  const int Row = static_cast<int>(SendMessageA(List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (Row < 0) return;
  GlobalSettings.SelectedLanguage = LanguageRowFileName(List, Row);
}

bool Checked(HWND Page, int Id) { return IsDlgButtonChecked(Page, Id) == BST_CHECKED; }

void ShowOptions(HWND Page) {
  const TFatOptions& Defaults = GlobalSettings.FatDefaults;
  CheckDlgButton(Page, IDC_OPTIONS_TYPE_MATCH, Defaults.TypeMatch ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(Page, IDC_OPTIONS_FOLDER_MATCH, Defaults.FolderMatch ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(Page, IDC_OPTIONS_INFER, Defaults.Infer ? BST_CHECKED : BST_UNCHECKED);
  CheckRadioButton(Page, IDC_OPTIONS_STANDARD, IDC_OPTIONS_SMART,
                   Defaults.Smart ? IDC_OPTIONS_SMART : IDC_OPTIONS_STANDARD);
}

void TakeOptions(HWND Page) {
  TFatOptions& Defaults = GlobalSettings.FatDefaults;
  Defaults.TypeMatch = Checked(Page, IDC_OPTIONS_TYPE_MATCH);
  Defaults.FolderMatch = Checked(Page, IDC_OPTIONS_FOLDER_MATCH);
  Defaults.Infer = Checked(Page, IDC_OPTIONS_INFER);
  Defaults.Smart = Checked(Page, IDC_OPTIONS_SMART);
}

// The page is being left: to the other page, or by OK on this one.
bool IsDeactivation(LPARAM LParam) {
  const auto* Header = reinterpret_cast<const NMHDR*>(LParam);
  return Header != nullptr && Header->code == static_cast<UINT>(PSN_KILLACTIVE);
}

void CloseOnEscape(HWND Page) {
  if (GetKeyState(VK_ESCAPE) < 0) SendMessageA(Page, WM_CLOSE, 0, 0);
}

}  // namespace

INT_PTR TLanguagePage::DialogProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_INITDIALOG:
      FillLanguageList(Page);
      break;
    case WM_NOTIFY:
      if (IsDeactivation(LParam)) TakeLanguage(Page);
      break;
    case WM_COMMAND:
      CloseOnEscape(Page);
      break;
    default:
      break;
  }
  return DialogLookProc(Page, Msg, WParam, LParam);
}

INT_PTR TFatOptionsPage::DialogProc(HWND Page, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_INITDIALOG:
      ShowOptions(Page);
      break;
    case WM_NOTIFY:
      if (IsDeactivation(LParam)) TakeOptions(Page);
      break;
    case WM_HELP:
      ShowContextHelp(reinterpret_cast<const HELPINFO*>(LParam));
      return TRUE;
    case WM_COMMAND:
      CloseOnEscape(Page);
      break;
    default:
      break;
  }
  return DialogLookProc(Page, Msg, WParam, LParam);
}

void ShowSettings(HWND Owner) {
  LoadGlobalSettings();

  TLanguagePage LanguagePage;
  TFatOptionsPage OptionsPage;
  const PROPSHEETPAGEW Pages[2] = {LanguagePage.Page(LanguageModule, "LANGDLG"),
                                   OptionsPage.Page(LanguageModule, "FATOPTIONS")};
  const std::wstring Caption = Utf8ToWide(ProductCaption);
  PROPSHEETHEADERW Sheet = {};
  Sheet.dwSize = sizeof(Sheet);
  Sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_USEICONID | PSH_NOAPPLYNOW;
  Sheet.hwndParent = Owner;
  Sheet.hInstance = LanguageModule;
  Sheet.pszIcon = L"MAINICON";
  Sheet.pszCaption = Caption.c_str();
  Sheet.nPages = 2;
  Sheet.nStartPage = 0;
  Sheet.ppsp = Pages;
  if (PropertySheetW(&Sheet) < 0) return;

  // Whichever button closed the sheet: the values of every page left so far.
  SaveGlobalSettings();
  if (Upper(GlobalSettings.SelectedLanguage) != Upper(Language)) {
    Language = GlobalSettings.SelectedLanguage;
    MessageDialog(Owner, ProductCaption, LoadText(TXT_RESTART_NOTICE), 1);
  }
  if (UiHost.DefaultsChanged != nullptr) UiHost.DefaultsChanged();
}

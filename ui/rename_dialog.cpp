#include "rename_dialog.h"

#include "../settings/language.h"
#include "control_ids.h"
#include "../settings/wide_text.h"

INT_PTR TRenameDialog::DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_INITDIALOG:
      SetDlgItemTextW(Dialog, IDC_RENAME_EDIT, Utf8ToWide(FileName).c_str());
      // Typing goes straight into the name.
      SetFocus(GetDlgItem(Dialog, IDC_RENAME_EDIT));
      break;
    case WM_COMMAND:
      if (LOWORD(WParam) == IDC_RENAME_OK) {
        wchar_t Text[MAX_PATH] = {};
        GetDlgItemTextW(Dialog, IDC_RENAME_EDIT, Text, MAX_PATH);
        if (Text[0] != L'\0') {
          FileName = WideToUtf8(Text);
          EndDialog(Dialog, 1);
        } else {
          EndDialog(Dialog, 0);
        }
      } else if (LOWORD(WParam) == IDC_RENAME_CANCEL) {
        EndDialog(Dialog, 0);
      }
      break;
    case WM_HELP:
      ShowContextHelp(reinterpret_cast<const HELPINFO*>(LParam));
      break;
    default:
      break;
  }
  return DialogLookProc(Dialog, Msg, WParam, LParam);
}

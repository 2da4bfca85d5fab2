#include "rename_dialog.h"

#include "../settings/language.h"
#include "control_ids.h"

INT_PTR TRenameDialog::DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_INITDIALOG:
      SetDlgItemTextA(Dialog, IDC_RENAME_EDIT, FileName.c_str());
      // Typing goes straight into the name.
      SetFocus(GetDlgItem(Dialog, IDC_RENAME_EDIT));
      break;
    case WM_COMMAND:
      if (LOWORD(WParam) == IDC_RENAME_OK) {
        char Text[MAX_PATH] = {};
        GetDlgItemTextA(Dialog, IDC_RENAME_EDIT, Text, sizeof(Text));
        if (Text[0] != '\0') {
          FileName = Text;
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

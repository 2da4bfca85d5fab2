// Asks for a new name for a file that already exists at the recovery target.
#pragma once

#include <string>

#include "dialog.h"

class TRenameDialog : public TCustomDialog {
 public:
  std::string FileName;  // UTF-8: the name offered, then the name given
  INT_PTR DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) override;
};

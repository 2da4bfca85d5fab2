// The message dialog: the plugin's only way to tell or ask the user anything.
#pragma once

#include <windows.h>

#include <string>

#include "dialog.h"

// Every text in UTF-8.
struct TMessageParams {
  std::string Caption;
  std::string Text;
  const char* Button1 = nullptr;  // nullptr keeps the template's caption
  const char* Button2 = nullptr;
  const char* Button3 = nullptr;
  BYTE ButtonCount = 1;
};

// Results: 1 for button 100, 2 for 200, 7 for 300, 0 for Escape or the close box, -1 when the
// template could not be loaded.
enum : int { MessageEscape = 0, MessageButton1 = 1, MessageButton2 = 2, MessageButton3 = 7 };

int MessageDialog(HWND Owner, const std::string& Caption, const std::string& Text, BYTE ButtonCount);
int MessageDialogEx(HWND Owner, const std::string& Caption, const std::string& Text, BYTE ButtonCount,
                    const char* Button1, const char* Button2, const char* Button3);

class TMessageDialog : public TCustomDialog {
 public:
  TMessageParams Params;
  INT_PTR DialogProc(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM LParam) override;
};

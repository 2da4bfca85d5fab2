// An engine without a volume for the dialog tests: it only records what the destination dialog
// hands it.
#pragma once

#include <windows.h>

#include "engine/file_system.h"
#include "test_support.h"
#include "ui/control_ids.h"

class TTestEngine : public TFileSystem {
 public:
  explicit TTestEngine(char Letter, const char* Kind = "FAT")
      : TFileSystem(Number(Letter), PluginVolume(Number(Letter)), PluginEngineContext()) {
    FileSystemName = Kind;
  }
  bool ScanPath(const std::string&, TScanMode) override { return true; }
  bool BeginRead(TFileRec&) override { return false; }
  bool ReadCluster(TFileRec&, uint32_t, uint8_t*) override { return false; }
  void EndRead(TFileRec&) override {}
  intptr_t SaveDialogProc(void*, uint32_t Msg, uintptr_t WParam, intptr_t) override {
    if (Msg == WM_INITDIALOG) ++Inits;
    if (Msg == WM_COMMAND && LOWORD(WParam) == IDC_SAVE_SAVE) ++Saves;
    return 0;
  }
  static uint8_t Number(char Letter) { return static_cast<uint8_t>(Letter - 'A' + 1); }
  int Inits = 0;
  int Saves = 0;  // Save commands the engine saw (it stores its options on each)
};

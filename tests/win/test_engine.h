// An engine without a volume for the dialog tests: the destination dialog fills its recovery path.
#pragma once

#include "engine/file_system.h"
#include "test_support.h"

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
  static uint8_t Number(char Letter) { return static_cast<uint8_t>(Letter - 'A' + 1); }
};

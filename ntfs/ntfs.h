// The NTFS engine.
#pragma once

#include "../engine/file_system.h"

class TNTFS : public TFileSystem {
 public:
  explicit TNTFS(uint8_t ADriveNumber);
  // The volume is not read yet: no tree to make.
  bool ScanPath(const std::string&) override { return false; }
  bool BeginRead(TFileRec&) override { return false; }
  bool ReadCluster(TFileRec&, uint32_t, uint8_t*) override { return false; }
  void EndRead(TFileRec&) override {}
};

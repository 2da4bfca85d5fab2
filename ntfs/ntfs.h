// The NTFS engine.
#pragma once

#include "../engine/file_system.h"

class TNTFS : public TFileSystem {
 public:
  explicit TNTFS(uint8_t ADriveNumber);
  // The volume is not read yet: no tree to make.
  bool ScanPath(const std::string&) override { return false; }
};

// The FAT12/FAT16/FAT32 engine.
#pragma once

#include "../engine/file_system.h"

class TFAT : public TFileSystem {
 public:
  explicit TFAT(uint8_t ADriveNumber);
};

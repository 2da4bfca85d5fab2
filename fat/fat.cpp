#include "fat.h"

// The boot sector is not read yet, so the volume is never recognised: the folder lookup drops
// such an engine again and the drive shows nothing.
TFAT::TFAT(uint8_t ADriveNumber) : TFileSystem(ADriveNumber) {
  FileSystemName = "FAT";
}

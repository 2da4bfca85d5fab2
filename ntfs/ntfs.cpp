#include "ntfs.h"

// The boot sector is not read yet, so the volume is never recognised (see TFAT).
TNTFS::TNTFS(uint8_t ADriveNumber) : TFileSystem(ADriveNumber) {
  FileSystemName = "NTFS";
}

#include "file_system.h"

bool PlatformIsNT = true;

TFileSystem::TFileSystem(uint8_t ADriveNumber) {
  DriveLetter = static_cast<char>(64 + ADriveNumber);
  DriveNumber = ADriveNumber;
  Cancelled = false;
  Valid = false;
  IsNT = PlatformIsNT;
}

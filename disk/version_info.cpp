#include "version_info.h"

OSVERSIONINFOA VersionInfo;

void ReadVersionInfo() {
  ZeroMemory(&VersionInfo, sizeof(VersionInfo));
  VersionInfo.dwOSVersionInfoSize = sizeof(VersionInfo);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&VersionInfo);
#pragma GCC diagnostic pop
}

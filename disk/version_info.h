// The operating system's version record, read once when the library loads.
#pragma once

#include <windows.h>

extern OSVERSIONINFOA VersionInfo;

// Fills VersionInfo; called before anything else at load.
void ReadVersionInfo();

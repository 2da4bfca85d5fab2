// Paths on the destination disk, in UTF-8, which may be longer than MAX_PATH (the host hands over
// up to 1023 characters): the file calls go through their wide forms with the "\\?\" prefix,
// which lifts the limit.
#pragma once

#include <windows.h>

#include <string>

// The longest destination folder the plugin takes: the host's own limit for a path.
constexpr size_t MaxTargetPath = 1023;

// Path (UTF-8, absolute) as a wide path the file calls take at any length: made full (".", ".."
// and "/" resolved) and prefixed with "\\?\" or "\\?\UNC\". Empty when it cannot be made.
std::wstring ExtendedPath(const std::string& Path);

// The attributes of Path, INVALID_FILE_ATTRIBUTES when it is not there.
DWORD TargetAttributes(const std::string& Path);
bool TargetIsFolder(const std::string& Path);

// Creates Folder and every missing folder above it. On failure, Failed is the first folder that
// could not be made.
bool CreateTargetFolders(const std::string& Folder, std::string& Failed);

HANDLE OpenTargetFile(const std::string& Path, DWORD Access, DWORD Share, DWORD Disposition);
bool DeleteTargetFile(const std::string& Path);

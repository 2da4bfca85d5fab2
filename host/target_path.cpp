/*
 * Turns UTF-8 destination paths into extended wide paths and runs the Windows file calls on those.
 * An empty wide path is the signal that a path could not be made; the callers check for it and
 * return the failure value of their own kind without calling Windows. Creating folders builds on
 * the attribute query, asked again at each level, so nothing is remembered between calls.
 */
#include "target_path.h"

#include <vector>

#include "../settings/wide_text.h"

namespace {

bool StartsWith(const std::wstring& Text, const wchar_t* Head) { return Text.compare(0, wcslen(Head), Head) == 0; }

}  // namespace

std::wstring ExtendedPath(const std::string& Path) {
  const std::wstring Wide = Utf8ToWide(Path);
  if (Wide.empty()) return Wide;
  // A path that already has the prefix must not get a second one. It is not resolved either, so
  // "." or "/" in it stay as they are.
  if (StartsWith(Wide, L"\\\\?\\")) return Wide;
  // Asked with no buffer, the call returns the size needed with the terminating null; the second
  // call returns the length without it. A second result as large as the buffer therefore means
  // that the path did not fit.
  const DWORD Needed = GetFullPathNameW(Wide.c_str(), 0, nullptr, nullptr);
  if (Needed == 0) return std::wstring();
  std::vector<wchar_t> Full(Needed + 1);
  const DWORD Length = GetFullPathNameW(Wide.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
  if (Length == 0 || Length >= Full.size()) return std::wstring();
  const std::wstring Resolved(Full.data(), Length);
  // The two leading backslashes give way to the UNC prefix: \\server\share\a becomes
  // \\?\UNC\server\share\a.
  if (StartsWith(Resolved, L"\\\\")) return L"\\\\?\\UNC\\" + Resolved.substr(2);
  return L"\\\\?\\" + Resolved;
}

DWORD TargetAttributes(const std::string& Path) {
  const std::wstring Wide = ExtendedPath(Path);
  return Wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Wide.c_str());
}

bool TargetIsFolder(const std::string& Path) {
  const DWORD Attributes = TargetAttributes(Path);
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateTargetFolders(const std::string& Folder, std::string& Failed) {
  Failed.clear();
  std::string Path = Folder;
  while (Path.size() > 3 && (Path.back() == '\\' || Path.back() == '/')) Path.pop_back();
  if (Path.empty() || TargetIsFolder(Path)) return true;
  // The folders below the root, from the top down: "X:\" or "\\server\share\" is the root.
  size_t Start = 3;
  if (Path.compare(0, 2, "\\\\") == 0) {
    // For \\server\share\a the separators are found at 8 and 14, so Start is 15 and the first
    // folder tried is \\server\share\a, never the share itself.
    const size_t Server = Path.find_first_of("\\/", 2);
    const size_t Share = Server == std::string::npos ? Server : Path.find_first_of("\\/", Server + 1);
    if (Share == std::string::npos) return false;
    Start = Share + 1;
  }
  for (size_t At = Path.find_first_of("\\/", Start);; At = Path.find_first_of("\\/", At + 1)) {
    const std::string Part = At == std::string::npos ? Path : Path.substr(0, At);
    if (!TargetIsFolder(Part)) {
      const std::wstring Wide = ExtendedPath(Part);
      // A failed create still counts as success when the folder is there by now, for instance
      // because another program made it after the check above.
      if (Wide.empty() || (!CreateDirectoryW(Wide.c_str(), nullptr) && !TargetIsFolder(Part))) {
        Failed = Part;
        return false;
      }
    }
    if (At == std::string::npos) return true;
  }
}

HANDLE OpenTargetFile(const std::string& Path, DWORD Access, DWORD Share, DWORD Disposition) {
  const std::wstring Wide = ExtendedPath(Path);
  if (Wide.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(Wide.c_str(), Access, Share, nullptr, Disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool DeleteTargetFile(const std::string& Path) {
  const std::wstring Wide = ExtendedPath(Path);
  return !Wide.empty() && DeleteFileW(Wide.c_str()) != 0;
}

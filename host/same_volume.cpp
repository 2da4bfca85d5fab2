#include "same_volume.h"

#include <windows.h>

#include "../settings/wide_text.h"
#include "target_path.h"

namespace {

bool HasDriveLetter(const std::string& Path) {
  return Path.size() >= 2 && Path[1] == ':' && ((Path[0] >= 'A' && Path[0] <= 'Z') || (Path[0] >= 'a' && Path[0] <= 'z'));
}

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool SameText(const std::string& A, const std::string& B) {
  return lstrcmpiW(Utf8ToWide(A).c_str(), Utf8ToWide(B).c_str()) == 0;
}

// The root of the volume that holds Path: the deepest folder of Path that exists decides, so
// that a folder mount point on the way counts even when the rest is still to be created.
std::string VolumeRootOf(const std::string& Path) {
  std::string Existing = Path;
  while (!Existing.empty() && TargetAttributes(Existing) == INVALID_FILE_ATTRIBUTES) {
    while (!Existing.empty() && (Existing.back() == '\\' || Existing.back() == '/')) Existing.pop_back();
    const size_t Cut = Existing.find_last_of("\\/");
    if (Cut == std::string::npos) {
      Existing.clear();
      break;
    }
    Existing.resize(Cut + 1);
  }
  wchar_t Root[MAX_PATH + 1] = {};
  if (!Existing.empty() && GetVolumePathNameW(Utf8ToWide(Existing).c_str(), Root, MAX_PATH)) return WideToUtf8(Root);
  if (HasDriveLetter(Path)) return Path.substr(0, 2) + "\\";
  return std::string();
}

std::string VolumeGuidOf(const std::string& Root) {
  wchar_t Name[MAX_PATH + 1] = {};
  if (Root.empty() || !GetVolumeNameForVolumeMountPointW(Utf8ToWide(Root).c_str(), Name, MAX_PATH)) return std::string();
  return WideToUtf8(Name);
}

// 0 when unknown: a volume without a serial tells nothing.
DWORD SerialOf(const std::string& Root) {
  DWORD Serial = 0;
  if (Root.empty() || !GetVolumeInformationW(Utf8ToWide(Root).c_str(), nullptr, 0, &Serial, nullptr, nullptr, nullptr, 0)) return 0;
  return Serial;
}

}  // namespace

std::string ResolveSubstitutedDrive(const std::string& Path) {
  std::string Result = Path;
  // A chain of SUBST drives is short; the bound only guards against a loop.
  for (int Step = 0; Step < 26 && HasDriveLetter(Result); ++Step) {
    wchar_t Target[1024] = {};
    const std::string Drive = Result.substr(0, 2);
    if (QueryDosDeviceW(Utf8ToWide(Drive).c_str(), Target, 1024) == 0) break;
    // A SUBST drive names a DOS path: \??\C:\folder (or \??\UNC\server\share).
    const std::string Link = WideToUtf8(Target);
    if (Link.compare(0, 4, "\\??\\") != 0) break;
    std::string Base = Link.substr(4);
    if (Base.compare(0, 4, "UNC\\") == 0) Base = "\\\\" + Base.substr(4);
    while (!Base.empty() && Base.back() == '\\') Base.pop_back();
    std::string Rest = Result.substr(2);
    if (!Rest.empty() && Rest[0] != '\\') Rest = "\\" + Rest;
    Result = Base + (Rest.empty() ? std::string("\\") : Rest);
  }
  return Result;
}

bool SameVolume(char SourceLetter, const std::string& TargetPath) {
  const std::string Source = ResolveSubstitutedDrive(std::string(1, SourceLetter) + ":\\");
  const std::string Target = ResolveSubstitutedDrive(TargetPath);
  if (HasDriveLetter(Source) && HasDriveLetter(Target) && UpperLetter(Source[0]) == UpperLetter(Target[0])) return true;

  const std::string SourceRoot = VolumeRootOf(Source);
  const std::string TargetRoot = VolumeRootOf(Target);
  if (SourceRoot.empty() || TargetRoot.empty()) return false;
  if (SameText(SourceRoot, TargetRoot)) return true;
  const std::string SourceGuid = VolumeGuidOf(SourceRoot), TargetGuid = VolumeGuidOf(TargetRoot);
  if (!SourceGuid.empty() && !TargetGuid.empty() && SameText(SourceGuid, TargetGuid)) return true;
  // Two names for one device (the volume GUIDs may still differ, as under Wine): the serial of
  // the file system tells.
  const DWORD SourceSerial = SerialOf(SourceRoot), TargetSerial = SerialOf(TargetRoot);
  return SourceSerial != 0 && SourceSerial == TargetSerial;
}

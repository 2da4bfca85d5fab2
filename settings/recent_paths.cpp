#include "recent_paths.h"

#include "ini_file.h"

namespace {

const char* const PathKey = "Recovery Path";

}  // namespace

std::string ReadRecoveryPath() {
  if (IniFile == nullptr) return std::string();
  return IniFile->ReadString("Main", PathKey, "");
}

std::vector<std::string> WithRecentPath(std::vector<std::string> List, const std::string& Path, size_t Max) {
  for (auto i = List.begin(); i != List.end();)
    i = lstrcmpiA(i->c_str(), Path.c_str()) == 0 ? List.erase(i) : i + 1;
  List.insert(List.begin(), Path);
  if (List.size() > Max) List.resize(Max);
  return List;
}

void RecordDestination(const std::string& Path) {
  if (IniFile == nullptr || Path.empty()) return;
  IniFile->WriteString("Main", PathKey, Path);
  IniFile->WriteLines(RecentPathsSection,
                      WithRecentPath(IniFile->ReadLines(RecentPathsSection), Path, RecentPathLimit));
}

void LoadRecentPaths(HWND Combo, const char* SectionName) {
  for (const std::string& Line : IniFile->ReadLines(SectionName))
    SendMessageA(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Line.c_str()));
}

void SaveRecentPaths(HWND Combo, const char* SectionName) {
  std::vector<std::string> Lines;
  const LRESULT Count = SendMessageA(Combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < Count; ++i) {
    const LRESULT Length = SendMessageA(Combo, CB_GETLBTEXTLEN, i, 0);
    if (Length == CB_ERR) continue;
    std::string Item(static_cast<size_t>(Length) + 1, '\0');
    SendMessageA(Combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&Item[0]));
    Item.resize(static_cast<size_t>(Length));
    // Items are folder paths; a longer one (typed into the file by hand) is cut, never overrun.
    if (Item.size() > MAX_PATH) Item.resize(MAX_PATH);
    Lines.push_back(std::move(Item));
  }
  IniFile->WriteLines(SectionName, Lines);
}

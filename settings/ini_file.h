// The settings store: one INI file beside the library, read and written through the Windows
// profile functions at the moment a value is needed. Nothing is cached.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

enum TIniMode { ModeRead, ModeWrite };

class TIniFile {
 public:
  TIniMode Mode = ModeRead;
  std::string FileName;
  std::string Section = "Main";

  explicit TIniFile(std::string AFileName) : FileName(std::move(AFileName)) {}

  // Each exchange reads (returning the stored value, or Value when the key is missing) or writes
  // (storing Value and returning it), depending on Mode.
  bool ExchangeBool(const char* Key, bool Value);
  std::string ExchangeString(const char* Key, const std::string& Value);
  // A whole section as raw lines: read appends every non-empty line; write replaces the section.
  void ExchangeLines(std::vector<std::string>& List);
  void ClearSection();
};

extern std::unique_ptr<TIniFile> IniFile;

// Longest value a string key yields (the read buffer holds one more for the terminator).
constexpr size_t IniStringLimit = 2047;
// Read buffer for a line-list section, and the most item text written back into one.
constexpr size_t IniSectionBuffer = 32767;
constexpr size_t IniSectionWriteLimit = 32765;

struct TGlobalSettings {
  bool DefaultSmart = true;
  bool DefaultTypeMatch = true;
  bool DefaultFolderMatch = true;
  std::string SelectedLanguage;
};

extern TGlobalSettings GlobalSettings;

// Moves GlobalSettings to (Save) or from the INI file.
void ExchangeOptions(bool Save);

// The recent-folder list of a combo box, kept as the lines of one section.
void LoadRecentPaths(HWND Combo, const char* SectionName);
void SaveRecentPaths(HWND Combo, const char* SectionName);

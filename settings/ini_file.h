// The settings store: one INI file beside the library, read and written through the Windows
// profile functions at the moment a value is needed. Nothing is cached.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class TIniFile {
 public:
  std::string FileName;

  explicit TIniFile(std::string AFileName) : FileName(std::move(AFileName)) {}

  // A read returns the stored value, or Default when the key is missing. Booleans are written as
  // "1" and "0" and read as numbers (anything else is false).
  bool ReadBool(const std::string& Section, const char* Key, bool Default) const;
  void WriteBool(const std::string& Section, const char* Key, bool Value) const;
  std::string ReadString(const std::string& Section, const char* Key, const std::string& Default) const;
  void WriteString(const std::string& Section, const char* Key, const std::string& Value) const;
  // A whole section as raw lines: every non-empty line in order; the write replaces the section.
  std::vector<std::string> ReadLines(const std::string& Section) const;
  void WriteLines(const std::string& Section, const std::vector<std::string>& List) const;
  void ClearSection(const std::string& Section) const;
};

extern std::unique_ptr<TIniFile> IniFile;

// Longest value a string key yields (the read buffer holds one more for the terminator).
constexpr size_t IniStringLimit = 2047;
// Read buffer for a line-list section, and the most item text written back into one.
constexpr size_t IniSectionBuffer = 32767;
constexpr size_t IniSectionWriteLimit = 32765;

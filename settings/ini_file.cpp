#include "ini_file.h"

#include <algorithm>

std::unique_ptr<TIniFile> IniFile;

bool TIniFile::ReadBool(const std::string& Section, const char* Key, bool Default) const {
  return GetPrivateProfileIntA(Section.c_str(), Key, Default ? 1 : 0, FileName.c_str()) != 0;
}

void TIniFile::WriteBool(const std::string& Section, const char* Key, bool Value) const {
  WritePrivateProfileStringA(Section.c_str(), Key, Value ? "1" : "0", FileName.c_str());
}

std::string TIniFile::ReadString(const std::string& Section, const char* Key, const std::string& Default) const {
  std::vector<char> Buffer(IniStringLimit + 1, '\0');
  DWORD Length = GetPrivateProfileStringA(Section.c_str(), Key, Default.c_str(), Buffer.data(),
                                          static_cast<DWORD>(Buffer.size()), FileName.c_str());
  if (Length > IniStringLimit) Length = IniStringLimit;
  return std::string(Buffer.data(), Length);
}

void TIniFile::WriteString(const std::string& Section, const char* Key, const std::string& Value) const {
  WritePrivateProfileStringA(Section.c_str(), Key, Value.c_str(), FileName.c_str());
}

std::vector<std::string> TIniFile::ReadLines(const std::string& Section) const {
  std::vector<std::string> List;
  std::vector<char> Buffer(IniSectionBuffer, '\0');
  DWORD Length = GetPrivateProfileSectionA(Section.c_str(), Buffer.data(), static_cast<DWORD>(Buffer.size()),
                                           FileName.c_str());
  if (Length >= Buffer.size()) Length = static_cast<DWORD>(Buffer.size() - 1);
  // The section comes back as zero-terminated lines, ending with an empty one.
  size_t Start = 0;
  for (size_t i = 0; i <= Length; ++i) {
    if (i == Length || Buffer[i] == '\0') {
      if (i > Start) List.emplace_back(Buffer.data() + Start, i - Start);
      Start = i + 1;
    }
  }
  return List;
}

void TIniFile::WriteLines(const std::string& Section, const std::vector<std::string>& List) const {
  ClearSection(Section);
  std::string Block;
  size_t Written = 0;
  for (const std::string& Item : List) {
    if (Item.empty()) continue;
    if (Written >= IniSectionWriteLimit) break;
    const size_t Take = std::min(Item.size(), IniSectionWriteLimit - Written);
    Block.append(Item, 0, Take);
    Block.append("\r\n");
    Written += Take;
  }
  if (Block.empty()) return;
  // The lines go in as they are. Some profile writers keep only lines of the key=value form
  // (Wine's does), so the section is appended to the file itself, after the profile functions
  // have removed the old one and flushed what they hold.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, FileName.c_str());
  HANDLE File = CreateFileA(FileName.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) return;
  std::string Text;
  const DWORD Size = GetFileSize(File, nullptr);
  if (Size > 0) {
    // Start on a line of its own.
    char Last = 0;
    DWORD Got = 0;
    HANDLE Reader = CreateFileA(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Reader != INVALID_HANDLE_VALUE) {
      SetFilePointer(Reader, -1, nullptr, FILE_END);
      ReadFile(Reader, &Last, 1, &Got, nullptr);
      CloseHandle(Reader);
    }
    if (Got == 1 && Last != '\n') Text = "\r\n";
  }
  Text += "[" + Section + "]\r\n" + Block;
  DWORD Done = 0;
  WriteFile(File, Text.data(), static_cast<DWORD>(Text.size()), &Done, nullptr);
  CloseHandle(File);
}

void TIniFile::ClearSection(const std::string& Section) const {
  WritePrivateProfileStringA(Section.c_str(), nullptr, nullptr, FileName.c_str());
}

#include "recent_paths.h"

#include "../engine/unicode_text.h"
#include "ini_file.h"
#include "wide_text.h"

namespace {

const char* const PathKey = "Recovery Path";

std::string UnicodeKey(const char* Name) { return std::string(Name) + UnicodeFormSuffix; }

void DeleteKey(const char* Section, const std::string& Key) {
  WritePrivateProfileStringA(Section, Key.c_str(), nullptr, IniFile->FileName.c_str());
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The paths the ANSI code page holds, in its bytes, in order.
std::vector<std::string> AnsiPaths(const std::vector<std::string>& Paths) {
  std::vector<std::string> Ansi;
  for (const std::string& Path : Paths) {
    std::string Bytes;
    if (ExactAnsiForm(Path, Bytes)) Ansi.push_back(std::move(Bytes));
  }
  return Ansi;
}

}  // namespace

std::string EscapeUnicodeText(const std::string& Utf8) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Out;
  for (const char c : Utf8) {
    const auto Byte = static_cast<unsigned char>(c);
    if (Byte < '!' || Byte > '~' || Byte == '%') {
      Out.push_back('%');
      Out.push_back(Hex[Byte >> 4]);
      Out.push_back(Hex[Byte & 15]);
    } else {
      Out.push_back(c);
    }
  }
  return Out;
}

std::string UnescapeUnicodeText(const std::string& Escaped) {
  std::string Out;
  for (size_t i = 0; i < Escaped.size(); ++i) {
    if (Escaped[i] == '%' && i + 2 < Escaped.size()) {
      const int High = HexDigit(Escaped[i + 1]), Low = HexDigit(Escaped[i + 2]);
      if (High >= 0 && Low >= 0) {
        Out.push_back(static_cast<char>(High * 16 + Low));
        i += 2;
        continue;
      }
    }
    Out.push_back(Escaped[i]);
  }
  return Out;
}

bool ExactAnsiForm(const std::string& Utf8, std::string& Ansi) {
  Ansi.clear();
  if (Utf8.empty()) return true;
  const std::wstring Wide = Utf8ToWide(Utf8);
  // A malformed piece of UTF-8 has no exact form in any code page.
  if (WideToUtf8(Wide) != Utf8) return false;
  const UINT CodePage = GetACP();
  // UTF-8 and UTF-7 take neither flag nor stand-in question.
  const bool Unicode = CodePage == CP_UTF8 || CodePage == CP_UTF7;
  BOOL UsedDefault = FALSE;
  const DWORD Flags = Unicode ? 0 : WC_NO_BEST_FIT_CHARS;
  const int n = WideCharToMultiByte(CodePage, Flags, Wide.data(), static_cast<int>(Wide.size()), nullptr, 0, nullptr,
                                    Unicode ? nullptr : &UsedDefault);
  if (n <= 0 || UsedDefault) return false;
  std::string Bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CodePage, Flags, Wide.data(), static_cast<int>(Wide.size()), &Bytes[0], n, nullptr,
                      Unicode ? nullptr : &UsedDefault);
  if (UsedDefault || AnsiTextToUtf8(Bytes) != Utf8) return false;
  Ansi = std::move(Bytes);
  return true;
}

std::string AnsiTextToUtf8(const std::string& Ansi) { return CodePageToUtf8(CP_ACP, Ansi); }

std::string ReadRecoveryPath() {
  if (IniFile == nullptr) return std::string();
  // An ANSI path written after the Unicode one (by an earlier build, which knows no other) wins.
  const std::string Ansi = IniFile->ReadString("Main", PathKey, "");
  if (!Ansi.empty()) return AnsiTextToUtf8(Ansi);
  return UnescapeUnicodeText(IniFile->ReadString("Main", UnicodeKey(PathKey).c_str(), ""));
}

std::vector<std::string> WithRecentPath(std::vector<std::string> List, const std::string& Path, size_t Max) {
  const std::wstring Wide = Utf8ToWide(Path);
  for (auto i = List.begin(); i != List.end();)
    i = lstrcmpiW(Utf8ToWide(*i).c_str(), Wide.c_str()) == 0 ? List.erase(i) : i + 1;
  List.insert(List.begin(), Path);
  if (List.size() > Max) List.resize(Max);
  return List;
}

void RecordDestination(const std::string& Path) {
  if (IniFile == nullptr || Path.empty()) return;
  std::string Ansi;
  if (ExactAnsiForm(Path, Ansi)) {
    IniFile->WriteString("Main", PathKey, Ansi);
    DeleteKey("Main", UnicodeKey(PathKey));
  } else {
    // An earlier build then finds no last destination, rather than a wrong one.
    DeleteKey("Main", PathKey);
    IniFile->WriteString("Main", UnicodeKey(PathKey).c_str(), EscapeUnicodeText(Path));
  }
  WriteRecentPaths(RecentPathsSection, WithRecentPath(ReadRecentPaths(RecentPathsSection), Path, RecentPathLimit));
}

std::vector<std::string> ReadRecentPaths(const char* SectionName) {
  std::vector<std::string> Paths;
  if (IniFile == nullptr) return Paths;
  const std::vector<std::string> Ansi = IniFile->ReadLines(SectionName);
  for (const std::string& Line : IniFile->ReadLines(UnicodeKey(SectionName))) Paths.push_back(UnescapeUnicodeText(Line));
  if (!Paths.empty() && AnsiPaths(Paths) == Ansi) return Paths;
  Paths.clear();
  for (const std::string& Line : Ansi) Paths.push_back(AnsiTextToUtf8(Line));
  return Paths;
}

void WriteRecentPaths(const char* SectionName, const std::vector<std::string>& Paths) {
  if (IniFile == nullptr) return;
  const std::vector<std::string> Ansi = AnsiPaths(Paths);
  IniFile->WriteLines(SectionName, Ansi);
  std::vector<std::string> Escaped;
  for (const std::string& Path : Paths)
    if (!Path.empty()) Escaped.push_back(EscapeUnicodeText(Path));
  if (Ansi.size() == Escaped.size())
    IniFile->ClearSection(UnicodeKey(SectionName));
  else
    IniFile->WriteLines(UnicodeKey(SectionName), Escaped);
}

void LoadRecentPaths(HWND Combo, const char* SectionName) {
  for (const std::string& Path : ReadRecentPaths(SectionName)) {
    const std::wstring Wide = Utf8ToWide(Path);
    SendMessageW(Combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide.c_str()));
  }
}

void SaveRecentPaths(HWND Combo, const char* SectionName) {
  std::vector<std::string> Paths;
  const LRESULT Count = SendMessageW(Combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < Count; ++i) {
    const LRESULT Length = SendMessageW(Combo, CB_GETLBTEXTLEN, i, 0);
    if (Length == CB_ERR) continue;
    std::wstring Item(static_cast<size_t>(Length) + 1, L'\0');
    SendMessageW(Combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&Item[0]));
    Item.resize(static_cast<size_t>(Length));
    // Items are folder paths; a longer one (typed into the file by hand) is cut, never overrun.
    if (Item.size() > MAX_PATH) Item.resize(MAX_PATH);
    Paths.push_back(WideToUtf8(Item));
  }
  WriteRecentPaths(SectionName, Paths);
}

#include "engine_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "code_pages.h"
#include "unicode_text.h"
#include "../disk/dos_time.h"

std::string TEngineHost::Text(int Id) { return "#" + std::to_string(Id); }

void TEngineHost::Message(const std::string& Caption, const std::string& Text) {
  fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
}

std::string TEngineHost::DateText(uint16_t DosDate) {
  const TDosDate d = DecodeDosDate(DosDate);
  char Text[16];
  snprintf(Text, sizeof(Text), "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  return Text;
}

std::string TEngineHost::ConvertOem(const std::string& Oem) {
  std::string Ansi = Oem;
  for (char& c : Ansi) c = static_cast<char>(CodePages::OemToAnsi[static_cast<uint8_t>(c)]);
  return Ansi;
}

std::string TEngineHost::OemToUtf8(const std::string& Oem) {
  std::u16string Units;
  for (char c : Oem) Units.push_back(static_cast<char16_t>(CodePages::OemToUnicode[static_cast<uint8_t>(c)]));
  return Utf16ToUtf8(Units);
}

std::string TEngineHost::AnsiToUtf8(const std::string& Ansi) {
  std::u16string Units;
  for (char c : Ansi) Units.push_back(static_cast<char16_t>(CodePages::AnsiToUnicode[static_cast<uint8_t>(c)]));
  return Utf16ToUtf8(Units);
}

namespace {

// Code page 1252 backwards, for every UTF-16 unit: the first byte that stands for it, or '?'.
// Built on first use; every name of an NTFS scan passes through it.
const std::vector<uint8_t>& UnicodeToAnsi() {
  static const std::vector<uint8_t> Table = [] {
    std::vector<uint8_t> t(65536, '?');
    std::vector<bool> Seen(65536, false);
    for (int b = 0; b < 256; ++b) {
      const char16_t u = CodePages::AnsiToUnicode[b];
      if (Seen[u]) continue;
      Seen[u] = true;
      t[u] = static_cast<uint8_t>(b);
    }
    return t;
  }();
  return Table;
}

}  // namespace

std::string TEngineHost::WideToAnsi(const char16_t* Text, size_t Length) {
  const std::vector<uint8_t>& Table = UnicodeToAnsi();
  std::string Ansi(Length, '\0');
  for (size_t i = 0; i < Length; ++i) Ansi[i] = static_cast<char>(Table[Text[i]]);
  return Ansi;
}

std::string TEngineHost::UpperCase(const std::string& Text) {
  std::string Upper = Text;
  for (char& c : Upper) c = static_cast<char>(CodePages::AnsiUpper[static_cast<uint8_t>(c)]);
  return Upper;
}

bool TEngineHost::IsAlphaNumeric(uint8_t Code) { return CodePages::AnsiAlphaNumeric[Code] != 0; }

bool TEngineHost::HostProgress(int) { return false; }

bool TEngineHost::ChooseDestination(TFileSystem&, std::string&) { return false; }

bool TEngineHost::ConfirmTarget(TFileSystem&, const std::string&, std::string&) { return true; }

void TEngineHost::CannotCreate(const std::string& Path) { Message("401", "407 " + Path); }

void TEngineHost::CannotCreateFolder(const std::string& Folder) { Message("401", "413 " + Folder); }

bool TTargetFile::Skip(uint64_t Size) {
  static const char Zeros[65536] = {};
  while (Size > 0) {
    const size_t Part = static_cast<size_t>(std::min<uint64_t>(Size, sizeof(Zeros)));
    if (!Write(Zeros, Part)) return false;
    Size -= Part;
  }
  return true;
}

namespace {

// The writer hands over one cluster at a time: the file is written through a large buffer.
class TStdioTarget : public TTargetFile {
 public:
  explicit TStdioTarget(FILE* AFile) : File(AFile), Buffer(1u << 20) {
    setvbuf(File, Buffer.data(), _IOFBF, Buffer.size());
  }
  ~TStdioTarget() override { fclose(File); }
  bool Write(const void* Data, size_t Size) override {
    if (Size > 0 && fwrite(Data, 1, Size, File) != Size) return false;
    Count += Size;
    return true;
  }
  bool Skip(uint64_t Size) override {
    if (Size > static_cast<uint64_t>(INT64_MAX)) return false;
#ifdef _WIN32
    if (_fseeki64(File, static_cast<int64_t>(Size), SEEK_CUR) != 0) return false;
#else
    if (fseeko(File, static_cast<off_t>(Size), SEEK_CUR) != 0) return false;
#endif
    Count += Size;
    return true;
  }
  uint64_t Written() const override { return Count; }

 private:
  FILE* File;
  std::vector<char> Buffer;
  uint64_t Count = 0;
};

}  // namespace

// The portable host keeps no settings: every option has its default.
bool TEngineHost::ReadOption(const std::string& /*Section*/, const char* /*Key*/, bool Default) { return Default; }

std::unique_ptr<TTargetFile> TEngineHost::CreateTarget(const std::string& Path) {
  FILE* File = fopen(Path.c_str(), "wb");
  if (File == nullptr) return nullptr;
  return std::make_unique<TStdioTarget>(File);
}

void TEngineHost::DeleteTarget(const std::string& Path) { remove(Path.c_str()); }

bool TEngineHost::CreateFolders(const std::string&, std::string& Failed) {
  // The stand-in makes no folders: a host that writes to a real disk does.
  Failed.clear();
  return true;
}

void TEngineHost::SetTargetTimes(const std::string&, const TFileRec&) {}

#include "win32_engine_host.h"

#include <windows.h>

#include <vector>

#include "../disk/dos_time.h"
#include "../settings/language.h"
#include "../ui/message_dialog.h"
#include "plugin_state.h"

namespace {

class TWin32EngineHost : public TEngineHost {
 public:
  std::string Text(int Id) override { return LoadText(Id); }

  void Message(const std::string& Caption, const std::string& Text) override {
    MessageDialog(ParentWindow, Caption, Text, 1);
  }

  std::string DateText(uint16_t DosDate) override {
    const TDosDate d = DecodeDosDate(DosDate);
    SYSTEMTIME Time = {};
    Time.wYear = static_cast<WORD>(d.Year);
    Time.wMonth = static_cast<WORD>(d.Month);
    Time.wDay = static_cast<WORD>(d.Day);
    char Buffer[64] = {};
    if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &Time, nullptr, Buffer, sizeof(Buffer)) == 0) return "";
    return Buffer;
  }

  void ReleaseEscapeKey() override {
    BYTE State[256];
    if (!GetKeyboardState(State)) return;
    State[VK_ESCAPE] = 0;
    SetKeyboardState(State);
  }

  std::string ConvertOem(const std::string& Oem) override {
    if (Oem.empty()) return Oem;
    std::string Ansi = Oem;
    OemToCharBuffA(Oem.c_str(), &Ansi[0], static_cast<DWORD>(Oem.size()));
    return Ansi;
  }

  std::string WideToAnsi(const char16_t* Text, size_t Length) override {
    if (Length == 0) return std::string();
    const auto* Wide = reinterpret_cast<const wchar_t*>(Text);
    const int n = WideCharToMultiByte(CP_ACP, 0, Wide, static_cast<int>(Length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string Ansi(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, Wide, static_cast<int>(Length), &Ansi[0], n, nullptr, nullptr);
    return Ansi;
  }

  std::string UpperCase(const std::string& Text) override {
    std::string Upper = Text;
    if (!Upper.empty()) CharUpperBuffA(&Upper[0], static_cast<DWORD>(Upper.size()));
    return Upper;
  }

  bool IsAlphaNumeric(uint8_t Code) override { return IsCharAlphaNumericA(static_cast<CHAR>(Code)) != 0; }
};

}  // namespace

TEngineHost& Win32EngineHost() {
  static TWin32EngineHost Instance;
  return Instance;
}

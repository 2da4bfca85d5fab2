#include "html_help.h"

#include <htmlhelp.h>

namespace {

THtmlHelpFunction Replacement = nullptr;

bool FileExists(const std::string& Path) {
  const DWORD Attributes = GetFileAttributesA(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

THtmlHelpFunction HtmlHelpCall() { return Replacement != nullptr ? Replacement : SystemHtmlHelp(); }

}  // namespace

THtmlHelpFunction SetHtmlHelpFunction(THtmlHelpFunction Function) {
  const THtmlHelpFunction Previous = Replacement;
  Replacement = Function;
  return Previous;
}

THtmlHelpFunction SystemHtmlHelp() {
  // Loaded once and kept: the viewer's windows live in this process and need the module.
  // From the system folder only, never by the search path: a hhctrl.ocx planted beside the host
  // or in the current folder must not be loaded.
  static const THtmlHelpFunction Function = [] {
    char Folder[MAX_PATH];
    const UINT Length = GetSystemDirectoryA(Folder, MAX_PATH);
    if (Length == 0 || Length >= MAX_PATH) return static_cast<THtmlHelpFunction>(nullptr);
    const std::string Path = std::string(Folder, Length) + "\\hhctrl.ocx";
    HMODULE Module = LoadLibraryA(Path.c_str());
    return Module == nullptr ? nullptr
                             : reinterpret_cast<THtmlHelpFunction>(GetProcAddress(Module, "HtmlHelpA"));
  }();
  return Function;
}

std::string WithHelpExtension(const std::string& Path, const char* Extension) {
  const size_t Slash = Path.find_last_of("\\/");
  const size_t Dot = Path.find_last_of('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return Path + "." + Extension;
  return Path.substr(0, Dot + 1) + Extension;
}

// A missing help file brings up no error box in either form: then nothing happens.
void OpenHelpContents(HWND Owner, const std::string& HelpPath) {
  if (HelpPath.empty()) return;
  const std::string Chm = WithHelpExtension(HelpPath, "chm");
  if (FileExists(Chm)) {
    if (const THtmlHelpFunction Call = HtmlHelpCall()) Call(Owner, Chm.c_str(), HH_DISPLAY_TOC, 0);
    return;
  }
  const std::string Hlp = WithHelpExtension(HelpPath, "hlp");
  if (FileExists(Hlp)) WinHelpA(Owner, Hlp.c_str(), HELP_FINDER, 0);
}

void OpenContextPopup(HWND Control, const std::string& HelpPath, DWORD ContextId, POINT MousePos) {
  if (HelpPath.empty() || ContextId == 0) return;
  const std::string Chm = WithHelpExtension(HelpPath, "chm");
  if (FileExists(Chm)) {
    const THtmlHelpFunction Call = HtmlHelpCall();
    if (Call == nullptr) return;
    HH_POPUP Popup = {};
    Popup.cbStruct = sizeof Popup;
    Popup.idString = ContextId;
    Popup.pt = MousePos;
    Popup.clrForeground = static_cast<COLORREF>(-1);
    Popup.clrBackground = static_cast<COLORREF>(-1);
    Popup.rcMargins = {-1, -1, -1, -1};
    const std::string Texts = Chm + "::/" + HelpPopupFile;
    Call(Control, Texts.c_str(), HH_DISPLAY_TEXT_POPUP, reinterpret_cast<DWORD_PTR>(&Popup));
    return;
  }
  const std::string Hlp = WithHelpExtension(HelpPath, "hlp");
  if (FileExists(Hlp)) WinHelpA(Control, Hlp.c_str(), HELP_CONTEXTPOPUP, ContextId);
}

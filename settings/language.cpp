#include "language.h"

#include <commctrl.h>

#include <vector>

#include "../engine/unicode_text.h"
#include "html_help.h"
#include "text_ids.h"
#include "wide_text.h"

HMODULE LanguageModule = nullptr;
std::string Language;

namespace {

HMODULE ResourceModule = nullptr;  // nullptr stands for the library itself

constexpr size_t TextBuffer = 260;

bool FileExists(const std::string& Path) {
  const DWORD Attributes = GetFileAttributesA(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Loaded as a resource file, not run: one module then serves the 32-bit and the 64-bit library.
HMODULE LoadModuleFile(const std::string& Path) {
  return LoadLibraryExA(Path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

bool HasVersionText(HMODULE Module) {
  return lstrcmpiA(LoadAnsiTextFrom(Module, TXT_MODULE_VERSION).c_str(), ProductCaption) == 0;
}

void SetRowText(HWND ListView, int Row, int Column, const std::wstring& Text) {
  LVITEMW Sub = {};
  Sub.iSubItem = Column;
  Sub.pszText = const_cast<wchar_t*>(Text.c_str());
  SendMessageW(ListView, LVM_SETITEMTEXTW, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Sub));
}

}  // namespace

std::string LoadTextFrom(HMODULE Module, int Id) {
  // The string table holds UTF-16: a module's texts come out whole, whatever the code page.
  wchar_t Buffer[TextBuffer];
  const int Length = LoadStringW(Module, static_cast<UINT>(Id), Buffer, static_cast<int>(TextBuffer));
  return Length > 0 ? WideToUtf8(Buffer, static_cast<size_t>(Length)) : std::string();
}

std::string LoadText(int Id) { return LoadTextFrom(LanguageModule, Id); }

std::string LoadAnsiTextFrom(HMODULE Module, int Id) {
  char Buffer[TextBuffer];
  const int Length = LoadStringA(Module, static_cast<UINT>(Id), Buffer, sizeof(Buffer));
  return Length > 0 ? std::string(Buffer, static_cast<size_t>(Length)) : std::string();
}

std::string LoadAnsiText(int Id) { return LoadAnsiTextFrom(LanguageModule, Id); }

std::string CheckedText(int Id) {
  const std::string Text = LoadText(Id);
  if (LanguageModule == LibraryModule) return Text;
  return MatchingText(Text, LoadTextFrom(LibraryModule, Id));
}

std::string FormatText(int Id, std::initializer_list<TTextArg> Args) { return FillText(CheckedText(Id), Args); }

HMODULE SetResourceModule(HMODULE Module) {
  if (ResourceModule != nullptr && ResourceModule != LibraryModule) FreeLibrary(ResourceModule);
  ResourceModule = Module;
  return Module;
}

void ReleaseResourceModule() { SetResourceModule(nullptr); }

HMODULE OpenLanguageModule(const std::string& Folder, const std::string& FileName) {
  if (FileName.empty()) return LibraryModule;
  const std::string Path = Folder + FileName;
  HMODULE Candidate = nullptr;
  if (FileExists(Path)) {
    Candidate = LoadModuleFile(Path);
    if (Candidate != nullptr && !HasVersionText(Candidate)) {
      FreeLibrary(Candidate);
      Candidate = nullptr;
    }
  }
  if (Candidate != nullptr) Candidate = SetResourceModule(Candidate);
  return Candidate != nullptr ? Candidate : LibraryModule;
}

void CloneWindowClass(const char* ClassName, HMODULE Module) {
  if (Module == LibraryModule) return;
  WNDCLASSA Class;
  if (!GetClassInfoA(LibraryModule, ClassName, &Class)) return;
  Class.hInstance = Module;
  RegisterClassA(&Class);
}

void ActivateLanguage() {
  LanguageModule = OpenLanguageModule(LanguagesFolder, Language);
  if (LanguageModule == LibraryModule)
    Language.clear();
  else
    CloneWindowClass("CLUSTERMAP", LanguageModule);
}

std::string HelpFileFor(const std::string& LibraryFileName) {
  // Both Quenrith.wfx and Quenrith.wfx64 share Quenrith.hlp, so the whole extension goes. Help
  // takes Quenrith.chm beside it when that exists (OpenHelpContents, OpenContextPopup).
  return WithHelpExtension(LibraryFileName, "hlp");
}

void ChooseLanguageHelpFile() {
  if (LanguageModule == LibraryModule || Language.empty()) return;
  // The module's HTML Help file first, then its WinHelp file.
  for (const char* Extension : {"chm", "hlp"}) {
    const std::string Candidate = WithHelpExtension(LanguagesFolder + Language, Extension);
    if (FileExists(Candidate)) {
      HelpFile = Candidate;
      return;
    }
  }
}

void AddLanguageRow(HWND ListView, const std::string& Name, const std::string& Author,
                    const std::string& FileName) {
  const std::wstring WideName = Utf8ToWide(Name);
  LVITEMW Item = {};
  Item.mask = LVIF_TEXT;
  Item.iItem = 1000;
  Item.pszText = const_cast<wchar_t*>(WideName.c_str());
  const int Row = static_cast<int>(SendMessageW(ListView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&Item)));
  if (Row < 0) return;
  SetRowText(ListView, Row, 1, Utf8ToWide(Author));
  SetRowText(ListView, Row, 2, CodePageToWide(CP_ACP, FileName));
}

std::string LanguageRowFileName(HWND ListView, int Row) {
  if (Row < 0) return std::string();
  wchar_t Name[TextBuffer] = {};
  LVITEMW Item = {};
  Item.iSubItem = 2;
  Item.pszText = Name;
  Item.cchTextMax = static_cast<int>(TextBuffer);
  const LRESULT Length = SendMessageW(ListView, LVM_GETITEMTEXTW, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Item));
  if (Length <= 0) return std::string();
  return WideToAnsi(std::wstring(Name, static_cast<size_t>(Length)));
}

int ListLanguageModules(HWND ListView, const std::string& Current) {
  const std::string UpperCurrent = [&] {
    std::string s = Current;
    if (!s.empty()) CharUpperBuffA(&s[0], static_cast<DWORD>(s.size()));
    return s;
  }();
  int Rows = 0;
  int Result = 0;
  WIN32_FIND_DATAA Found;
  HANDLE Search = FindFirstFileA((LanguagesFolder + "*.dll").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return 0;
  do {
    if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    HMODULE Module = LoadModuleFile(LanguagesFolder + Found.cFileName);
    if (Module == nullptr) continue;
    if (HasVersionText(Module)) {
      AddLanguageRow(ListView, LoadTextFrom(Module, TXT_MODULE_LANGUAGE), LoadTextFrom(Module, TXT_MODULE_AUTHOR),
                     Found.cFileName);
      ++Rows;
      std::string Upper = Found.cFileName;
      CharUpperBuffA(&Upper[0], static_cast<DWORD>(Upper.size()));
      if (!UpperCurrent.empty() && Upper == UpperCurrent) Result = Rows;
    }
    FreeLibrary(Module);
  } while (FindNextFileA(Search, &Found));
  FindClose(Search);
  return Result;
}

void ShowContextHelp(const HELPINFO* Info) {
  if (Info == nullptr || Info->iContextType != HELPINFO_WINDOW || Info->dwContextId == 0) return;
  OpenContextPopup(static_cast<HWND>(Info->hItemHandle), HelpFile, Info->dwContextId, Info->MousePos);
}

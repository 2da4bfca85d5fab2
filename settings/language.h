// Language modules: resource-only libraries in the Languages folder that carry a translated
// string table and every dialog template. One module serves the whole library.
#pragma once

#include <windows.h>

#include <string>

#include "../engine/text_format.h"

// The caption of general notices, and the version text that a language module must carry.
constexpr const char* ProductCaption = "Quenrith for TC 2.3 beta 01";

inline HMODULE LibraryModule = nullptr;  // the plugin library itself, with the built-in texts
inline std::string LanguagesFolder;  // where the modules lie: the plugin's folder + "Languages\"
inline std::string HelpFile;         // the help file of the language in force
extern HMODULE LanguageModule;  // where texts and templates come from; LibraryModule when built-in
extern std::string Language;    // file name of the active module, empty for the built-in texts

// A string-table text of LanguageModule in UTF-8, at most 259 UTF-16 units; empty when the module
// lacks it. Every text shown in a window or a message is this one.
std::string LoadText(int Id);
std::string LoadTextFrom(HMODULE Module, int Id);
// The same text in the ANSI code page, for what the host's ANSI functions list as it is (the
// names of the entries the plugin makes up).
std::string LoadAnsiText(int Id);
std::string LoadAnsiTextFrom(HMODULE Module, int Id);
// LoadText(Id) when its conversions are those of the built-in text, else the built-in text.
std::string CheckedText(int Id);
// That text with its conversions filled by hand (a translation is never a printf format).
std::string FormatText(int Id, std::initializer_list<TTextArg> Args);

// Loads Folder + FileName if it is a module with the right version text; else LibraryModule.
HMODULE OpenLanguageModule(const std::string& Folder, const std::string& FileName);
// Records the library's one resource module, unloading the one recorded before.
HMODULE SetResourceModule(HMODULE Module);
// Unloads the recorded resource module (library unload).
void ReleaseResourceModule();
// Sets LanguageModule from Language; clears Language when the built-in texts stay in force.
void ActivateLanguage();
// Registers for Module a copy of a window class the library registered for itself.
void CloneWindowClass(const char* ClassName, HMODULE Module);
// The help file for a library file name: its extension replaced by "hlp". Help opens the .chm of
// that name instead when there is one (settings/html_help.h).
std::string HelpFileFor(const std::string& LibraryFileName);
// Makes the active language's own help file HelpFile when it exists: the module's name with the
// extension "chm", else "hlp", in the Languages folder.
void ChooseLanguageHelpFile();

// The language list of the settings sheet.
int ListLanguageModules(HWND ListView, const std::string& Current);
// Name and Author in UTF-8; FileName, the module's file name, in the ANSI code page (the form
// Language keeps).
void AddLanguageRow(HWND ListView, const std::string& Name, const std::string& Author,
                    const std::string& FileName);
// The ANSI file name a row of the list shows (column 2); empty when there is no such row.
std::string LanguageRowFileName(HWND ListView, int Row);

// Context help for a control (F1 or the title-bar question mark): its pop-up text by its help id.
void ShowContextHelp(const HELPINFO* Info);

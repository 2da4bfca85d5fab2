// What the dialogs take from the plugin around them, so that ui/ needs nothing of host/: the host
// sets these values when the library loads (and as its windows and language change) and fills
// UiHost with what only it can do.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "../settings/language.h"

inline HWND ParentWindow = nullptr;  // the owner of whatever the plugin shows

struct TUiHost {
  // The longest destination folder the host's file calls take, in UTF-16 units. Paths here are
  // UTF-8.
  size_t MaxTargetPath = 0;
  // Whether Path names a folder; Path may be longer than MAX_PATH.
  bool (*TargetIsFolder)(const std::string& Path) = nullptr;
  // Whether Path lies on the volume of drive SourceLetter, under whatever name it reaches it.
  bool (*SameVolume)(char SourceLetter, const std::string& Path) = nullptr;
  // The settings sheet has stored new defaults: every engine the host holds takes them.
  void (*DefaultsChanged)() = nullptr;
};

inline TUiHost UiHost;

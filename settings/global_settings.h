// The settings the settings sheet edits: the FAT recovery defaults and the interface language.
#pragma once

#include <string>

#include "../fat/fat_options.h"

struct TGlobalSettings {
  TFatOptions FatDefaults;  // Smart, TypeMatch and FolderMatch; variants are never a default
  std::string SelectedLanguage;
};

extern TGlobalSettings GlobalSettings;

// GlobalSettings from the INI file (a missing key gives its default) and back.
void LoadGlobalSettings();
void SaveGlobalSettings();

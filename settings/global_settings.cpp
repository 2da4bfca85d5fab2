/*
 * Carries the FAT defaults and the interface language between the INI file and the one
 * GlobalSettings object. Both directions go through IniFile, which must point to a store before
 * either runs.
 */
#include "global_settings.h"

#include "ini_file.h"

TGlobalSettings GlobalSettings;

void LoadGlobalSettings() {
  const TIniFile& Ini = *IniFile;
  GlobalSettings.FatDefaults =
      ReadFatDefaults([&](const TOptionKey& Key) { return Ini.ReadBool(Key.Section, Key.Key, Key.Default); });
  GlobalSettings.SelectedLanguage = Ini.ReadString("Main", "Language", "");
}

void SaveGlobalSettings() {
  const TIniFile& Ini = *IniFile;
  WriteFatDefaults(GlobalSettings.FatDefaults,
                   [&](const TOptionKey& Key, bool Value) { Ini.WriteBool(Key.Section, Key.Key, Value); });
  Ini.WriteString("Main", "Language", GlobalSettings.SelectedLanguage);
}

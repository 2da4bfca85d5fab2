// The FAT engine's recovery options, and the one place that says where the INI file keeps them
// (section, key and the value of a missing key) for the engine, the destination dialog and the
// settings sheet alike.
#pragma once

// How the FAT engine recovers. The engine holds one and reads it as it recovers: the host's copy
// command fills it with the defaults, the destination dialog with the user's choice.
struct TFatOptions {
  bool Smart = true;        // a damaged erased file is read from the free clusters only
  bool Variants = false;    // interactive: also a copy for every other candidate start cluster
  bool TypeMatch = true;    // a file's lost upper start-cluster half is found by its type's signature
  bool FolderMatch = true;  // and an erased folder's by its "." and ".." entries
  bool Infer = true;        // and, failing those, a FAT32 file's from the allocation around it
};

// A Boolean of the INI file.
struct TOptionKey {
  const char* Section;
  const char* Key;
  bool Default;  // what a missing key reads as
};

// The defaults, which the host's copy command uses and the settings sheet's FAT Options page edits.
constexpr TOptionKey FatDefaultSmartKey = {"FAT", "DefaultSmart", true};
constexpr TOptionKey FatDefaultTypeMatchKey = {"FAT", "DefaultTypeMatch", true};
constexpr TOptionKey FatDefaultFolderMatchKey = {"FAT", "DefaultFolderMatch", true};
constexpr TOptionKey FatDefaultInferKey = {"FAT", "DefaultInfer", true};
// The destination dialog's last choice, which it opens with.
constexpr TOptionKey FatChosenSmartKey = {"FAT", "SmartRecovery", true};
constexpr TOptionKey FatChosenVariantsKey = {"FAT", "Variants", false};

// Read(const TOptionKey&) -> bool and Write(const TOptionKey&, bool) move the options from and to
// wherever they are stored. The writes go in the order below: a key new to its section is added
// at its end, so the order is part of the file written.

// The defaults; a copy by the host never saves variants.
template <class TRead>
TFatOptions ReadFatDefaults(TRead&& Read) {
  TFatOptions Options;
  Options.Smart = Read(FatDefaultSmartKey);
  Options.TypeMatch = Read(FatDefaultTypeMatchKey);
  Options.FolderMatch = Read(FatDefaultFolderMatchKey);
  Options.Infer = Read(FatDefaultInferKey);
  Options.Variants = false;
  return Options;
}

template <class TWrite>
void WriteFatDefaults(const TFatOptions& Options, TWrite&& Write) {
  Write(FatDefaultSmartKey, Options.Smart);
  Write(FatDefaultTypeMatchKey, Options.TypeMatch);
  Write(FatDefaultFolderMatchKey, Options.FolderMatch);
  Write(FatDefaultInferKey, Options.Infer);
}

// The part the destination dialog shows (Smart, Variants), from and to its last choice.
template <class TRead>
void ReadFatChoice(TFatOptions& Options, TRead&& Read) {
  Options.Smart = Read(FatChosenSmartKey);
  Options.Variants = Read(FatChosenVariantsKey);
}

template <class TWrite>
void WriteFatChoice(const TFatOptions& Options, TWrite&& Write) {
  Write(FatChosenSmartKey, Options.Smart);
  Write(FatChosenVariantsKey, Options.Variants);
}

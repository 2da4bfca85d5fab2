// The FAT options and their INI keys: the names and defaults the plugin has always stored, and
// the order of the writes, which decides where a new key lands in the file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fat/fat_options.h"

namespace {

std::string Name(const TOptionKey& Key) { return std::string(Key.Section) + "/" + Key.Key; }

}  // namespace

TEST(FatOptions, TheyAreWrittenUnderTheirKeysInOrder) {
  TFatOptions Options;
  Options.Smart = false;
  Options.Variants = true;
  Options.TypeMatch = true;
  Options.FolderMatch = false;
  Options.Infer = false;
  std::vector<std::string> Written;
  auto Write = [&](const TOptionKey& Key, bool Value) { Written.push_back(Name(Key) + "=" + (Value ? "1" : "0")); };
  WriteFatDefaults(Options, Write);
  EXPECT_EQ(Written, (std::vector<std::string>{"FAT/DefaultSmart=0", "FAT/DefaultTypeMatch=1", "FAT/DefaultFolderMatch=0",
                                                "FAT/DefaultInfer=0"}));
  Written.clear();
  WriteFatChoice(Options, Write);
  EXPECT_EQ(Written, (std::vector<std::string>{"FAT/SmartRecovery=0", "FAT/Variants=1"}));
}

TEST(FatOptions, MissingKeysReadAsTheirDefaultsAndStoredOnesComeBack) {
  std::map<std::string, bool> Store;
  auto Read = [&](const TOptionKey& Key) {
    auto Found = Store.find(Name(Key));
    return Found != Store.end() ? Found->second : Key.Default;
  };
  auto Write = [&](const TOptionKey& Key, bool Value) { Store[Name(Key)] = Value; };

  TFatOptions Fresh = ReadFatDefaults(Read);
  EXPECT_TRUE(Fresh.Smart && Fresh.TypeMatch && Fresh.FolderMatch && Fresh.Infer);
  EXPECT_FALSE(Fresh.Variants);
  TFatOptions Chosen;
  Chosen.Smart = false;
  Chosen.Variants = true;
  Chosen.TypeMatch = Chosen.FolderMatch = false;
  ReadFatChoice(Chosen, Read);
  EXPECT_TRUE(Chosen.Smart);
  EXPECT_FALSE(Chosen.Variants);
  EXPECT_FALSE(Chosen.TypeMatch || Chosen.FolderMatch) << "the choice holds Smart and Variants only";

  TFatOptions Defaults;
  Defaults.Smart = false;
  Defaults.TypeMatch = true;
  Defaults.FolderMatch = false;
  Defaults.Infer = false;
  WriteFatDefaults(Defaults, Write);
  const TFatOptions Back = ReadFatDefaults(Read);
  EXPECT_FALSE(Back.Smart);
  EXPECT_TRUE(Back.TypeMatch);
  EXPECT_FALSE(Back.FolderMatch);
  EXPECT_FALSE(Back.Infer);
  Store["FAT/Variants"] = true;
  EXPECT_FALSE(ReadFatDefaults(Read).Variants) << "variants are never a default";
  ReadFatChoice(Chosen, Read);
  EXPECT_TRUE(Chosen.Smart) << "the choice has keys of its own";
  EXPECT_TRUE(Chosen.Variants);
}

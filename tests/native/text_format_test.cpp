// Texts with conversions filled by hand, and translations checked against the built-in text.
#include "engine/text_format.h"

#include <gtest/gtest.h>

TEST(TextFormat, ConversionsAreReadAndAnythingElseIsRefused) {
  struct Case {
    const char* Text;
    bool Ok;
    const char* Letters;
  } Cases[] = {
      {"Disk %c: is not ready.", true, "c"},
      {"Total files found on disk %c:  %d", true, "cd"},
      {"100%% done, %s", true, "s"},
      {"no conversion", true, ""},
      {"%n", false, ""},
      {"%5d", false, ""},
      {"%x", false, ""},
      {"ends in %", false, ""},
      {"%ls", false, ""},
  };
  for (const Case& c : Cases) {
    std::string Letters = "junk";
    EXPECT_EQ(TextConversions(c.Text, Letters), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(Letters, c.Letters) << c.Text;
    }
  }
}

TEST(TextFormat, ATranslationIsUsedOnlyWithTheBuiltInConversions) {
  const std::string BuiltIn = "Disk %c: is not ready.";
  struct Case {
    std::string Translated;
    bool Used;
  } Cases[] = {
      {"Laufwerk %c: ist nicht bereit.", true},
      {"Laufwerk %s ist nicht bereit.", false},
      {"Laufwerk %c%n", false},
      {"Laufwerk %c: %c", false},
      {"Laufwerk nicht bereit.", false},
      {"", false},
      {"100%% %c", true},
  };
  for (const Case& c : Cases)
    EXPECT_EQ(&MatchingText(c.Translated, BuiltIn), c.Used ? &c.Translated : &BuiltIn) << c.Translated;
}

TEST(TextFormat, ValuesGoInByPositionAndKind) {
  EXPECT_EQ(FillText("Total files found on disk %c:  %d", {'Q', 1234}), "Total files found on disk Q:  1234");
  EXPECT_EQ(FillText("File \"%s\" already exists.", {std::string("W:\\T&J\\a%s%n.png")}),
            "File \"W:\\T&J\\a%s%n.png\" already exists.")
      << "a value is never read as a format";
  EXPECT_EQ(FillText("100%% of %s", {"it"}), "100% of it");
  EXPECT_EQ(FillText("%c and %d", {'A'}), "A and ") << "a missing value leaves its place empty";
  EXPECT_EQ(FillText("%d", {"text"}), "") << "a value of another kind is not put in";
  EXPECT_EQ(FillText("bad %n %s", {"x"}), "bad %n %s") << "a refused pattern is left as it is";
}

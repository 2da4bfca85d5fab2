// The checker on small hand-built tables, each cut to its exact size so that the sanitizers
// catch any read past the table or the sample.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filetypes/ft_checker.h"

namespace {

using TBytes = std::vector<uint8_t>;

struct TItem {
  uint8_t Kind;
  uint8_t Length;
  TBytes Operand;
  bool Or;  // OR into the group instead of replacing its result
};

struct TGroup {
  uint16_t Offset;
  std::vector<TItem> Items;
};

TItem Bytes(const std::string& Text, bool Or = false) {
  return {1, static_cast<uint8_t>(Text.size()), TBytes(Text.begin(), Text.end()), Or};
}
TItem Kind(uint8_t K, uint8_t L, TBytes Operand = {}, bool Or = false) { return {K, L, Operand, Or}; }

void Put16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Extensions are joined by line feeds, as the table stores them.
TBytes Record(const std::string& Extensions, const std::vector<TGroup>& Groups) {
  TBytes Body(Extensions.begin(), Extensions.end());
  Body.push_back(0);
  for (size_t g = 0; g < Groups.size(); ++g) {
    Put16(Body, Groups[g].Offset | (g + 1 == Groups.size() ? 0x8000 : 0));
    const auto& Items = Groups[g].Items;
    for (size_t i = 0; i < Items.size(); ++i) {
      Body.push_back(static_cast<uint8_t>(Items[i].Kind << 4 | (Items[i].Or ? 2 : 0) | (i + 1 == Items.size() ? 1 : 0)));
      Body.push_back(Items[i].Length);
      Body.insert(Body.end(), Items[i].Operand.begin(), Items[i].Operand.end());
    }
  }
  TBytes Out;
  Put16(Out, static_cast<uint32_t>(Body.size() + 2));
  Out.insert(Out.end(), Body.begin(), Body.end());
  return Out;
}

TBytes Table(const std::vector<TBytes>& Records, const char* Magic = "ZKW_EXTL") {
  TBytes t(Magic, Magic + 8);
  Put16(t, static_cast<uint32_t>(Records.size()));
  Put16(t, 0);
  for (const TBytes& r : Records) t.insert(t.end(), r.begin(), r.end());
  return t;
}

bool Check(const TBytes& TableBytes, const std::string& Ext, const std::string& Sample) {
  TFTChecker c;
  EXPECT_TRUE(c.LoadTable(TableBytes.data(), static_cast<uint32_t>(TableBytes.size())));
  // The sample is copied to its own exact-size block so that a read past it is caught.
  std::vector<uint8_t> s(Sample.begin(), Sample.end());
  return c.CheckFile(Ext, s.empty() ? nullptr : s.data(), static_cast<uint32_t>(s.size()));
}

}  // namespace

TEST(FTChecker, ExtractExtensionTakesTheTextAfterTheLastDotLowerCased) {
  const struct {
    const char* Name;
    const char* Ext;
  } Cases[] = {{"Report.DOC", "doc"}, {"archive.tar.gz", "gz"}, {"README", "readme"}, {"name.", ""},
               {"A.Ex_", "ex_"},      {".Profile", "profile"},  {"", ""}};
  for (const auto& c : Cases) EXPECT_EQ(TFTChecker::ExtractExtension(c.Name), c.Ext) << c.Name;
}

TEST(FTChecker, ExtensionItemsMatchWholeWithQuestionMarksAndTheEmptyItem) {
  const struct {
    const char* List;
    const char* Ext;
    bool Match;
  } Cases[] = {
      {"gzip\ngz\nz", "gz", true},  {"gzip\ngz\nz", "z", true},   {"gzip\ngz\nz", "g", false},
      {"gzip\ngz\nz", "gzipx", false}, {"gzip\ngz\nz", "", false}, {"??_", "ex_", true},
      {"??_", "exe", false},        {"??_", "e_", false},        {"lg?", "lgx", true},
      {"lg?", "lg", false},         {"zip\n\njar", "", true},     {"zip\n\njar", "jar", true},
      {"zip\n\njar", "ja", false},  {"", "", true},
  };
  for (const auto& c : Cases) {
    TBytes List(c.List, c.List + std::strlen(c.List));
    List.push_back(0);
    List.push_back(0xAB);  // first byte of the signature
    const uint8_t* Signature = TFTChecker::MatchExtension(List.data(), static_cast<uint32_t>(List.size()), c.Ext);
    EXPECT_EQ(Signature != nullptr, c.Match) << c.List << " / " << c.Ext;
    if (Signature) {
      EXPECT_EQ(*Signature, 0xAB);
    }
  }
}

TEST(FTChecker, EachTestKindOnItsBoundaries) {
  const struct {
    TItem Item;
    uint16_t Offset;
    std::string Sample;
    bool Pass;
  } Cases[] = {
      {Bytes("PK"), 0, "PK..", true},
      {Bytes("PK"), 2, "..PK", true},
      {Bytes("PK"), 3, "...P", false},  // reaches past the sample
      {Kind(2, 4), 0, std::string("ab\0\0", 4), true},
      {Kind(2, 4), 0, std::string("\0\0\0\0", 4), true},
      {Kind(2, 4), 0, std::string("a\0b\0", 4), false},
      {Kind(2, 4), 0, std::string("a\x01\0\0", 4), false},
      {Kind(3, 4, {'J', 'F', 'I', 'F'}), 2, "..xxjfif", true},
      {Kind(3, 4, {'J', 'F', 'I', 'F'}), 3, "jfif....", false},  // before the offset
      {Kind(3, 3, {'A', 'A', 'B'}), 0, "AAAB", false},           // the scan restarts at the breaking byte
      {Kind(3, 3, {'A', 'A', 'B'}), 0, "AAAAB", true},
      {Kind(3, 3, {'A', 'B', 'C'}), 0, "xxab", false},
      {Kind(4, 3, {0}), 1, std::string("x\0\0\0", 4), true},
      {Kind(4, 3, {0}), 1, std::string("x\0\0", 3), false},
      {Kind(4, 3, {0xFF}), 0, "\xFF\xFF\xFE", false},
      {Kind(5, 0), 0, "a\tb\r\n\xE9", true},
      {Kind(5, 0), 1, "\x01 text", true},
      {Kind(5, 0), 0, "text\x01", false},
      {Kind(6, 3), 0, "ab\n\x01", true},
      {Kind(6, 3), 0, "a\tb", false},  // a tab counts only for kind 5
  };
  for (size_t i = 0; i < sizeof Cases / sizeof Cases[0]; ++i) {
    const auto& c = Cases[i];
    EXPECT_EQ(Check(Table({Record("x", {{c.Offset, {c.Item}}})}), "x", c.Sample), c.Pass) << "case " << i;
  }
}

TEST(FTChecker, OrBitJoinsItemsAndItsAbsenceReplacesTheResult) {
  // Second item without the OR bit: its failure overrides the first item's success.
  EXPECT_FALSE(Check(Table({Record("x", {{0, {Bytes("AB"), Bytes("CD")}}})}), "x", "AB"));
  EXPECT_TRUE(Check(Table({Record("x", {{0, {Bytes("AB"), Bytes("CD", true)}}})}), "x", "AB"));
  EXPECT_TRUE(Check(Table({Record("x", {{0, {Bytes("AB"), Bytes("CD", true)}}})}), "x", "CD"));
  EXPECT_TRUE(Check(Table({Record("x", {{0, {Bytes("CD"), Bytes("AB")}}})}), "x", "AB"));
}

TEST(FTChecker, EveryGroupMustPassAndTheSearchGoesOnAfterAFailingRecord) {
  const TBytes t = Table({Record("a\nb", {{0, {Bytes("AB")}}, {2, {Bytes("CD")}}}),
                          Record("b", {{0, {Bytes("XY")}}})});
  EXPECT_TRUE(Check(t, "a", "ABCD"));
  EXPECT_FALSE(Check(t, "a", "ABCE"));
  EXPECT_FALSE(Check(t, "a", "XYCD"));
  EXPECT_TRUE(Check(t, "b", "XYCD"));  // the second record for b accepts it
  EXPECT_FALSE(Check(t, "c", "ABCD"));
}

TEST(FTChecker, AnUnknownTestKindFailsTheWholeRecord) {
  for (uint8_t k : {0, 7, 15}) {
    EXPECT_FALSE(Check(Table({Record("x", {{0, {Bytes("AB"), Kind(k, 0, {}, true)}}})}), "x", "AB")) << int(k);
    EXPECT_TRUE(Check(Table({Record("x", {{0, {Kind(k, 0)}}}), Record("x", {{0, {Bytes("AB")}}})}), "x", "AB"))
        << int(k);
  }
}

TEST(FTChecker, SizeZeroIsRefusedEvenByATextRecord) {
  const TBytes t = Table({Record("txt", {{0, {Kind(5, 0)}}})});
  EXPECT_FALSE(Check(t, "txt", ""));
  EXPECT_TRUE(Check(t, "txt", "Hello"));
}

TEST(FTChecker, AWrongMagicOrATooShortTableIsNotValid) {
  TFTChecker c;
  TBytes Bad = Table({Record("x", {{0, {Bytes("A")}}})}, "ZKW_EXTX");
  EXPECT_FALSE(c.LoadTable(Bad.data(), static_cast<uint32_t>(Bad.size())));
  EXPECT_FALSE(c.TableValid);
  TBytes Good = Table({});
  EXPECT_TRUE(c.LoadTable(Good.data(), static_cast<uint32_t>(Good.size())));
  EXPECT_EQ(c.RecordCount, 0u);
  EXPECT_FALSE(c.LoadTable(Good.data(), 11));
  EXPECT_FALSE(c.LoadTable(nullptr, 0));
  const TFTChecker Missing(nullptr, 0);
  EXPECT_FALSE(Missing.TableValid);
  EXPECT_FALSE(Missing.CheckFile("x", "A", 1));
}

TEST(FTChecker, DamagedTablesAreRefusedWithoutReadingPastThem) {
  const TBytes Sound = Record("x", {{0, {Bytes("ABCD")}}});
  std::vector<TBytes> Damaged;
  Damaged.push_back(Table({Sound, Sound}));                             // count says 2, data says 1 below
  Damaged.back().resize(Damaged.back().size() - 3);
  TBytes NoZero = Sound;  // the extension list runs to the record's end
  NoZero.resize(3);
  NoZero[0] = 3;
  Damaged.push_back(Table({NoZero}));
  TBytes Short = Sound;  // the operand lies past the record's end
  Short[0] = static_cast<uint8_t>(Short.size() - 2);
  Damaged.push_back(Table({Short}));
  TBytes ZeroLength = Sound;  // a record length of 0 must not loop
  ZeroLength[0] = 0;
  Damaged.push_back(Table({ZeroLength, Sound}));
  TBytes Long = Sound;  // a record length past the table
  Long[0] = 0xFF;
  Damaged.push_back(Table({Long}));
  TBytes NoLastItem = Sound;  // the item list never ends
  NoLastItem[NoLastItem.size() - 6] &= ~1;
  Damaged.push_back(Table({NoLastItem}));
  for (size_t i = 0; i < Damaged.size(); ++i) {
    TBytes& t = Damaged[i];
    if (i == 0) {
      EXPECT_TRUE(Check(t, "x", "ABCD"));  // the sound first record still answers
      continue;
    }
    EXPECT_FALSE(Check(t, "x", "ABCDxxxxxxxx")) << "table " << i;
  }
  // A huge record count over a short table stops at the table's end.
  TBytes Huge = Table({Sound});
  Huge[8] = Huge[9] = Huge[10] = Huge[11] = 0xFF;
  EXPECT_FALSE(Check(Huge, "y", "ABCD"));
}

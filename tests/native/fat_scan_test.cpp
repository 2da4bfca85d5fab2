// How single directory entries are judged and named, on directory data built by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "disk/dos_time.h"
#include "fat/fat.h"
#include "memory_volume.h"
#include "engine_context.h"

namespace {

const uint16_t Written = EncodeDosDate(2026, 12, 22);
const uint16_t Noon = EncodeDosTime(12, 0, 0);

struct TEntry {
  std::string Name83 = "FILE    TXT";  // 11 bytes, OEM
  uint8_t First = 0;                   // replaces the first name byte when not 0
  uint8_t Attributes = 0x20;
  uint32_t Cluster = 10;
  uint32_t Size = 100;
  uint16_t Date = Written, Time = Noon;
  uint8_t Fine = 0;
};

void Put16(uint8_t* p, uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}

std::vector<uint8_t> Short(const TEntry& e) {
  std::vector<uint8_t> b(32, 0);
  memcpy(b.data(), e.Name83.data(), 11);
  if (e.First) b[0] = e.First;
  b[FatDirEntry::Attributes] = e.Attributes;
  b[FatDirEntry::CreateTimeFine] = e.Fine;
  Put16(&b[FatDirEntry::CreateTime], e.Time);
  Put16(&b[FatDirEntry::CreateDate], e.Date);
  Put16(&b[FatDirEntry::AccessDate], e.Date);
  Put16(&b[FatDirEntry::FirstClusterHigh], e.Cluster >> 16);
  Put16(&b[FatDirEntry::WriteTime], e.Time);
  Put16(&b[FatDirEntry::WriteDate], e.Date);
  Put16(&b[FatDirEntry::FirstClusterLow], e.Cluster & 0xFFFF);
  Put16(&b[FatDirEntry::FileSize], e.Size & 0xFFFF);
  Put16(&b[FatDirEntry::FileSize + 2], e.Size >> 16);
  return b;
}

// The long-name entries of Name (UTF-16), last part first as on disk, sequence bytes 0xE5.
std::vector<uint8_t> Long(const std::u16string& Name, uint8_t Checksum, uint8_t OtherChecksum = 0) {
  const size_t Parts = (Name.size() + 12) / 13;
  std::vector<uint8_t> b;
  for (size_t k = Parts; k-- > 0;) {
    std::vector<uint8_t> e(32, 0);
    e[0] = 0xE5;
    e[FatDirEntry::Attributes] = FatDirEntry::LongNameAttributes;
    e[FatLongName::Checksum] = (k == 0 && OtherChecksum) ? OtherChecksum : Checksum;
    const size_t Offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (size_t i = 0; i < 13; ++i) {
      const size_t At = k * 13 + i;
      const uint16_t c = At < Name.size() ? Name[At] : (At == Name.size() ? 0 : 0xFFFF);
      Put16(&e[Offsets[i]], c);
    }
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

class FatScanTest : public testing::Test {
 protected:
  TFAT Engine{3, TestVolume(3), TestContext()};  // no volume: only the geometry below matters
  void SetUp() override {
    Engine.BytesPerCluster = 512;
    Engine.ClusterCount = 1000;
    Engine.FatType = Fat16;
  }
  void TearDown() override { Engine.ClearTree(); }
  // Files Bytes as the root's directory data; returns the names listed.
  std::vector<std::string> Parse(std::vector<uint8_t> Bytes, bool IsRoot = true, bool FolderErased = false) {
    Engine.ClearTree();
    Engine.Root.Erased = FolderErased ? 1 : 0;
    Engine.ParseDirectory(Bytes, IsRoot, &Engine.Root);
    std::vector<std::string> Names;
    for (TFileRec* c = Engine.Root.FirstChild; c != nullptr; c = c->NextSibling) Names.push_back(c->Name);
    return Names;
  }
  static std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> Parts) {
    std::vector<uint8_t> All;
    for (const auto& p : Parts) All.insert(All.end(), p.begin(), p.end());
    return All;
  }
};

}  // namespace

TEST_F(FatScanTest, ShortNamesOfErasedEntriesLoseTheirFirstCharacter) {
  TEntry a;
  a.Name83 = "A       TXT";
  a.First = 0xE5;
  EXPECT_EQ(Parse(Short(a)), std::vector<std::string>{"-.TXT"});
}

TEST_F(FatScanTest, LongNamesAreRebuiltFromTheirEntries) {
  TEntry e;
  e.First = 0xE5;
  struct Case {
    std::vector<uint8_t> Bytes;
    std::string Expected;
    const char* Why;
  } Cases[] = {
      {Join({Long(u"Holiday_2019.jp", 0x42), Short(e)}), "Holiday_2019.jp", "15 characters over two erased entries"},
      {Join({Long(u"Holiday_2019.jp", 0x42, 0x43), Short(e)}), "-ILE.TXT", "two checksums"},
      {Join({Long(u"caf\u00e9 \u4e00.doc", 0x42), Short(e)}), "caf\xe9 ?.doc", "a character outside the code page"},
      {Join({Long(u"bad\u0007name.doc", 0x42), Short(e)}), "-ILE.TXT", "a control character"},
      {Join({Long(u"Report", 0x42), Short(e)}), "Report.txt", "the extension of the short entry"},
  };
  for (const Case& c : Cases) EXPECT_EQ(Parse(c.Bytes), std::vector<std::string>{c.Expected}) << c.Why;
}

TEST_F(FatScanTest, ImplausibleEntriesAreLeftOut) {
  struct Case {
    TEntry Entry;
    bool Listed;
    const char* Why;
  };
  std::vector<Case> Cases;
  auto Add = [&](bool Listed, const char* Why, auto Change) {
    TEntry e;
    e.First = 0xE5;
    Change(e);
    Cases.push_back({e, Listed, Why});
  };
  Add(true, "a plain entry", [](TEntry&) {});
  Add(true, "dated years ahead", [](TEntry& e) { e.Date = EncodeDosDate(2031, 6, 20); });
  Add(true, "dated on the last day the form holds", [](TEntry& e) { e.Date = EncodeDosDate(2107, 12, 31); });
  Add(true, "no dates at all", [](TEntry& e) { e.Date = 0; });
  Add(true, "29 February of a leap year", [](TEntry& e) { e.Date = EncodeDosDate(2024, 2, 29); });
  Add(false, "29 February of another year", [](TEntry& e) { e.Date = EncodeDosDate(2100, 2, 29); });
  Add(false, "31 April", [](TEntry& e) { e.Date = EncodeDosDate(2020, 4, 31); });
  Add(false, "month 0", [](TEntry& e) { e.Date = EncodeDosDate(2020, 0, 5); });
  Add(false, "month 13", [](TEntry& e) { e.Date = EncodeDosDate(2020, 13, 5); });
  Add(false, "day 0", [](TEntry& e) { e.Date = EncodeDosDate(2020, 5, 0); });
  Add(true, "written at 23:59:58", [](TEntry& e) { e.Time = 0xBF7D; });
  Add(false, "a time past the last of the day", [](TEntry& e) { e.Time = 0xBF7E; });
  Add(false, "hour 24", [](TEntry& e) { e.Time = EncodeDosTime(24, 0, 0); });
  Add(false, "minute 60", [](TEntry& e) { e.Time = EncodeDosTime(10, 60, 0); });
  Add(false, "second 60", [](TEntry& e) { e.Time = EncodeDosTime(10, 5, 60); });
  Add(true, "an empty file", [](TEntry& e) { e.Cluster = 0; e.Size = 0; });
  Add(false, "an empty folder without a cluster", [](TEntry& e) { e.Cluster = 0; e.Size = 0; e.Attributes = 0x10; });
  Add(false, "cluster 1", [](TEntry& e) { e.Cluster = 1; e.Size = 0; });
  // 1000 clusters: the last is cluster 1001.
  Add(true, "ten clusters ending at the last", [](TEntry& e) { e.Cluster = 1001 - 9; e.Size = 10 * 512; });
  Add(true, "ten clusters, the last one part-filled", [](TEntry& e) { e.Cluster = 1001 - 9; e.Size = 9 * 512 + 1; });
  Add(false, "ten clusters running past it", [](TEntry& e) { e.Cluster = 1001 - 8; e.Size = 10 * 512; });
  Add(true, "a folder at the last cluster", [](TEntry& e) { e.Cluster = 1001; e.Size = 0; e.Attributes = 0x10; });
  Add(false, "a folder past it", [](TEntry& e) { e.Cluster = 1002; e.Size = 0; e.Attributes = 0x10; });
  Add(false, "attributes above 0x3F", [](TEntry& e) { e.Attributes = 0x60; });
  Add(false, "more than 199 hundredths", [](TEntry& e) { e.Fine = 200; });
  Add(true, "199 hundredths", [](TEntry& e) { e.Fine = 199; });
  Add(false, "an invalid character in the short name", [](TEntry& e) { e.Name83 = "FI\x01" "E    TXT"; });
  Add(false, "a blank short name", [](TEntry& e) { e.Name83 = "           "; e.First = 0; });
  for (const Case& c : Cases) EXPECT_EQ(Parse(Short(c.Entry)).size(), c.Listed ? 1u : 0u) << c.Why;
}

TEST_F(FatScanTest, ExistingFilesAreNeverListedButEverythingInAnErasedFolderIs) {
  TEntry File, Folder, Erased;
  File.Name83 = "KEEP    TXT";
  Folder.Name83 = "DOCS       ";
  Folder.Attributes = 0x10;
  Folder.Size = 0;
  Erased.Name83 = "GONE    TXT";
  Erased.First = 0xE5;
  const auto Bytes = Join({Short(File), Short(Folder), Short(Erased)});
  EXPECT_EQ(Parse(Bytes), (std::vector<std::string>{"DOCS", "-ONE.TXT"}));
  EXPECT_EQ(Engine.Root.FirstChild->Erased, 0) << "an existing folder";
  EXPECT_EQ(Parse(Bytes, true, true), (std::vector<std::string>{"KEEP.TXT", "DOCS", "-ONE.TXT"}));
  for (TFileRec* c = Engine.Root.FirstChild; c != nullptr; c = c->NextSibling) EXPECT_EQ(c->Erased, 1) << c->Name;
}

TEST_F(FatScanTest, SubfoldersSkipDotEntriesAndAZeroByteEndsTheFolder) {
  TEntry Dot, DotDot, Erased, After;
  Dot.Name83 = ".          ";
  Dot.Attributes = DotDot.Attributes = 0x10;
  DotDot.Name83 = "..         ";
  Erased.First = 0xE5;
  After.First = 0xE5;
  After.Name83 = "AFTER   TXT";
  std::vector<uint8_t> End(32, 0);
  const auto Bytes = Join({Short(Dot), Short(DotDot), Short(Erased), End, Short(After)});
  EXPECT_EQ(Parse(Bytes, false), std::vector<std::string>{"-ILE.TXT"});
  // Wherever they stand, "." and ".." name a folder and its parent: they are never filed, not
  // even in an erased folder, where every entry is.
  const auto Dots = Join({Short(Erased), Short(Dot), Short(DotDot)});
  EXPECT_EQ(Parse(Dots, true, false), std::vector<std::string>{"-ILE.TXT"});
  EXPECT_EQ(Parse(Dots, true, true), std::vector<std::string>{"-ILE.TXT"});
  // A trailing piece shorter than an entry is no entry.
  auto Cut = Short(Erased);
  Cut.resize(31);
  EXPECT_TRUE(Parse(Cut).empty());
}

TEST_F(FatScanTest, TheSizeTextAndFieldsComeFromTheEntry) {
  TEntry e;
  e.First = 0xE5;
  e.Size = 123456;
  e.Cluster = 0x12345;  // FAT32 keeps the high half
  e.Fine = 57;
  Engine.FatType = Fat32;
  Engine.ClusterCount = 200000;
  ASSERT_EQ(Parse(Short(e)).size(), 1u);
  const TFileRec& r = *Engine.Root.FirstChild;
  EXPECT_EQ(r.SizeText(), "123456");
  EXPECT_EQ(r.Size, 123456u);
  EXPECT_EQ(r.Location, 0x12345u);
  EXPECT_EQ(r.CreateTimeFine, 57);
  EXPECT_EQ(r.WriteDate, Written);
  EXPECT_EQ(r.WriteTime, Noon);
  Engine.FatType = Fat16;
  Engine.ClusterCount = 1000;
  e.Cluster = 0x10005;
  ASSERT_EQ(Parse(Short(e)).size(), 1u);
  EXPECT_EQ(Engine.Root.FirstChild->Location, 5u) << "FAT16 has no high half";
}

TEST_F(FatScanTest, DataHandedOverInPiecesIsFiledAsTheWhole) {
  // A long name and an entry cut at every kind of place: inside an entry, between the parts of
  // a long name, between a long name and its short entry.
  TEntry a, b, c;
  a.First = b.First = c.First = 0xE5;
  a.Name83 = "A       TXT";
  b.Name83 = "B       TXT";
  c.Name83 = "C       TXT";
  TEntry Dot, DotDot;
  Dot.Name83 = ".          ";
  DotDot.Name83 = "..         ";
  Dot.Attributes = DotDot.Attributes = 0x10;
  const auto Bytes = Join({Short(Dot), Short(DotDot), Short(a), Long(u"A name over three entries.txt", 0x42),
                           Short(b), Long(u"Two checksums in one name.txt", 0x42, 0x43), Short(c), std::vector<uint8_t>(32, 0), Short(a)});
  const std::vector<std::string> Whole = Parse(Bytes, false);
  ASSERT_EQ(Whole, (std::vector<std::string>{"-.TXT", "A name over three entries.txt", "- (1).TXT"}))
      << "the end mark stops the folder";
  for (size_t Piece : {1u, 7u, 32u, 64u, 100u, 512u}) {
    Engine.ClearTree();
    Engine.Root.Erased = 0;
    TFAT::TDirectoryParser Parser(Engine, &Engine.Root, false);
    for (size_t At = 0; At < Bytes.size(); At += Piece) Parser.Feed(Bytes.data() + At, std::min(Piece, Bytes.size() - At));
    std::vector<std::string> Names;
    for (TFileRec* r = Engine.Root.FirstChild; r != nullptr; r = r->NextSibling) Names.push_back(r->Name);
    EXPECT_EQ(Names, Whole) << "pieces of " << Piece;
  }
}

TEST(FatFolderScan, AFolderWhoseChainCannotBeReadWholeKeepsNoEntries) {
  // FAT12 on 2880 sectors: table at sector 1, root at 19, cluster c at sector 33 + c - 2. The
  // root holds folder SUB (clusters 10, 11, 20); a long name runs from cluster 10 into 11.
  auto Cat = [](std::initializer_list<std::vector<uint8_t>> Parts) {
    std::vector<uint8_t> All;
    for (const auto& p : Parts) All.insert(All.end(), p.begin(), p.end());
    return All;
  };
  TRecordingHost Host;
  SetTestHost(&Host);
  std::vector<uint8_t> v(2880 * 512, 0);
  ::Put16(v, FatBoot::BytesPerSector, 512);
  v[FatBoot::SectorsPerCluster] = 1;
  ::Put16(v, FatBoot::ReservedSectors, 1);
  v[FatBoot::NumberOfFats] = 2;
  ::Put16(v, FatBoot::RootEntries, 224);
  ::Put16(v, FatBoot::TotalSectors16, 2880);
  ::Put16(v, FatBoot::FatSize16, 9);
  auto SetEntry = [&](uint32_t Cluster, uint32_t Value) { PutFat12(v.data() + 512, Cluster, Value); };
  SetEntry(10, 11);
  SetEntry(11, 20);
  SetEntry(20, 0xFFF);
  auto Place = [&](size_t At, const std::vector<uint8_t>& Bytes) { std::copy(Bytes.begin(), Bytes.end(), v.begin() + At); };
  TEntry Sub;
  Sub.Name83 = "SUB        ";
  Sub.Attributes = 0x10;
  Sub.Size = 0;
  Place(19 * 512, Short(Sub));
  TEntry Dot = Sub, DotDot = Sub, File;
  Dot.Name83 = ".          ";
  DotDot.Name83 = "..         ";
  File.First = 0xE5;
  File.Cluster = 100;
  std::vector<uint8_t> Folder = Cat({Short(Dot), Short(DotDot)});
  for (int i = 0; i < 12; ++i) {
    File.Name83 = "F" + std::to_string(10 + i) + "     TXT";
    Folder = Cat({Folder, Short(File)});
  }
  Folder = Cat({Folder, Long(u"Across two clusters.txt", 0x42)});  // entries 14 and 15
  File.Name83 = "ACROSS~1TXT";
  Folder = Cat({Folder, Short(File)});  // the first entry of cluster 11
  TEntry Kept;  // an existing file: not listed, and no end of the folder
  Kept.Name83 = "KEPT    TXT";
  while (Folder.size() < 2 * 512) Folder = Cat({Folder, Short(Kept)});
  Place((33 + 10 - 2) * 512, Folder);
  File.Name83 = "LAST    TXT";
  Place((33 + 20 - 2) * 512, Short(File));
  const std::vector<uint8_t> Whole = v;
  TVolumeSlot Slot;
  struct Case {
    size_t ImageSectors;  // the image ends there: the clusters beyond cannot be read
    bool Found;
    size_t Children;
  } Cases[] = {{2880, true, 14}, {33 + 20 - 2, false, 0}, {33 + 11 - 2, false, 0}};
  for (const Case& c : Cases) {
    TVolumeSlot::Next() = Whole;
    TVolumeSlot::Next().resize(c.ImageSectors * 512);
    TFAT Engine(3, TestVolume(3), TestContext());
    ASSERT_TRUE(Engine.Valid);
    ASSERT_TRUE(Engine.ScanPath("C:\\", TScanMode::KeepTree));
    const int32_t RootEntries = Engine.Entries.Count(), RootFiles = Engine.FiledEntries;
    EXPECT_EQ(Engine.ScanPath("C:\\SUB\\", TScanMode::KeepTree), c.Found) << c.ImageSectors;
    ASSERT_TRUE(Engine.WalkPath("C:\\SUB\\"));
    std::vector<std::string> Names;
    for (TFileRec* r = Engine.Current->FirstChild; r != nullptr; r = r->NextSibling) Names.push_back(r->Name);
    EXPECT_EQ(Names.size(), c.Children) << c.ImageSectors;
    if (c.Found) {
      EXPECT_EQ(Names[12], "Across two clusters.txt");
      EXPECT_EQ(Names[13], "-AST.TXT");
      continue;
    }
    EXPECT_EQ(Engine.Entries.Count(), RootEntries) << "what was filed before the failing read is taken back";
    EXPECT_EQ(Engine.FiledEntries, RootFiles);
    EXPECT_FALSE(Engine.Current->HasMark(MarkFolderRead)) << "the folder stays unread";
    // Once the rest of the chain reads, the folder is filed whole.
    static_cast<TMemoryVolume&>(*Engine.Volume).Bytes = Whole;
    EXPECT_TRUE(Engine.ScanPath("C:\\SUB\\", TScanMode::KeepTree));
    ASSERT_TRUE(Engine.WalkPath("C:\\SUB\\"));
    size_t Count = 0;
    for (TFileRec* r = Engine.Current->FirstChild; r != nullptr; r = r->NextSibling) ++Count;
    EXPECT_EQ(Count, 14u);
    EXPECT_EQ(Engine.Entries.Count(), RootEntries + 14);
  }
  SetTestHost(nullptr);
}

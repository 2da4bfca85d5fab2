// FAT volumes of 4096-byte sectors and of the largest clusters (64 KiB of 512-byte sectors, 128 and
// 256 KiB of 4096-byte ones): the images of tests/fixtures/make-fat-geometry-images are listed as
// The Sleuth Kit lists them and every intact erased file comes back byte for byte; a device that
// reads only whole sectors of 4096 bytes still opens; FAT12 entries that straddle two sectors of
// 4096 bytes read whole; a boot sector with neither geometry field legal is still refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "disk/image_volume.h"
#include "engine/tree_walk.h"
#include "engine_context.h"
#include "fat/fat.h"
#include "fixture_description.h"
#include "fixture_required.h"
#include "memory_volume.h"
#include "settings/text_ids.h"
#include "sha256.h"

namespace {

// A path of fls ("a/_b/c.txt") as the listing names it: TSK shows the lost first character of an
// erased short name as '_', the plugin as '-'.
std::string ListedPath(const std::string& Fls) {
  std::string Path = "\\" + Fls;
  for (size_t i = 0; i < Path.size(); ++i) {
    if (Path[i] == '/') Path[i] = '\\';
    if (Path[i] == '_' && Path[i - 1] == '\\') Path[i] = '-';
  }
  return Path;
}

// "folder \A\B" / "file \A\c.txt" for each erased item fls lists.
std::set<std::string> FlsItems(const std::string& File) {
  std::set<std::string> Items;
  std::ifstream In(File);
  std::string Line;
  while (std::getline(In, Line)) {
    const size_t Tab = Line.find('\t');
    if (Tab == std::string::npos) continue;
    Items.insert((Line[0] == 'd' ? "folder " : "file ") + ListedPath(Line.substr(Tab + 1)));
  }
  return Items;
}

// An erased 8.3 entry has lost its first character.
std::string ListedPath(const TDescribed& d) {
  std::string Path = d.Path;
  if (d.Flagged("8.3")) Path[Path.find_last_of('\\') + 1] = '-';
  return Path;
}

class FatGeometry : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(FatGeometry, ListsWhatTheSleuthKitListsAndRecoversEveryIntactErasedFile) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  const std::string Base = FixturesFolder() + GetParam();
  std::map<std::string, std::string> Keys;
  const std::vector<TDescribed> Described = ReadDescription(Base + ".erased", &Keys);
  if (Described.empty()) FIXTURE_MISSING("no " << Base << ".erased: run tests/fixtures/make-fat-geometry-images");
  const std::set<std::string> Expected = FlsItems(Base + ".fls");
  ASSERT_FALSE(Expected.empty());

  TCaptureHost Host;
  THostScope Scope(&Host);
  // The larger images are gigabytes, nearly all holes: they are read from the file.
  TFAT Engine(17, std::make_unique<TImageVolume>(Base + ".img"), TestContext());
  ASSERT_TRUE(Engine.Valid) << testing::PrintToString(Host.Messages);
  EXPECT_TRUE(Host.Messages.empty()) << testing::PrintToString(Host.Messages);
  EXPECT_EQ(std::to_string(Engine.BytesPerSector), Keys["sector"]);
  EXPECT_EQ(std::to_string(Engine.BytesPerCluster), Keys["cluster"]);
  static const char* const Types[] = {"FAT12", "FAT16", "FAT32"};
  EXPECT_EQ(Types[Engine.FatType], Keys["fs"]);

  std::map<std::string, TFileRec*> Listed;
  const TTreeWalk Walked = WalkTree(
      Engine, "Q:\\",
      [&](const std::string& Folder, TFileRec& c) {
        Listed[Folder.substr(2) + c.Name] = &c;
        return Listed.size() <= 100;
      },
      TTreeWalkLimits{4});
  ASSERT_TRUE(Walked.Found && Walked.Missing.empty() && !Walked.LimitReached && !Walked.Stopped);
  std::set<std::string> Erased;
  for (const auto& [Path, Rec] : Listed)
    if (Rec->Erased) Erased.insert((Rec->IsFolder() ? "folder " : "file ") + Path);
  EXPECT_EQ(Erased, Expected);

  size_t Recovered = 0;
  for (const TDescribed& d : Described) {
    const std::string Path = ListedPath(d);
    SCOPED_TRACE(Path);
    auto Found = Listed.find(Path);
    ASSERT_NE(Found, Listed.end()) << "not listed";
    TFileRec& Rec = *Found->second;
    EXPECT_EQ(Rec.Location, d.Location);
    if (d.Kind != "file") continue;
    EXPECT_EQ(Rec.Size, d.Size);
    if (!d.Intact) continue;
    // As the host's get does it: the entry is analysed first, then recovered.
    Engine.AnalyzeEntry(Rec);
    TFileRec Entry = Rec;
    Host.Data.clear();
    EXPECT_TRUE(Engine.RecoverEntry(Entry, "D:\\out.bin", true));
    EXPECT_EQ(Engine.Outcome, TRecoveryOutcome::Written);
    EXPECT_EQ(Sha256(Host.Data), d.Sha) << Host.Data.size() << " bytes, damage " << int(Rec.Damage);
    ++Recovered;
  }
  // The one-cluster file, the long-named one, the split one and the erased folder's two.
  EXPECT_EQ(Recovered, 5u);
  Engine.ClearTree();
}

INSTANTIATE_TEST_SUITE_P(Images, FatGeometry,
                         testing::Values("fatgeo12", "fatgeo16", "fatgeo32", "fatgeo12x", "fatgeo16x", "fatgeo32x",
                                         "fatgeo16k", "fatgeo32k"));

namespace {

// A device of 4096-byte sectors as the NT reader finds it: it reads only whole sectors of its own
// size, so a read of 512 bytes at offset 0 fails.
class TWholeSectorVolume : public TMemoryVolume {
 public:
  uint32_t DeviceSector = 4096;
  bool ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) override {
    if (BytesPerSector % DeviceSector != 0) return false;
    return TMemoryVolume::ReadSectors(First, Count, BytesPerSector, Buffer);
  }
};

// A FAT12 volume of 4096-byte sectors by hand: one reserved sector, two tables of two sectors,
// one root sector, 3,000 clusters of one sector.
constexpr uint32_t HandSector = 4096, HandClusters = 3000;
std::vector<uint8_t> HandFat12() {
  std::vector<uint8_t> b(static_cast<size_t>(HandSector) * (1 + 2 * 2 + 1 + HandClusters));
  b[0] = 0xEB;
  Put16(b, 11, HandSector);
  b[13] = 1;
  Put16(b, 14, 1);
  b[16] = 2;
  Put16(b, 17, 128);
  Put16(b, 19, static_cast<uint32_t>(b.size() / HandSector));
  b[21] = 0xF8;
  Put16(b, 22, 2);
  b[510] = 0x55;
  b[511] = 0xAA;
  return b;
}

}  // namespace

TEST(FatGeometrySectors, AVolumeOfWholeSectorsOf4096BytesOpens) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  for (const char* Name : {"fatgeo12", "fatgeo16"}) {
    SCOPED_TRACE(Name);
    auto Volume = std::make_unique<TWholeSectorVolume>();
    Volume->Bytes = ReadFile(FixturesFolder() + Name + ".img");
    if (Volume->Bytes.empty()) FIXTURE_MISSING("no " << Name << ".img: run tests/fixtures/make-fat-geometry-images");
    TRecordingHost Host;
    THostScope Scope(&Host);
    TFAT Engine(17, std::move(Volume), TestContext());
    EXPECT_TRUE(Engine.Valid);
    EXPECT_EQ(Engine.BytesPerSector, 4096);
    EXPECT_TRUE(Engine.ScanPath("Q:\\DOCS\\", TScanMode::KeepTree));
    ASSERT_TRUE(Engine.WalkPath("Q:\\DOCS\\"));
    EXPECT_NE(Engine.Current->FirstChild, nullptr);
  }
  // A volume shorter than one sector of 4096 bytes is still read by its 512.
  std::vector<uint8_t> Small(2048);
  Put16(Small, 11, 512);
  Small[13] = 1;
  Put16(Small, 14, 1);
  Small[16] = 1;
  Put16(Small, 17, 16);
  Put16(Small, 19, 4);
  Put16(Small, 22, 1);
  TVolumeSlot Slot;
  TVolumeSlot::Next() = Small;
  TFAT Engine(17, TestVolume(17), TestContext());
  EXPECT_TRUE(Engine.Valid);
  EXPECT_EQ(Engine.BytesPerSector, 512);
}

// Entries 2,730 and 2,731 of FAT12 share bytes 4,095 and 4,096 of the table: the end of its first
// sector of 4096 bytes and the start of its second.
TEST(FatGeometrySectors, Fat12EntriesStraddlingTwoSectorsOf4096BytesReadWhole) {
  std::vector<uint8_t> Image = HandFat12();
  uint8_t* Table = Image.data() + HandSector;
  for (uint32_t c = 2; c < HandClusters + 2; ++c) PutFat12(Table, c, (c * 7 + 0x123) & 0xFFF);
  TVolumeSlot Slot;
  TVolumeSlot::Next() = Image;
  TFAT Engine(17, TestVolume(17), TestContext());
  ASSERT_TRUE(Engine.Valid);
  ASSERT_EQ(Engine.FatType, Fat12);
  ASSERT_EQ(Engine.ClusterCount, HandClusters);
  ASSERT_TRUE(Engine.OpenVolume());
  // In order, and back and forth across the boundary so that the cache is reread both ways.
  for (uint32_t c : {2u, 2729u, 2730u, 2731u, 2732u, 2731u, 2730u, 3000u, 3001u, 2730u})
    EXPECT_EQ(Engine.GetFatEntry(c), (c * 7 + 0x123) & 0xFFF) << c;
  Engine.CloseVolume();
}

// A reader that, like a file read at the end of a cut image, fills what it has before it fails.
class TPartialVolume : public TMemoryVolume {
 public:
  bool ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) override {
    const uint64_t Offset = First * BytesPerSector, Length = static_cast<uint64_t>(Count) * BytesPerSector;
    if (!Opened || Offset >= Bytes.size()) return false;
    const uint64_t Got = std::min<uint64_t>(Length, Bytes.size() - Offset);
    memcpy(Buffer, Bytes.data() + Offset, static_cast<size_t>(Got));
    return Got == Length;
  }
};

// A table read that fails keeps nothing of what it read: the volume is cut after the table's
// second sector, so the two sectors that entry 2,731 needs read only in part, and the entries of
// the first sector read right afterwards.
TEST(FatGeometrySectors, ATableReadThatFailsLeavesNoSectorInTheCache) {
  std::vector<uint8_t> Image = HandFat12();
  uint8_t* Table = Image.data() + HandSector;
  for (uint32_t c = 2; c < HandClusters + 2; ++c) PutFat12(Table, c, (c * 7 + 0x123) & 0xFFF);
  // The table's second sector (the volume's sector 2) is all 0xEE: a cache holding it cannot pass
  // for the first.
  std::fill(Image.begin() + 2 * HandSector, Image.begin() + 3 * HandSector, 0xEE);
  auto Volume = std::make_unique<TPartialVolume>();
  Volume->Bytes = Image;
  TFAT Engine(17, std::move(Volume), TestContext());
  ASSERT_TRUE(Engine.Valid);
  // Cut: the reserved sector and the table's first two sectors remain.
  static_cast<TPartialVolume*>(Engine.Volume.get())->Bytes.resize(3 * HandSector);
  ASSERT_TRUE(Engine.OpenVolume());
  EXPECT_EQ(Engine.GetFatEntry(100), (100u * 7 + 0x123) & 0xFFF);
  EXPECT_EQ(Engine.GetFatEntry(2731), 0u);  // sectors 2 and 3: 3 is gone
  EXPECT_EQ(Engine.GetFatEntry(2731), 0u);
  EXPECT_EQ(Engine.GetFatEntry(100), (100u * 7 + 0x123) & 0xFFF);
  Engine.CloseVolume();
}

// A boot sector with neither geometry field legal is refused with its message; so is one whose
// sectors per cluster is 0, as before. The fields are set on the 4096-byte FAT16 image.
TEST(FatGeometrySectors, ABootSectorWithNeitherFieldLegalIsRefused) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  const std::vector<uint8_t> Image = ReadFile(FixturesFolder() + "fatgeo16.img");
  if (Image.empty()) FIXTURE_MISSING("no fatgeo16.img: run tests/fixtures/make-fat-geometry-images");
  struct Case {
    uint32_t BytesPerSector, SectorsPerCluster;
    int Message;
  } Cases[] = {
      {3000, 255, TXT_FAT_BPB},
      {4095, 255, TXT_FAT_BPB},
      {8192, 192, TXT_FAT_BPB},
      {4096, 0, TXT_FAT_STRUCTURE},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::to_string(c.BytesPerSector) + " bytes, " + std::to_string(c.SectorsPerCluster) + " per cluster");
    std::vector<uint8_t> Bytes = Image;
    Put16(Bytes, 11, c.BytesPerSector);
    Bytes[13] = static_cast<uint8_t>(c.SectorsPerCluster);
    TRecordingHost Host;
    THostScope Scope(&Host);
    TVolumeSlot Slot;
    TVolumeSlot::Next() = Bytes;
    TFAT Engine(17, TestVolume(17), TestContext());
    EXPECT_FALSE(Engine.Valid);
    EXPECT_EQ(Host.Messages, std::vector<std::string>{std::to_string(TXT_WARNING) + ":" + std::to_string(c.Message)});
  }
}

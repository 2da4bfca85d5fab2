// The FAT engine's boot sector, allocation table and chains, on volumes held in memory.
#include <gtest/gtest.h>

#include "engine/page_text.h"
#include "fat/fat.h"
#include "memory_volume.h"
#include "engine_context.h"

namespace {


struct TBoot {
  uint32_t Bps = 512, Spc = 1, Reserved = 1, Fats = 2, RootEntries = 224, Total16 = 0, Fat16 = 9, Total32 = 0,
           Fat32 = 0, RootCluster = 2;
};

// A volume of Sectors sectors whose sector 0 carries the given parameters.
std::vector<uint8_t> Volume(const TBoot& b, size_t Sectors) {
  std::vector<uint8_t> v(Sectors * 512, 0);
  Put16(v, FatBoot::BytesPerSector, b.Bps);
  v[FatBoot::SectorsPerCluster] = static_cast<uint8_t>(b.Spc);
  Put16(v, FatBoot::ReservedSectors, b.Reserved);
  v[FatBoot::NumberOfFats] = static_cast<uint8_t>(b.Fats);
  Put16(v, FatBoot::RootEntries, b.RootEntries);
  Put16(v, FatBoot::TotalSectors16, b.Total16);
  Put16(v, FatBoot::FatSize16, b.Fat16);
  Put32(v, FatBoot::TotalSectors32, b.Total32);
  Put32(v, FatBoot::FatSize32, b.Fat32);
  Put32(v, FatBoot::RootCluster, b.RootCluster);
  return v;
}

class FatTest : public testing::Test {
 protected:
  TVolumeSlot Slot;
  TRecordingHost Host;
  void SetUp() override { SetTestHost(&Host); }
  void TearDown() override { SetTestHost(nullptr); }
  std::unique_ptr<TFAT> Engine(const std::vector<uint8_t>& Bytes) {
    TVolumeSlot::Next() = Bytes;
    return std::make_unique<TFAT>(3, TestVolume(3), TestContext());
  }
  TMemoryVolume& Memory(TFAT& e) { return static_cast<TMemoryVolume&>(*e.Volume); }
};

}  // namespace

TEST_F(FatTest, TheTypeFollowsTheClusterCountAlone) {
  // Overhead: 1 reserved + 2 FATs of 9 sectors + 14 root sectors = 33 sectors.
  struct Case {
    uint32_t Clusters;
    uint8_t Type;
  } Cases[] = {{4084, Fat12}, {4085, Fat16}, {65524, Fat16}, {65525, Fat32}};
  for (const Case& c : Cases) {
    TBoot b;
    const uint32_t Total = 33 + c.Clusters;
    if (Total < 65536) b.Total16 = Total; else b.Total32 = Total;
    auto e = Engine(Volume(b, 1));
    ASSERT_TRUE(e->Valid) << c.Clusters;
    EXPECT_EQ(e->ClusterCount, c.Clusters);
    EXPECT_EQ(e->FatType, c.Type) << c.Clusters;
    EXPECT_EQ(e->FirstDataSector, 33u);
    EXPECT_EQ(e->FileSystemName, "FAT");
  }
  EXPECT_TRUE(Host.Messages.empty());
}

TEST_F(FatTest, ABadParameterBlockIsReported) {
  struct Case {
    uint32_t Bps, Spc;
    bool Valid;
    const char* Message;
  } Cases[] = {
      {0, 1, false, "401:500"}, {512, 0, false, "401:500"}, {500, 3, false, "401:501"}, {512, 3, true, nullptr},
      {500, 4, true, nullptr},
  };
  for (const Case& c : Cases) {
    Host.Messages.clear();
    TBoot b;
    b.Bps = c.Bps;
    b.Spc = c.Spc;
    b.Total16 = 2880;
    auto e = Engine(Volume(b, 1));
    EXPECT_EQ(e->Valid, c.Valid) << c.Bps << "/" << c.Spc;
    if (c.Message != nullptr)
      EXPECT_EQ(Host.Messages, std::vector<std::string>{c.Message}) << c.Bps << "/" << c.Spc;
    else
      EXPECT_TRUE(Host.Messages.empty());
  }
}

TEST_F(FatTest, AnUnreadableBootSectorIsSilent) {
  auto e = Engine({});
  EXPECT_FALSE(e->Valid);
  EXPECT_TRUE(Host.Messages.empty());
}

TEST_F(FatTest, TwelveBitEntriesShareBytesAndStraddleSectors) {
  TBoot b;
  b.Total16 = 2880;
  auto Bytes = Volume(b, 40);
  uint8_t* Fat = Bytes.data() + 512;
  // Clusters 2 and 3 share the byte at offset 4: entry 2 = 0x345, entry 3 = 0xABC.
  Fat[3] = 0x45;
  Fat[4] = 0xC3;
  Fat[5] = 0xAB;
  // Cluster 341 starts at byte 511 and ends in the next sector: entry 341 = 0x123 (odd).
  Fat[511] = 0x30;
  Fat[512] = 0x12;
  auto e = Engine(Bytes);
  ASSERT_TRUE(e->OpenVolume());
  EXPECT_EQ(e->GetFatEntry(2), 0x345u);
  EXPECT_EQ(e->GetFatEntry(3), 0xABCu);
  EXPECT_EQ(e->GetFatEntry(341), 0x123u);
  e->CloseVolume();
}

TEST_F(FatTest, EveryOpenForgetsTheCachedTableSector) {
  TBoot b;
  b.Total16 = 2880;
  auto e = Engine(Volume(b, 40));
  ASSERT_TRUE(e->OpenVolume());
  e->GetFatEntry(2);
  const int Reads = Memory(*e).Reads;
  e->GetFatEntry(3);
  EXPECT_EQ(Memory(*e).Reads, Reads) << "same table sector: cached";
  e->OpenVolume();
  e->GetFatEntry(3);
  EXPECT_EQ(Memory(*e).Reads, Reads + 1);
  e->CloseVolume();
}

TEST_F(FatTest, ThirtyTwoBitEntriesAreTakenWhole) {
  TBoot b;
  b.Fat16 = 0;
  b.RootEntries = 0;
  b.Reserved = 32;
  b.Fat32 = 600;
  b.Total32 = 32 + 2 * 600 + 70000;
  auto Bytes = Volume(b, 40);
  Put32(Bytes, 32 * 512 + 4 * 5, 0x0FFFFFF7);  // the bad-cluster mark counts as a next cluster
  Put32(Bytes, 32 * 512 + 4 * 6, 0x0FFFFFFF);
  Put32(Bytes, 32 * 512 + 4 * 7, 0x10000008);  // upper bits set: at or above the end mark
  auto e = Engine(Bytes);
  ASSERT_EQ(e->FatType, Fat32);
  ASSERT_TRUE(e->OpenVolume());
  EXPECT_LT(e->GetFatEntry(5), e->EndOfChain);
  EXPECT_GE(e->GetFatEntry(6), e->EndOfChain);
  EXPECT_GE(e->GetFatEntry(7), e->EndOfChain);
  e->CloseVolume();
}

TEST_F(FatTest, ChainsStopAtTheEndAtACycleAndOutsideTheVolume) {
  TBoot b;
  b.Total16 = 2880;
  auto Bytes = Volume(b, 2880);
  uint8_t* Fat = Bytes.data() + 512;
  auto SetEntry = [&](uint32_t Cluster, uint32_t Value) { PutFat12(Fat, Cluster, Value); };
  for (uint32_t c = 2; c < 40; ++c) Bytes[(33 + c - 2) * 512] = static_cast<uint8_t>(c);  // mark each cluster
  SetEntry(10, 11);
  SetEntry(11, 12);
  SetEntry(12, 0xFFF);  // 10 -> 11 -> 12 -> end
  SetEntry(20, 21);
  SetEntry(21, 22);
  SetEntry(22, 20);  // 20 -> 21 -> 22 -> 20 ...
  SetEntry(30, 0xF00);  // beyond the volume's clusters
  SetEntry(31, 1);      // 1 is no cluster
  auto e = Engine(Bytes);
  ASSERT_TRUE(e->OpenVolume());
  struct Case {
    uint32_t Start;
    std::vector<uint8_t> Marks;
  } Cases[] = {{10, {10, 11, 12}}, {20, {20, 21, 22}}, {30, {30}}, {31, {31}}};
  for (const Case& c : Cases) {
    std::vector<uint8_t> Data;
    ASSERT_TRUE(e->ReadChain(c.Start, false, Data)) << c.Start;
    ASSERT_EQ(Data.size(), c.Marks.size() * 512) << c.Start;
    for (size_t i = 0; i < c.Marks.size(); ++i) EXPECT_EQ(Data[i * 512], c.Marks[i]) << c.Start;
  }
  std::vector<uint8_t> Data;
  ASSERT_TRUE(e->ReadChain(10, true, Data));
  EXPECT_EQ(Data.size(), 512u);
  EXPECT_FALSE(e->ReadChain(5000, false, Data)) << "a start outside the volume";
  EXPECT_TRUE(Data.empty());
  e->CloseVolume();
}

TEST_F(FatTest, AnEndlessChainStopsAtTheLargestFolder) {
  // A damaged table that links cluster after cluster without repeating itself.
  TBoot b;
  b.Fat16 = 0;
  b.RootEntries = 0;
  b.Reserved = 32;
  b.Fat32 = 1200;
  b.Total32 = 32 + 2 * 1200 + 150000;
  auto Bytes = Volume(b, 32 + 2 * 1200 + 150000);
  for (uint32_t c = 2; c < 150000; ++c) Put32(Bytes, 32 * 512 + 4 * c, c + 1);
  auto e = Engine(Bytes);
  ASSERT_TRUE(e->OpenVolume());
  std::vector<uint8_t> Data;
  ASSERT_TRUE(e->ReadChain(2, false, Data));
  EXPECT_EQ(Data.size(), TFAT::MaxChainBytes);
  e->CloseVolume();
}

TEST(FatText, GroupedDigitsAndTimes) {
  EXPECT_EQ(FormatGrouped(1234567), "1 234 567");
  EXPECT_EQ(FormatGrouped(999), "999");
  EXPECT_EQ(FormatGrouped(1000), "1 000");
  EXPECT_EQ(FormatGrouped(0), "0");
  EXPECT_EQ(TimeText((9 << 11) | (5 << 5) | 3), "09:05:06");
}

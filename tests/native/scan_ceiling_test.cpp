// What a scan may allocate is bounded by the volume's real size (engine/scan_ceiling.h), however
// much a damaged boot sector, record or directory entry claims.
#include <gtest/gtest.h>

#include "engine/scan_ceiling.h"
#include "fat/fat.h"
#include "heap_meter.h"
#include "memory_volume.h"
#include "ntfs/ntfs.h"
#include "fixture_required.h"
#include "engine_context.h"

TEST(ScanCeiling, ReadableSectorsFindsTheDevicesEnd) {
  TMemoryVolume Volume;
  Volume.Bytes.assign(1000 * 512, 0);
  Volume.Open();
  EXPECT_EQ(ReadableSectors(Volume, 1000, 512), 1000u);
  EXPECT_EQ(ReadableSectors(Volume, 600, 512), 600u);
  EXPECT_EQ(ReadableSectors(Volume, 1001, 512), 1000u);
  EXPECT_EQ(ReadableSectors(Volume, uint64_t{1} << 40, 512), 1000u);
  EXPECT_EQ(ReadableSectors(Volume, uint64_t{1} << 40, 4096), 125u);
  EXPECT_EQ(ReadableSectors(Volume, 0, 512), 0u);
}

// A FAT16 volume of 64 KiB clusters: an erased entry of 3,000,000,000 bytes (a size beyond
// 2 GiB) half in use has a cluster map of one bit per cluster of that size, not of 2^32 bits.
TEST(ScanCeiling, FatClusterMapOfAFileBeyond2GiB) {
  TVolumeSlot Slot;
  std::vector<uint8_t>& Bytes = TVolumeSlot::Next();
  Bytes.assign(200 * 512, 0);
  Put16(Bytes, 11, 512);
  Bytes[13] = 128;
  Put16(Bytes, 14, 1);
  Bytes[16] = 2;
  Put16(Bytes, 17, 512);
  Put16(Bytes, 19, 0);
  Put32(Bytes, 32, 73 + 60000 * 128);  // claims 60,000 clusters, 3.9 GB
  Put16(Bytes, 22, 20);
  Put16(Bytes, 512 + 2 * 10, 0xFFFF);  // cluster 10 in use, 11 free
  TFAT Engine(3, TestVolume(3), TestContext());
  ASSERT_TRUE(Engine.Valid);
  ASSERT_EQ(Engine.FatBits, 16);
  Engine.Options.Smart = false;
  TFileRec Entry;
  Entry.Erased = 1;
  Entry.Location = 10;
  Entry.Size = 3000000000u;
  Entry.Damage = 50;
  THeapMeter Meter;
  ASSERT_TRUE(Engine.OpenVolume());
  ASSERT_TRUE(Engine.BeginRead(Entry));
  TMapKind Kind = TMapKind::None;
  uint32_t Count = 0;
  const std::unique_ptr<TBitsMap> Map = Engine.GetClusterMap(Entry, Kind, Count);
  EXPECT_EQ(Kind, TMapKind::PerCluster);
  EXPECT_EQ(Count, 45777u);
  ASSERT_NE(Map, nullptr);
  EXPECT_TRUE(Map->GetBit(0));
  EXPECT_FALSE(Map->GetBit(1));
  EXPECT_LT(Meter.PeakBytes(), uint64_t{1} << 20);
}

// The NTFS fixture with a boot sector claiming 2^40 sectors and a bitmap claiming 2^50 bytes:
// the volume keeps the clusters the image really holds and the bitmap one bit for each of them.
TEST(ScanCeiling, NtfsClaimingTerabytesKeepsItsRealSize) {
  std::vector<uint8_t> Image = ReadFile(FixturesFolder() + "ntfs.img");
  if (FixturesFolder().empty() || Image.empty()) FIXTURE_MISSING("QUENRITH_FIXTURES holds no ntfs.img");
  const uint64_t RealClusters = Image.size() / 4096;
  for (int i = 0; i < 8; ++i) Image[0x28 + i] = i == 5 ? 1 : 0;  // 2^40 sectors
  // Record 6's $DATA sizes (allocated, data, initialised); the fixture's MFT starts at cluster 4.
  const size_t Record = 4 * 4096 + 6 * 1024;
  size_t At = Record + TByteReader(Image.data() + Record, 1024).U16(0x14);
  while (TByteReader(Image.data() + At, 8).U32(0) != 0x80) At += TByteReader(Image.data() + At, 8).U32(4);
  ASSERT_LT(At + 0x40 - Record, 510u) << "the sizes lie clear of the update sequence";
  for (size_t Field = 0x28; Field < 0x40; Field += 8)
    for (int i = 0; i < 8; ++i) Image[At + Field + i] = i == 6 ? 4 : 0;  // 2^50
  TVolumeSlot Slot;
  TVolumeSlot::Next() = Image;
  THeapMeter Meter;
  {
    TNTFS Engine(19, TestVolume(19), TestContext());
    ASSERT_TRUE(Engine.Valid);
    EXPECT_EQ(Engine.VolumeClusters, RealClusters);
    ASSERT_TRUE(Engine.ScanPath("S:\\", TScanMode::Rescan));
    ASSERT_NE(Engine.VolumeBitmap, nullptr);
    EXPECT_EQ(Engine.VolumeBitmap->BitCount, RealClusters);
    EXPECT_GT(Engine.FilesFound, 0);
  }
  EXPECT_LE(Meter.PeakBytes(), ScanCeiling(Image.size() * 2)) << "the image itself is held twice";
}

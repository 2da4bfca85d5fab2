// The partition table reader on the disks of tests/fixtures/make-partitioned-images (sfdisk's
// MBR with a logical partition, sgdisk's GPT), on copies of them with damaged tables, and on the
// plain volume images, which have no table. Also the offset volume over a partition.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "disk/image_volume.h"
#include "disk/partition_table.h"
#include "fixture_required.h"

namespace {

std::string FixturePath(const std::string& Name) {
  const char* Dir = std::getenv("QUENRITH_FIXTURES");
  return std::string(Dir != nullptr ? Dir : "build/fixtures") + "/" + Name;
}

// An image file read with some of its bytes changed (the file itself stays as it is).
class TPatchedDisk {
 public:
  explicit TPatchedDisk(const std::string& APath) : Path(APath) {
    Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd >= 0) Size = static_cast<uint64_t>(lseek(Fd, 0, SEEK_END));
  }
  ~TPatchedDisk() {
    if (Fd >= 0) close(Fd);
  }
  bool Opened() const { return Fd >= 0; }
  bool Read(uint64_t Offset, size_t Bytes, void* Buffer) const {
    if (Offset > Size || Bytes > Size - Offset) return false;
    if (pread(Fd, Buffer, Bytes, static_cast<off_t>(Offset)) != static_cast<ssize_t>(Bytes)) return false;
    for (auto i = Patches.lower_bound(Offset); i != Patches.end() && i->first < Offset + Bytes; ++i)
      static_cast<uint8_t*>(Buffer)[i->first - Offset] = i->second;
    return true;
  }
  uint8_t Byte(uint64_t Offset) const {
    uint8_t b = 0;
    Read(Offset, 1, &b);
    return b;
  }
  uint32_t U32(uint64_t Offset) const {
    uint8_t b[4] = {};
    Read(Offset, 4, b);
    return TByteReader(b, 4).U32(0);
  }
  void Put8(uint64_t Offset, uint8_t Value) { Patches[Offset] = Value; }
  void Put32(uint64_t Offset, uint32_t Value) {
    for (int i = 0; i < 4; ++i) Patches[Offset + i] = static_cast<uint8_t>(Value >> (8 * i));
  }
  void Flip(uint64_t Offset) { Patches[Offset] = static_cast<uint8_t>(Byte(Offset) ^ 0x5A); }
  TPartitionTable Table(uint64_t DiskBytes = UINT64_MAX) const {
    return ReadPartitionTable([this](uint64_t o, size_t n, void* b) { return Read(o, n, b); },
                              DiskBytes != UINT64_MAX ? DiskBytes : Size);
  }
  std::string FileSystemAt(uint64_t Start) const {
    uint8_t Boot[512] = {};
    Read(Start, sizeof(Boot), Boot);
    return FileSystemOfBootSector(TByteReader(Boot, sizeof(Boot)));
  }

  std::string Path;
  int Fd = -1;
  uint64_t Size = 0;
  std::map<uint64_t, uint8_t> Patches;
};

struct TExpected {
  uint64_t Start, Length;
  const char* Type;
  const char* FileSystem;
};

void ExpectPartitions(const TPatchedDisk& Disk, const TPartitionTable& Table, const std::vector<TExpected>& Expected) {
  ASSERT_EQ(Table.Partitions.size(), Expected.size());
  for (size_t i = 0; i < Expected.size(); ++i) {
    const TPartition& p = Table.Partitions[i];
    EXPECT_EQ(p.Number, i + 1);
    EXPECT_EQ(p.Start, Expected[i].Start) << "partition " << i + 1;
    EXPECT_EQ(p.Length, Expected[i].Length) << "partition " << i + 1;
    EXPECT_EQ(p.Type, Expected[i].Type) << "partition " << i + 1;
    EXPECT_EQ(Disk.FileSystemAt(p.Start), Expected[i].FileSystem) << "partition " << i + 1;
  }
}

const char BasicData[] = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";
const std::vector<TExpected> MbrPartitions = {{1048576, 41943040, "0x0C", "FAT32"}, {44040192, 16777216, "0x07", "NTFS"}};
const std::vector<TExpected> GptPartitions = {{1048576, 41943040, BasicData, "FAT32"}, {42991616, 16777216, BasicData, "NTFS"}};

#define OPEN_DISK(Disk, Name)                                                          \
  TPatchedDisk Disk(FixturePath(Name));                                                \
  if (!Disk.Opened()) {                                                                \
    FIXTURE_MISSING(Name " is missing (tests/fixtures/make-partitioned-images)");      \
    return;                                                                            \
  }

TEST(PartitionTable, Crc32OfTheCheckString) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("", 0), 0u);
  // Continued in two pieces, the same as in one.
  EXPECT_EQ(Crc32("6789", 4, Crc32("12345", 5)), 0xCBF43926u);
}

TEST(PartitionTable, SfdiskMbrWithALogicalPartition) {
  OPEN_DISK(Disk, "mbr-disk.img");
  const TPartitionTable Table = Disk.Table();
  EXPECT_EQ(Table.Scheme, TPartitionScheme::Mbr);
  ExpectPartitions(Disk, Table, MbrPartitions);
  EXPECT_TRUE(Table.Messages.empty()) << Table.Messages.front();
}

TEST(PartitionTable, SgdiskGpt) {
  OPEN_DISK(Disk, "gpt-disk.img");
  const TPartitionTable Table = Disk.Table();
  EXPECT_EQ(Table.Scheme, TPartitionScheme::Gpt);
  ExpectPartitions(Disk, Table, GptPartitions);
  EXPECT_TRUE(Table.Messages.empty()) << Table.Messages.front();
}

TEST(PartitionTable, VolumeImagesHaveNoTable) {
  for (const char* Name : {"fat12.img", "fat16.img", "fat32.img", "ntfs.img"}) {
    TPatchedDisk Disk(FixturePath(Name));
    if (!Disk.Opened()) {
      FIXTURE_MISSING(std::string(Name) + " is missing (tests/fixtures/make-images)");
      continue;
    }
    const TPartitionTable Table = Disk.Table();
    EXPECT_EQ(Table.Scheme, TPartitionScheme::None) << Name;
    EXPECT_TRUE(Table.Partitions.empty()) << Name;
  }
  TPatchedDisk Fat12(FixturePath("fat12.img")), Ntfs(FixturePath("ntfs.img"));
  if (Fat12.Opened()) {
    EXPECT_EQ(Fat12.FileSystemAt(0), "FAT12");
  }
  if (Ntfs.Opened()) {
    EXPECT_EQ(Ntfs.FileSystemAt(0), "NTFS");
  }
}

// Damage done to the fixture disks: each changes some bytes, then the table is read.
struct TDamage {
  const char* Name;
  const char* Disk;
  void (*Apply)(TPatchedDisk&);
  std::vector<std::string> Messages;
  size_t Partitions;  // still listed
};

constexpr uint64_t MbrEntry(int i) { return 446 + 16 * static_cast<uint64_t>(i); }
// The first extended boot record's sector: the start of the MBR's second entry.
uint64_t ExtendedBase(const TPatchedDisk& d) { return d.U32(MbrEntry(1) + 8); }
uint64_t LastSectorByte(const TPatchedDisk& d) { return d.Size - 512; }

const TDamage Damages[] = {
    {"overlap", "mbr-disk.img",
     [](TPatchedDisk& d) { d.Put32(MbrEntry(0) + 12, 81920 + 8192); },  // FAT32 reaches into the logical one
     {"partitions 1 and 2 overlap"},
     2},
    {"beyond the image", "mbr-disk.img", [](TPatchedDisk& d) { d.Put32(MbrEntry(0) + 8, 200000); },
     {"partition 1 reaches beyond the image's end (byte 62914560)"},
     2},
    {"extended chain loops", "mbr-disk.img",
     [](TPatchedDisk& d) {
       // The first record links to sector 1 of the extended partition, which links to itself.
       const uint64_t Ebr = ExtendedBase(d) * 512;
       d.Put8(Ebr + MbrEntry(1) + 4, 0x05);
       d.Put32(Ebr + MbrEntry(1) + 8, 1);
       d.Put32(Ebr + MbrEntry(1) + 12, 1);
       const uint64_t Next = Ebr + 512;
       for (int i = 0; i < 512; ++i) d.Put8(Next + i, 0);
       d.Put8(Next + 510, 0x55);
       d.Put8(Next + 511, 0xAA);
       d.Put8(Next + MbrEntry(1) + 4, 0x05);
       d.Put32(Next + MbrEntry(1) + 8, 1);
       d.Put32(Next + MbrEntry(1) + 12, 1);
     },
     {"the extended partition's chain loops back to sector 83969; the rest of it is not read"},
     2},
    {"extended chain leaves its partition", "mbr-disk.img",
     [](TPatchedDisk& d) {
       const uint64_t Ebr = ExtendedBase(d) * 512;
       d.Put8(Ebr + MbrEntry(1) + 4, 0x05);
       d.Put32(Ebr + MbrEntry(1) + 8, 0x7FFFFFFF);
       d.Put32(Ebr + MbrEntry(1) + 12, 1);
     },
     {"the extended partition's chain leads outside it (sector 2147567615); the rest of it is not read"},
     2},
    {"extended record without its signature", "mbr-disk.img",
     [](TPatchedDisk& d) { d.Put8(ExtendedBase(d) * 512 + 510, 0); },
     {"the extended boot record at sector 83968 has no boot signature; the chain ends there"},
     1},
    {"primary GPT header CRC broken", "gpt-disk.img", [](TPatchedDisk& d) { d.Flip(512 + 56); },
     {"the primary GPT header's CRC does not match", "the backup GPT header at sector 122879 is used"},
     2},
    {"primary GPT header gone", "gpt-disk.img", [](TPatchedDisk& d) { d.Flip(512); },
     {"the primary GPT header is missing or damaged", "the backup GPT header at sector 122879 is used"},
     2},
    {"primary GPT entry array broken", "gpt-disk.img", [](TPatchedDisk& d) { d.Flip(1024 + 60); },
     {"the primary GPT entry array's CRC does not match", "the backup GPT header at sector 122879 is used"},
     2},
    {"both GPT headers broken", "gpt-disk.img",
     [](TPatchedDisk& d) {
       d.Flip(512 + 56);
       d.Flip(LastSectorByte(d) + 56);
     },
     {"the primary GPT header's CRC does not match", "the backup GPT header's CRC does not match",
      "the entries of the primary GPT header are listed unchecked"},
     2},
    {"both GPT headers gone", "gpt-disk.img",
     [](TPatchedDisk& d) {
       d.Flip(512);
       d.Flip(LastSectorByte(d));
     },
     {"the primary GPT header is missing or damaged", "the backup GPT header is missing or damaged"},
     0},
};

TEST(PartitionTable, DamagedTablesGiveMessagesAndKeepTheRest) {
  for (const TDamage& c : Damages) {
    SCOPED_TRACE(c.Name);
    OPEN_DISK(Disk, "mbr-disk.img");
    TPatchedDisk Damaged(FixturePath(c.Disk));
    c.Apply(Damaged);
    const TPartitionTable Table = Damaged.Table();
    EXPECT_EQ(Table.Messages, c.Messages);
    ASSERT_EQ(Table.Partitions.size(), c.Partitions);
    // What is still listed is what the undamaged table lists, apart from the entry changed.
    const std::vector<TExpected>& Whole = std::string(c.Disk) == "gpt-disk.img" ? GptPartitions : MbrPartitions;
    for (size_t i = 0; i < Table.Partitions.size(); ++i)
      if (std::string(c.Name) != "overlap" && std::string(c.Name) != "beyond the image") {
        EXPECT_EQ(Table.Partitions[i].Start, Whole[i].Start);
        EXPECT_EQ(Table.Partitions[i].Length, Whole[i].Length);
      }
  }
}

// A disk cut short in its first sectors, or read by a reader that fails, is read without a
// crash; a partition listed that does not fit what is left is named in a message.
TEST(PartitionTable, TruncatedAndUnreadableDisks) {
  OPEN_DISK(Disk, "gpt-disk.img");
  for (uint64_t Bytes : {0ull, 511ull, 512ull, 1024ull, 1536ull, 4096ull, 17408ull}) {
    SCOPED_TRACE(Bytes);
    const TPartitionTable Table = Disk.Table(Bytes);
    // The backup header is gone with the rest: the primary one is used when its array is whole.
    EXPECT_EQ(Table.Partitions.size(), Bytes >= 17408 ? 2u : 0u);
    for (const TPartition& p : Table.Partitions) {
      const std::string Beyond = "partition " + std::to_string(p.Number) + " reaches beyond the image's end (byte " +
                                 std::to_string(Bytes) + ")";
      EXPECT_NE(std::find(Table.Messages.begin(), Table.Messages.end(), Beyond), Table.Messages.end()) << Beyond;
    }
  }
  const TPartitionTable None =
      ReadPartitionTable([](uint64_t, size_t, void*) { return false; }, Disk.Size);
  EXPECT_EQ(None.Scheme, TPartitionScheme::None);
}

// The offset volume reads a partition's sectors from its own sector 0 and nothing past its end.
TEST(PartitionTable, OffsetVolumeReadsInsideThePartition) {
  OPEN_DISK(Disk, "mbr-disk.img");
  const TPartition Ntfs = Disk.Table().Partitions.at(1);
  TImageVolume Volume(Disk.Path, Ntfs.Start, Ntfs.Length);
  ASSERT_TRUE(Volume.Open());
  uint8_t Boot[512] = {}, Direct[512] = {};
  ASSERT_TRUE(Volume.ReadSectors(0, 1, 512, Boot));
  ASSERT_TRUE(Disk.Read(Ntfs.Start, 512, Direct));
  EXPECT_EQ(memcmp(Boot, Direct, 512), 0);
  EXPECT_EQ(FileSystemOfBootSector(TByteReader(Boot, 512)), "NTFS");
  const uint64_t Last = Ntfs.Length / 512 - 1;
  EXPECT_TRUE(Volume.ReadSectors(Last, 1, 512, Boot));
  EXPECT_FALSE(Volume.ReadSectors(Last + 1, 1, 512, Boot));
  EXPECT_FALSE(Volume.ReadSectors(Last, 2, 512, Boot));
}

}  // namespace

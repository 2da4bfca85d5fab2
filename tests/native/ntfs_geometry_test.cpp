// NTFS volumes of other geometries, made by mkntfs and filled through ntfs-3g
// (tests/fixtures/make-ntfs-geometry-images): 2 MiB clusters (the sectors-per-cluster byte
// stored as a shift) and 4096-byte sectors (the update sequence still in 512-byte blocks).
// Every erased item is listed as the maker erased it and as The Sleuth Kit lists it where it
// can, and every erased file comes back byte for byte. The Windows-made sample disk of 2 MiB
// clusters opens through its partition table and lists its folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disk/image_volume.h"
#include "disk/partition_table.h"
#include "engine/tree_walk.h"
#include "ntfs/ntfs.h"
#include "ntfs/ntfs_layout.h"
#include "settings/text_ids.h"
#include "engine_context.h"
#include "fixture_description.h"
#include "fixture_required.h"
#include "memory_volume.h"
#include "sha256.h"

namespace {

// The image the engines of a test read, from Base for Length bytes.
struct TImageSlot {
  static TImageSlot& Current() {
    static TImageSlot Slot;
    return Slot;
  }
  std::string Path;
  uint64_t Base = 0, Length = UINT64_MAX;
  static std::unique_ptr<TVolume> Make(uint8_t, bool) {
    const TImageSlot& s = Current();
    return std::make_unique<TImageVolume>(s.Path, s.Base, s.Length);
  }
};

// A drive of 4096-byte sectors as Windows reads it raw: a read that is not whole 4096-byte
// sectors at a 4096-byte boundary fails, and is counted.
class TFourKibDrive : public TVolume {
 public:
  explicit TFourKibDrive(const std::string& Path) : Image(Path) {}
  bool Open() override { return Image.Open(); }
  void Close() override { Image.Close(); }
  bool IsOpen() const override { return Image.IsOpen(); }
  bool ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) override {
    ++Reads;
    if (BytesPerSector % 4096 != 0) {
      ++Misaligned;
      return false;
    }
    return Image.ReadSectors(First, Count, BytesPerSector, Buffer);
  }
  TImageVolume Image;
  static inline int Reads = 0, Misaligned = 0;
};

bool Exists(const std::string& Path) { return std::ifstream(Path).good(); }

// Every item below the root by its path ("\A\B"), rescan entries left out.
std::map<std::string, TFileRec*> ListTree(TFileSystem& Engine) {
  std::map<std::string, TFileRec*> Listed;
  std::map<const TFileRec*, std::string> PathOf;
  const TTreeWalk Walked = WalkTree(Engine, "K:\\", [&](const std::string&, TFileRec& e) {
    if (e.Kind == TEntryKind::Rescan) return true;
    const auto Up = PathOf.find(e.Parent);
    const std::string Path = (Up == PathOf.end() ? std::string() : Up->second) + "\\" + std::string(e.UnicodeName());
    EXPECT_TRUE(Listed.emplace(Path, &e).second) << "two items of one name: " << Path;
    PathOf[&e] = Path;
    return Listed.size() < 1000;
  });
  EXPECT_TRUE(Walked.Found);
  return Listed;
}

// The erased items of fls -r -d -p, as "\A\B"; the unnamed records mkntfs keeps in reserve
// ($OrphanFiles) are no erased files.
std::set<std::string> FlsErased(const std::string& File) {
  std::set<std::string> Paths;
  std::ifstream In(File);
  for (std::string Line; std::getline(In, Line);) {
    const size_t Tab = Line.find('\t');
    if (Tab == std::string::npos || Line.find(" * ") == std::string::npos) continue;
    std::string Path = Line.substr(Tab + 1);
    if (Path.rfind("$OrphanFiles/", 0) == 0) continue;
    for (char& c : Path)
      if (c == '/') c = '\\';
    Paths.insert("\\" + Path);
  }
  return Paths;
}

// The MFT record of each erased item: the fifth field of the maker's NAME.erased lines.
std::map<std::string, uint32_t> RecordsOf(const std::string& File) {
  std::map<std::string, uint32_t> Records;
  std::ifstream In(File);
  for (std::string Line; std::getline(In, Line);) {
    if (Line.empty() || Line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream s(Line);
    for (std::string Field; std::getline(s, Field, '\t');) f.push_back(Field);
    if (f.size() == 5) Records[f[1]] = static_cast<uint32_t>(std::stoul(f[4]));
  }
  return Records;
}

struct TGeometryImage {
  const char* Name;
  uint32_t Sector, Cluster;
  bool Fls;  // The Sleuth Kit reads it
};

class NtfsGeometryImage : public testing::TestWithParam<TGeometryImage> {};

}  // namespace

TEST_P(NtfsGeometryImage, ListsEveryErasedItemAndRecoversItsBytes) {
  const TGeometryImage& c = GetParam();
  const std::string Base = FixturesFolder() + c.Name;
  if (FixturesFolder().empty() || !Exists(Base + ".img") || !Exists(Base + ".erased"))
    FIXTURE_MISSING("QUENRITH_FIXTURES holds no " << c.Name << " (tests/fixtures/make-ntfs-geometry-images)");
  std::map<std::string, std::string> Keys;
  const std::vector<TDescribed> Erased = ReadDescription(Base + ".erased", &Keys);
  const std::vector<TDescribed> Present = ReadDescription(Base + ".present");
  ASSERT_EQ(Keys["sector"], std::to_string(c.Sector));
  ASSERT_EQ(Keys["cluster"], std::to_string(c.Cluster));
  const std::map<std::string, uint32_t> Records = RecordsOf(Base + ".erased");
  ASSERT_FALSE(Erased.empty());
  ASSERT_EQ(Records.size(), Erased.size());

  TImageSlot::Current() = TImageSlot{Base + ".img", 0, UINT64_MAX};
  SetVolumeFactory(TImageSlot::Make);
  TCaptureHost Host;
  SetTestHost(&Host);
  auto Engine = std::make_unique<TNTFS>(11, TestVolume(11), TestContext());
  ASSERT_TRUE(Engine->Valid);
  EXPECT_EQ(static_cast<uint32_t>(Engine->BytesPerSector), c.Sector);
  EXPECT_EQ(Engine->BytesPerCluster, c.Cluster);
  EXPECT_EQ(Engine->SectorsPerCluster, c.Cluster / c.Sector);
  EXPECT_NE(Engine->NtfsVersion, 0u) << "the $Volume record passed its update sequence";
  const std::map<std::string, TFileRec*> Listed = ListTree(*Engine);

  std::set<std::string> ListedErased, DescribedErased;
  for (const auto& [Path, Rec] : Listed)
    if (Rec->Erased) ListedErased.insert(Path);
  for (const TDescribed& d : Erased) DescribedErased.insert(d.Path);
  EXPECT_EQ(ListedErased, DescribedErased);
  if (c.Fls) {
    EXPECT_EQ(ListedErased, FlsErased(Base + ".fls"));
  }
  // The existing folder leads nowhere erased: it is listed only when it holds something erased.
  for (const TDescribed& d : Present) {
    const auto Found = Listed.find(d.Path);
    if (Found != Listed.end()) {
      EXPECT_FALSE(Found->second->Erased) << d.Path;
    }
  }

  size_t Files = 0;
  for (const TDescribed& d : Erased) {
    SCOPED_TRACE(d.Path);
    const auto Found = Listed.find(d.Path);
    ASSERT_NE(Found, Listed.end());
    EXPECT_EQ(Found->second->Location, Records.at(d.Path));
    EXPECT_EQ(Found->second->IsFolder(), d.Kind == "folder");
    if (d.Kind != "file") continue;
    EXPECT_EQ(static_cast<uint64_t>(Found->second->Size), d.Size);
    Engine->AnalyzeEntry(*Found->second);
    TFileRec Entry = *Found->second;
    ASSERT_TRUE(Engine->RecoverEntry(Entry, "out\\x", true));
    EXPECT_EQ(Host.Data.size(), d.Size);
    EXPECT_EQ(Sha256(Host.Data), d.Sha) << "recovered bytes differ";
    ++Files;
  }
  EXPECT_GE(Files, 4u);
  Engine.reset();
  SetTestHost(nullptr);
  SetVolumeFactory(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Images, NtfsGeometryImage,
                         testing::Values(TGeometryImage{"ntfs-2m", 512, 2u << 20, false},
                                         TGeometryImage{"ntfs-4k", 4096, 4096, true},
                                         TGeometryImage{"ntfs-4k64k", 4096, 65536, true}),
                         [](const testing::TestParamInfo<TGeometryImage>& Info) {
                           std::string n = Info.param.Name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The disk Windows 10 formatted with 2 MiB clusters: its partition found by the table, the
// volume read, and every folder ntfs-3g lists on it listed as an existing folder.
TEST(NtfsWindowsSample, TwoMibClustersOpenThroughThePartitionTable) {
  const std::string Disk = FixturesFolder() + "ntfs-win2m-disk.raw";
  const std::string Folders = FixturesFolder() + "ntfs-win2m.present";
  if (FixturesFolder().empty() || !Exists(Disk) || !Exists(Folders))
    FIXTURE_MISSING("QUENRITH_FIXTURES holds no ntfs-win2m-disk.raw (tests/fixtures/make-ntfs-geometry-images)");
  const int Fd = open(Disk.c_str(), O_RDONLY);
  ASSERT_GE(Fd, 0);
  const off_t DiskBytes = lseek(Fd, 0, SEEK_END);
  const TPartitionTable Table = ReadPartitionTable(
      [Fd](uint64_t Offset, size_t Bytes, void* Buffer) {
        return pread(Fd, Buffer, Bytes, static_cast<off_t>(Offset)) == static_cast<ssize_t>(Bytes);
      },
      static_cast<uint64_t>(DiskBytes));
  close(Fd);
  ASSERT_EQ(Table.Scheme, TPartitionScheme::Mbr);
  ASSERT_EQ(Table.Partitions.size(), 1u);
  EXPECT_EQ(Table.Partitions[0].Start, 65536u);

  TImageSlot::Current() = TImageSlot{Disk, Table.Partitions[0].Start, Table.Partitions[0].Length};
  SetVolumeFactory(TImageSlot::Make);
  auto Engine = std::make_unique<TNTFS>(11, TestVolume(11), TestContext());
  ASSERT_TRUE(Engine->Valid);
  EXPECT_EQ(Engine->BytesPerCluster, 2u << 20);
  EXPECT_EQ(Engine->SectorsPerCluster, 4096u);
  EXPECT_EQ(Engine->BootSector[NtfsBoot::SectorsPerCluster], 0xF4);
  EXPECT_EQ(Engine->BytesPerRecord, 1024u);
  const std::map<std::string, TFileRec*> Listed = ListTree(*Engine);
  size_t Checked = 0;
  for (const TDescribed& d : ReadDescription(Folders)) {
    const auto Found = Listed.find(d.Path);
    ASSERT_NE(Found, Listed.end()) << d.Path;
    EXPECT_TRUE(Found->second->IsFolder()) << d.Path;
    EXPECT_FALSE(Found->second->Erased) << d.Path;
    ++Checked;
  }
  EXPECT_GE(Checked, 1u);
  // Nothing was erased on it: no file is listed (its system folders' orphans are folders).
  for (const auto& [Path, Rec] : Listed) EXPECT_TRUE(Rec->IsFolder()) << Path;
  Engine.reset();
  SetVolumeFactory(nullptr);
}

// The 4096-byte-sector image with its sectors-per-cluster byte changed: a shift that gives
// clusters past 2 MiB, or one past 31 bits, turns the volume away with the boot-sector message,
// and so does 2 MiB itself, where the record field of one cluster would give records of 2 MiB;
// a wrong count stored as it is leaves the geometry it gives.
TEST(NtfsGeometryDamaged, ClusterByteOutOfBoundsTurnsTheVolumeAway) {
  const std::vector<uint8_t> Image = ReadFile(FixturesFolder() + "ntfs-4k.img");
  if (FixturesFolder().empty() || Image.empty())
    FIXTURE_MISSING("QUENRITH_FIXTURES holds no ntfs-4k.img (tests/fixtures/make-ntfs-geometry-images)");
  struct TCase {
    uint8_t Byte;
    bool Valid;
    uint32_t BytesPerCluster;
  };
  for (const TCase& c : {TCase{0xF6, false, 0}, TCase{0x81, false, 0}, TCase{0xF7, false, 0},
                         TCase{0x02, true, 8192}, TCase{0x10, true, 65536}}) {
    SCOPED_TRACE(static_cast<int>(c.Byte));
    TVolumeSlot Slot;
    TVolumeSlot::Next() = Image;
    TVolumeSlot::Next()[NtfsBoot::SectorsPerCluster] = c.Byte;
    TRecordingHost Host;
    SetTestHost(&Host);
    {
      TNTFS Engine(11, TestVolume(11), TestContext());
      EXPECT_EQ(Engine.Valid, c.Valid);
      if (c.Valid) {
        EXPECT_EQ(Engine.BytesPerCluster, c.BytesPerCluster);
        EXPECT_TRUE(Host.Messages.empty());
      } else {
        EXPECT_EQ(Host.Messages, std::vector<std::string>{std::to_string(TXT_WARNING) + ":" + std::to_string(TXT_NTFS_BOOT)});
      }
    }
    SetTestHost(nullptr);
  }
}

// On a drive that reads only whole 4096-byte sectors the engine reads every one of its requests
// so, the boot sector included, and every erased file still comes back.
TEST(NtfsGeometryDrive, EveryReadIsWholeFourKibSectors) {
  const std::string Base = FixturesFolder() + "ntfs-4k";
  if (FixturesFolder().empty() || !Exists(Base + ".img"))
    FIXTURE_MISSING("QUENRITH_FIXTURES holds no ntfs-4k.img (tests/fixtures/make-ntfs-geometry-images)");
  TFourKibDrive::Reads = TFourKibDrive::Misaligned = 0;
  TCaptureHost Host;
  SetTestHost(&Host);
  auto Engine = std::make_unique<TNTFS>(11, std::make_unique<TFourKibDrive>(Base + ".img"), TestContext());
  ASSERT_TRUE(Engine->Valid);
  const std::map<std::string, TFileRec*> Listed = ListTree(*Engine);
  size_t Files = 0;
  for (const TDescribed& d : ReadDescription(Base + ".erased")) {
    if (d.Kind != "file") continue;
    SCOPED_TRACE(d.Path);
    const auto Found = Listed.find(d.Path);
    ASSERT_NE(Found, Listed.end());
    TFileRec Entry = *Found->second;
    ASSERT_TRUE(Engine->RecoverEntry(Entry, "out\\x", true));
    EXPECT_EQ(Sha256(Host.Data), d.Sha);
    ++Files;
  }
  EXPECT_GE(Files, 4u);
  EXPECT_GT(TFourKibDrive::Reads, 0);
  EXPECT_EQ(TFourKibDrive::Misaligned, 0);
  Engine.reset();
  SetTestHost(nullptr);
}

// The engines' property-page fills, recorded through a stand-in page: the disk pages of the FAT
// and NTFS fixture images checked against The Sleuth Kit, an erased file's cluster page, an NTFS
// compressed file's general page, the exFAT pages, and the general page's rules on a hand-made
// entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "disk/dos_time.h"
#include "disk/image_volume.h"
#include "exfat/exfat.h"
#include "settings/text_ids.h"
#include "engine/property_page.h"
#include "fat/fat.h"
#include "memory_volume.h"
#include "ntfs/ntfs.h"
#include "fixture_required.h"
#include "engine_context.h"
#include "command_output.h"

namespace {

class TRecordingPage : public TPropertyPage {
 public:
  std::map<int, std::string> Texts;
  std::map<int, bool> Checks;
  std::set<int> Hidden;
  struct TIconRequest {
    int IconId = 0, TypeId = 0;
    std::string Path;
    uint8_t Attributes = 0;
  } Icon;
  // What the platform answers.
  bool HasVolume = true, HasGeometry = true, HasDeviceParams = true;

  void SetText(int Id, const std::string& Text) override { Texts[Id] = Text; }
  void Check(int Id, bool On) override { Checks[Id] = On; }
  void Hide(int Id) override { Hidden.insert(Id); }
  void SetShellIcon(int IconId, int TypeId, const std::string& Path, uint8_t Attributes) override {
    Icon = {IconId, TypeId, Path, Attributes};
  }
  bool VolumeInformation(const std::string& Root, std::string& Label, uint32_t& Serial) override {
    AskedRoot = Root;
    Label = "LABEL";
    Serial = 0x00AB12CD;
    return HasVolume;
  }
  bool DriveGeometry(TFileSystem&, uint32_t& Cylinders, int& MediaTextId) override {
    Cylinders = 812;
    MediaTextId = 713;
    return HasGeometry;
  }
  bool DeviceParameters(uint8_t, uint32_t& Cylinders, int& MediaTextId) override {
    Cylinders = 80;
    MediaTextId = 703;
    return HasDeviceParams;
  }
  std::string AskedRoot;
  std::string Text(int Id) const {
    auto i = Texts.find(Id);
    return i == Texts.end() ? "(unset)" : i->second;
  }
};

// The first number after "Name:" in fsstat's report, or the last of a range "a - b" when Last.
uint64_t FsstatField(const std::string& Report, const std::string& Name, bool Last = false) {
  std::smatch m;
  if (!std::regex_search(Report, m, std::regex(Name + ":? *(\\d+)( - (\\d+))?"))) {
    ADD_FAILURE() << "fsstat has no " << Name;
    return 0;
  }
  return std::stoull(Last && m[3].matched ? m[3].str() : m[1].str());
}

std::string Grouped(uint64_t v) {
  std::string Digits = std::to_string(v), Out;
  for (size_t i = 0; i < Digits.size(); ++i) {
    if (i > 0 && (Digits.size() - i) % 3 == 0) Out += ' ';
    Out += Digits[i];
  }
  return Out;
}

bool HaveFixture(const std::string& Name) {
  return !FixturesFolder().empty() && !ReadFile(FixturesFolder() + Name + ".img").empty() &&
         !CommandOutput("command -v fsstat").empty();
}

// Entry Name in folder Path of an engine that has scanned it.
TFileRec* Find(TFileSystem& Engine, const std::string& Path, const std::string& Name) {
  if (!Engine.ScanPath(TestHost().UpperCase(Path), TScanMode::Rescan) || !Engine.WalkPath(Path)) return nullptr;
  for (TFileRec* c = Engine.Current->FirstChild; c != nullptr; c = c->NextSibling)
    if (c->Name == Name) return c;
  return nullptr;
}

struct TFatCase {
  const char* Image;
  const char* Type;
};

class FatDiskPage : public testing::TestWithParam<TFatCase> {};

}  // namespace

TEST_P(FatDiskPage, ShowsTheBootSectorFiguresAsFsstatReadsThem) {
  const TFatCase c = GetParam();
  if (!HaveFixture(c.Image)) FIXTURE_MISSING("no fixture " << c.Image << " or no fsstat");
  const std::string Path = FixturesFolder() + c.Image + ".img";
  const std::string Fs = CommandOutput("fsstat '" + Path + "'");
  TVolumeSlot Slot;
  TVolumeSlot::Next() = ReadFile(Path);
  TFAT Engine(17, TestVolume(17), TestContext());
  ASSERT_TRUE(Engine.Valid);
  TRecordingPage Page;
  Engine.FillDiskPage(Page);

  EXPECT_EQ(Page.AskedRoot, "Q:\\");
  EXPECT_EQ(Page.Icon.IconId, IDC_DISK_ICON);
  EXPECT_EQ(Page.Icon.Path, "Q:\\");
  EXPECT_EQ(Page.Icon.Attributes, AttrFolder) << "a drive root is a folder";
  EXPECT_EQ(Page.Text(IDC_DISK_LABEL), "LABEL");
  EXPECT_EQ(Page.Text(IDC_DISK_SERIAL), "00AB12CD") << "eight upper-case digits";
  EXPECT_EQ(Page.Text(IDC_DISK_FILE_SYSTEM), c.Type);
  const uint64_t SectorSize = FsstatField(Fs, "Sector Size"), ClusterSize = FsstatField(Fs, "Cluster Size");
  const uint64_t Clusters = FsstatField(Fs, "Total Cluster Range", true) - 1;  // clusters 2 .. last
  EXPECT_EQ(Page.Text(IDC_DISK_BYTES_PER_SECTOR), std::to_string(SectorSize));
  EXPECT_EQ(Page.Text(IDC_DISK_SECTORS_PER_CLUSTER), std::to_string(ClusterSize / SectorSize));
  EXPECT_EQ(Page.Text(IDC_DISK_CLUSTERS), Grouped(Clusters));
  EXPECT_EQ(Page.Text(IDC_DISK_CAPACITY), Grouped(Clusters * ClusterSize));
  const uint64_t FatFirst = FsstatField(Fs, "\\* FAT 0"), FatLast = FsstatField(Fs, "\\* FAT 0", true);
  EXPECT_EQ(Page.Text(IDC_DISK_TABLE_SIZE), Grouped((FatLast - FatFirst + 1) * SectorSize));
  EXPECT_EQ(Page.Text(IDC_DISK_TABLE_FIGURE), std::regex_search(Fs, std::regex("\\* FAT 1:")) ? "2" : "1");
  if (std::string(c.Type) == "FAT32") {
    // fsstat names the root by its first sector; the page by its cluster.
    const uint64_t RootSector = FsstatField(Fs, "Root Directory");
    const uint64_t ClusterArea = FsstatField(Fs, "\\* Data Area");
    EXPECT_EQ(Page.Text(IDC_DISK_AREA_START), std::to_string((RootSector - ClusterArea) / (ClusterSize / SectorSize) + 2));
  } else {
    EXPECT_EQ(Page.Text(IDC_DISK_AREA_START), std::to_string(FsstatField(Fs, "\\*\\* Root Directory")))
        << "FAT12 and FAT16 show the root's first sector";
  }
  const std::vector<uint8_t> Boot = ReadFile(Path);
  EXPECT_EQ(Page.Text(IDC_DISK_SECTORS_PER_TRACK), std::to_string(Boot[24] | Boot[25] << 8));
  EXPECT_EQ(Page.Text(IDC_DISK_HEADS), std::to_string(Boot[26] | Boot[27] << 8));
  // NT: the geometry query; Windows 9x's device parameters are not asked.
  EXPECT_EQ(Page.Text(IDC_DISK_CYLINDERS), "812");
  EXPECT_EQ(Page.Text(IDC_DISK_TYPE), "#713");
}

INSTANTIATE_TEST_SUITE_P(Images, FatDiskPage,
                         testing::Values(TFatCase{"fat12", "FAT12"}, TFatCase{"fat16", "FAT16"},
                                         TFatCase{"fat32", "FAT32"}));

TEST(FatDiskPageOnWindows9x, CylindersAndTypeComeFromTheDeviceParameters) {
  if (!HaveFixture("fat16")) FIXTURE_MISSING("no fixture fat16");
  TVolumeSlot Slot;
  TVolumeSlot::Next() = ReadFile(FixturesFolder() + "fat16.img");
  TFAT Engine(17, TestVolume(17), TestContext());
  ASSERT_TRUE(Engine.Valid);
  Engine.IsNT = false;
  TRecordingPage Page;
  Engine.FillDiskPage(Page);
  EXPECT_EQ(Page.Text(IDC_DISK_CYLINDERS), "80");
  EXPECT_EQ(Page.Text(IDC_DISK_TYPE), "#703");

  // Nothing answered: the lines stay empty, on either platform.
  TRecordingPage Silent;
  Silent.HasVolume = Silent.HasGeometry = Silent.HasDeviceParams = false;
  Engine.FillDiskPage(Silent);
  for (int Id : {IDC_DISK_CYLINDERS, IDC_DISK_TYPE, IDC_DISK_LABEL, IDC_DISK_SERIAL})
    EXPECT_EQ(Silent.Texts.count(Id), 0u) << Id;
  EXPECT_EQ(Silent.Text(IDC_DISK_FILE_SYSTEM), "FAT16");
}

TEST(NtfsDiskPage, ShowsVersionRecordSizesMirrorAndCapacityAsFsstatReadsThem) {
  if (!HaveFixture("ntfs")) FIXTURE_MISSING("no fixture ntfs or no fsstat");
  const std::string Path = FixturesFolder() + "ntfs.img";
  const std::string Fs = CommandOutput("fsstat '" + Path + "'");
  TVolumeSlot Slot;
  TVolumeSlot::Next() = ReadFile(Path);
  TNTFS Engine(19, TestVolume(19), TestContext());
  ASSERT_TRUE(Engine.Valid);
  TRecordingPage Page;
  Engine.FillDiskPage(Page);
  ASSERT_NE(Fs.find("Version: Windows XP"), std::string::npos) << "mkntfs writes NTFS 3.1";
  EXPECT_EQ(Page.Text(IDC_DISK_FILE_SYSTEM), "NTFS 3.1");
  EXPECT_EQ(Page.Text(IDC_DISK_TABLE_FIGURE), std::to_string(FsstatField(Fs, "Size of MFT Entries")));
  EXPECT_EQ(Page.Text(IDC_DISK_TABLE_SIZE), std::to_string(FsstatField(Fs, "Size of Index Records")));
  EXPECT_EQ(Page.Text(IDC_DISK_AREA_START), std::to_string(FsstatField(Fs, "First Cluster of MFT Mirror")));
  const uint64_t Sectors = FsstatField(Fs, "Total Sector Range", true) + 1;
  const uint64_t SectorSize = FsstatField(Fs, "Sector Size"), ClusterSize = FsstatField(Fs, "Cluster Size");
  EXPECT_EQ(Page.Text(IDC_DISK_CLUSTERS), std::to_string(Sectors / (ClusterSize / SectorSize))) << "not grouped";
  EXPECT_EQ(Page.Text(IDC_DISK_CAPACITY), Grouped(Sectors * SectorSize));
  EXPECT_EQ(Page.Text(IDC_DISK_BYTES_PER_SECTOR), std::to_string(SectorSize));
  EXPECT_EQ(Page.Text(IDC_DISK_SECTORS_PER_CLUSTER), std::to_string(ClusterSize / SectorSize));
  const std::vector<uint8_t> Boot = ReadFile(Path);
  EXPECT_EQ(Page.Text(IDC_DISK_SECTORS_PER_TRACK), std::to_string(Boot[0x18] | Boot[0x19] << 8));
  EXPECT_EQ(Page.Text(IDC_DISK_HEADS), std::to_string(Boot[0x1A] | Boot[0x1B] << 8));
  EXPECT_EQ(Page.Text(IDC_DISK_TYPE), "#713");
}

namespace {

// The first sector istat lists for the root entry fls calls Name ("$ALLOC_BITMAP").
uint64_t FirstSectorOf(const std::string& Path, const std::string& Name) {
  std::smatch m;
  const std::string Listing = CommandOutput("fls '" + Path + "'");
  if (!std::regex_search(Listing, m, std::regex("r/r (\\d+):\\s+\\" + Name + "\\n"))) {
    ADD_FAILURE() << "fls lists no " << Name;
    return 0;
  }
  const std::string Report = CommandOutput("istat '" + Path + "' " + m[1].str());
  if (!std::regex_search(Report, m, std::regex("Sectors:\\s+(\\d+)"))) {
    ADD_FAILURE() << "istat lists no sectors of " << Name;
    return 0;
  }
  return std::stoull(m[1].str());
}

class ExFatDiskPage : public testing::TestWithParam<const char*> {};

}  // namespace

// The layout as fsstat and istat read it: the FAT, the heap, the root, the bitmap and the up-case
// table as clusters of the heap.
TEST_P(ExFatDiskPage, ShowsTheLayoutAsFsstatReadsIt) {
  const std::string Name = GetParam();
  if (!HaveFixture(Name)) FIXTURE_MISSING("no fixture " + Name + " or no fsstat");
  const std::string Path = FixturesFolder() + Name + ".img";
  const std::string Fs = CommandOutput("fsstat '" + Path + "'");
  TExFat Engine(19, std::make_unique<TImageVolume>(Path), TestContext());
  ASSERT_TRUE(Engine.Valid);
  TRecordingPage Page;
  Engine.FillDiskPage(Page);
  std::smatch m;
  // fsstat prints the serial's bytes unpadded ("7b39-6ed" for 7B396E0D), so it is read from the
  // boot sector itself (bytes 100 to 103, little-endian).
  uint8_t SerialBytes[4] = {};
  FILE* Image = fopen(Path.c_str(), "rb");
  ASSERT_NE(Image, nullptr);
  const bool SerialRead = fseek(Image, 100, SEEK_SET) == 0 && fread(SerialBytes, 1, 4, Image) == 4;
  fclose(Image);
  ASSERT_TRUE(SerialRead);
  char Serial[9];
  snprintf(Serial, sizeof Serial, "%02X%02X%02X%02X", SerialBytes[3], SerialBytes[2], SerialBytes[1], SerialBytes[0]);
  EXPECT_EQ(Page.Text(IDC_DISK_SERIAL), Serial) << "the boot sector's, not the system's";
  ASSERT_TRUE(std::regex_search(Fs, m, std::regex("Volume Label \\(from root directory\\): (\\S+)")));
  EXPECT_EQ(Page.Text(IDC_DISK_LABEL), m[1].str()) << "the root's label entry";
  ASSERT_NE(Fs.find("File System Revision: 1.0"), std::string::npos);
  EXPECT_EQ(Page.Text(IDC_DISK_FILE_SYSTEM), "exFAT 1.00");
  const uint64_t SectorSize = FsstatField(Fs, "Sector Size"), ClusterSize = FsstatField(Fs, "Cluster Size");
  const uint64_t PerCluster = ClusterSize / SectorSize;
  EXPECT_EQ(Page.Text(IDC_DISK_BYTES_PER_SECTOR), std::to_string(SectorSize));
  EXPECT_EQ(Page.Text(IDC_DISK_SECTORS_PER_CLUSTER), std::to_string(PerCluster));
  EXPECT_EQ(Page.Text(IDC_DISK_CLUSTER_BYTES), Grouped(ClusterSize));
  const uint64_t Clusters = FsstatField(Fs, "Cluster Range", true) - 1;
  EXPECT_EQ(Page.Text(IDC_DISK_CLUSTERS), Grouped(Clusters));
  EXPECT_EQ(Page.Text(IDC_DISK_CAPACITY), Grouped(Clusters * ClusterSize));
  EXPECT_EQ(Page.Text(IDC_DISK_TABLE_FIGURE), std::to_string(FsstatField(Fs, "Number of FATs")));
  const uint64_t FatFirst = FsstatField(Fs, "\\* FAT 1"), FatLast = FsstatField(Fs, "\\* FAT 1", true);
  EXPECT_EQ(Page.Text(IDC_DISK_FAT_OFFSET), std::to_string(FatFirst));
  EXPECT_EQ(Page.Text(IDC_DISK_FAT_LENGTH), Grouped(FatLast - FatFirst + 1));
  const uint64_t Heap = FsstatField(Fs, "Cluster Heap");
  EXPECT_EQ(Page.Text(IDC_DISK_HEAP_OFFSET), std::to_string(Heap));
  auto ClusterOf = [&](uint64_t Sector) { return std::to_string((Sector - Heap) / PerCluster + 2); };
  EXPECT_EQ(Page.Text(IDC_DISK_AREA_START), ClusterOf(FsstatField(Fs, "\\*\\*\\* Root Directory")));
  EXPECT_EQ(Page.Text(IDC_DISK_BITMAP_CLUSTER), ClusterOf(FirstSectorOf(Path, "$ALLOC_BITMAP")));
  EXPECT_EQ(Page.Text(IDC_DISK_UPCASE_CLUSTER), ClusterOf(FirstSectorOf(Path, "$UPCASE_TABLE")));
  // Cleanly unmounted: no flag set.
  EXPECT_EQ(Page.Text(IDC_DISK_VOLUME_FLAGS), "0x0000 #631");
  // The share in use as the bitmap counts it: the allocated sectors of the heap as The Sleuth
  // Kit lists them (blkls -a -l: "sector|a"), in clusters.
  const std::string Allocated = CommandOutput("blkls -a -l '" + Path + "'");
  uint64_t HeapSectors = 0;
  const std::regex Line("\n(\\d+)\\|a");
  for (auto i = std::sregex_iterator(Allocated.begin(), Allocated.end(), Line);
       i != std::sregex_iterator(); ++i)
    HeapSectors += std::stoull((*i)[1].str()) >= Heap;
  ASSERT_GT(HeapSectors, 0u);
  EXPECT_EQ(Page.Text(IDC_DISK_IN_USE), std::to_string(HeapSectors / PerCluster * 100 / Clusters) + "%");
  EXPECT_EQ(Page.AskedRoot, "S:\\");
}

INSTANTIATE_TEST_SUITE_P(Images, ExFatDiskPage, testing::Values("exfat4k", "exfat32k", "exfat1m", "exfat4ks"));

// An erased file's valid length and how its clusters follow: a fragmented file has its FAT chain
// (kept when Windows erased it); a folder shows no valid length.
TEST(ExFatEntryPages, ValidLengthAndTheChainOfErasedFiles) {
  if (!HaveFixture("exfat4k")) FIXTURE_MISSING("no fixture exfat4k or no fsstat");
  TExFat Engine(19, std::make_unique<TImageVolume>(FixturesFolder() + "exfat4k.img"), TestContext());
  ASSERT_TRUE(Engine.Valid);
  TFileRec* Frag = Find(Engine, "S:\\Docs\\", "Windows frag.bin");
  ASSERT_NE(Frag, nullptr);
  TRecordingPage General;
  Engine.FillEntryPage(General, *Frag);
  // Written whole: valid as far as it is long.
  EXPECT_EQ(General.Text(IDC_ENTRY_VALID_LENGTH), std::to_string(Frag->Size) + " #" + std::to_string(TXT_BYTES));
  EXPECT_EQ(Frag->Size, 8201u);
  EXPECT_EQ(General.Hidden.count(IDC_ENTRY_COMPRESSED_LABEL), 0u);
  TRecordingPage Clusters;
  Engine.FillClusterPage(Clusters, *Frag);
  EXPECT_EQ(Clusters.Text(IDC_MAP_START_FOUND), "#" + std::to_string(TXT_EXFAT_FAT_CHAIN));
  EXPECT_EQ(Clusters.Text(IDC_MAP_COUNT), "3") << "8201 bytes in clusters of 4 KiB";
  TFileRec* Old = Find(Engine, "S:\\", "Old");
  ASSERT_NE(Old, nullptr);
  TRecordingPage Folder;
  Engine.FillEntryPage(Folder, *Old);
  EXPECT_EQ(Folder.Texts.count(IDC_ENTRY_VALID_LENGTH), 0u);
  EXPECT_EQ(Folder.Hidden.count(IDC_ENTRY_COMPRESSED_LABEL), 1u);
}

// The fragmented file's consecutive clusters run through a file that still exists.
TEST(FatClusterPage, AnErasedFileWhoseClustersAreNowPartlyUsedMapsThemAsTheImageAllocatesThem) {
  if (!HaveFixture("fat12")) FIXTURE_MISSING("no fixture fat12");
  const std::string Path = FixturesFolder() + "fat12.img";
  const std::string Fs = CommandOutput("fsstat '" + Path + "'");
  TVolumeSlot Slot;
  TVolumeSlot::Next() = ReadFile(Path);
  TFAT Engine(17, TestVolume(17), TestContext());
  TFileRec* Entry = Find(Engine, "Q:\\Frag\\", "Fragmented file.bin");
  ASSERT_NE(Entry, nullptr);
  Engine.AnalyzeEntry(*Entry);
  TRecordingPage Page;
  ASSERT_TRUE(Engine.OpenVolume());
  ASSERT_TRUE(Engine.BeginRead(*Entry));
  const TClusterMap ClusterMap = Engine.FillClusterPage(Page, *Entry);
  Engine.EndRead(*Entry);
  Engine.CloseVolume();

  EXPECT_EQ(Engine.ReadMode, TReadMode::Consecutive) << "the page always shows the consecutive clusters";
  const uint32_t ClusterSize = static_cast<uint32_t>(FsstatField(Fs, "Cluster Size"));
  const uint32_t Count = (Entry->Size + ClusterSize - 1) / ClusterSize;
  EXPECT_EQ(Page.Text(IDC_MAP_COUNT), std::to_string(Count));
  EXPECT_EQ(Page.Text(IDC_MAP_START), std::to_string(Entry->Location));
  EXPECT_EQ(Page.Text(IDC_MAP_CLUSTER_SIZE), std::to_string(ClusterSize) + " #605");
  EXPECT_EQ(ClusterMap.Text, "");
  // Which of its consecutive clusters the image allocates now, as blkstat tells.
  const uint64_t Area = FsstatField(Fs, "\\*\\* Cluster Area");
  const uint32_t PerCluster = ClusterSize / static_cast<uint32_t>(FsstatField(Fs, "Sector Size"));
  uint32_t Used = 0;
  std::vector<bool> Allocated;
  for (uint32_t k = 0; k < Count; ++k) {
    const uint64_t Sector = Area + uint64_t{Entry->Location + k - 2} * PerCluster;
    const std::string Stat = CommandOutput("blkstat '" + Path + "' " + std::to_string(Sector));
    Allocated.push_back(Stat.find("Not Allocated") == std::string::npos);
    Used += Allocated.back();
  }
  ASSERT_GT(Used, 0u) << "existing data holds some of the clusters";
  ASSERT_LT(Used, Count);
  EXPECT_EQ(Page.Text(IDC_MAP_DAMAGE), std::to_string(Used * 100 / Count) + "%");
  ASSERT_EQ(ClusterMap.Kind, TMapKind::PerCluster);
  ASSERT_NE(ClusterMap.Usage, nullptr);
  for (uint32_t k = 0; k < Count; ++k) EXPECT_EQ(ClusterMap.Usage->GetBit(k), Allocated[k]) << "cluster " << k;
}

TEST(NtfsEntryPage, ACompressedFileShowsItsStoredSizeGrouped) {
  if (!HaveFixture("ntfs")) FIXTURE_MISSING("no fixture ntfs");
  const std::string Path = FixturesFolder() + "ntfs.img";
  TVolumeSlot Slot;
  TVolumeSlot::Next() = ReadFile(Path);
  TNTFS Engine(19, TestVolume(19), TestContext());
  TFileRec* Entry = Find(Engine, "S:\\Compressed\\", "Server log.txt");
  ASSERT_NE(Entry, nullptr);
  // istat lists the stored clusters of the data attribute; sparse ones as 0.
  const std::string Stat = CommandOutput("istat '" + Path + "' " + std::to_string(Entry->Location));
  const size_t Data = Stat.find("$DATA");
  ASSERT_NE(Data, std::string::npos);
  const std::string Runs = Stat.substr(Stat.find('\n', Data));
  uint64_t Stored = 0;
  const std::regex Number("\\b(\\d+)\\b");
  for (std::sregex_iterator i(Runs.begin(), Runs.end(), Number), e; i != e; ++i)
    Stored += (*i)[1].str() != "0";
  ASSERT_GT(Stored, 0u);
  TRecordingPage Page;
  ASSERT_TRUE(Engine.OpenVolume());
  ASSERT_TRUE(Engine.BeginRead(*Entry));
  Engine.FillEntryPage(Page, *Entry);
  TRecordingPage Clusters;
  const TClusterMap Map = Engine.FillClusterPage(Clusters, *Entry);
  Engine.EndRead(*Entry);
  Engine.CloseVolume();
  EXPECT_EQ(Page.Text(IDC_ENTRY_COMPRESSED_SIZE), Grouped(Stored * Engine.BytesPerCluster) + " #605");
  EXPECT_EQ(Page.Checks[IDC_ENTRY_COMPRESSED], true);
  EXPECT_EQ(Page.Checks[IDC_ENTRY_ENCRYPTED], false);
  EXPECT_EQ(Page.Hidden.count(IDC_ENTRY_COMPRESSED_LABEL), 0u);
  EXPECT_EQ(Page.Text(IDC_ENTRY_SIZE), "150000 #605");
  EXPECT_EQ(Page.Text(IDC_ENTRY_LOCATION), "#601S:\\Compressed\\");
  EXPECT_EQ(Clusters.Text(IDC_MAP_START), std::to_string(Entry->Location)) << "the MFT record";
  EXPECT_EQ(Clusters.Text(IDC_MAP_COUNT), std::to_string(Stored)) << "the stored clusters";
  EXPECT_EQ(Map.Count, Stored);
}

TEST(NtfsEntryPage, ThePlainAndTheRescanEntries) {
  TVolumeSlot Slot;
  TVolumeSlot::Next() = std::vector<uint8_t>(512, 0);
  TNTFS Engine(19, TestVolume(19), TestContext());
  TFileRec Root;
  Root.Name = "S:";
  TFileRec Plain;
  Plain.Name = "a.txt";
  Plain.Parent = &Root;
  Plain.Size = 5;
  Plain.SizeForm = TSizeForm::Unsigned;
  Plain.Marks = MarkEncrypted;
  TRecordingPage Page;
  Engine.FillEntryPage(Page, Plain);
  EXPECT_EQ(Page.Hidden, std::set<int>{IDC_ENTRY_COMPRESSED_LABEL});
  EXPECT_EQ(Page.Texts.count(IDC_ENTRY_COMPRESSED_SIZE), 0u);
  EXPECT_TRUE(Page.Checks[IDC_ENTRY_ENCRYPTED]);

  TFileRec Rescan = Plain;
  Rescan.Marks = 0;
  Rescan.Kind = TEntryKind::Rescan;
  Rescan.DamageKnown = false;
  TRecordingPage RescanPage;
  Engine.FillEntryPage(RescanPage, Rescan);
  EXPECT_EQ(RescanPage.Text(IDC_ENTRY_TYPE), "#604");
  EXPECT_EQ(RescanPage.Hidden, (std::set<int>{IDC_ENTRY_COMPRESSED_LABEL, IDC_ENTRY_SIZE, IDC_ENTRY_STATUS}));
}

TEST(EntryPage, DatesSizeStatusAttributesAndLocationOfHandMadeEntries) {
  TVolumeSlot Slot;
  TVolumeSlot::Next() = std::vector<uint8_t>(512, 0);
  TFAT Engine(3, TestVolume(3), TestContext());
  TFileRec Docs;
  Docs.Name = "Docs";
  Docs.Attributes = AttrFolder;
  Docs.Parent = &Engine.Root;
  struct Case {
    uint8_t Attributes, Erased;
    uint16_t CreateDate, WriteDate, AccessDate;
    const char *Created, *Modified, *Accessed, *Size, *Status;
  } Cases[] = {
      {AttrReadOnly | AttrArchive, 1, EncodeDosDate(2019, 5, 17), EncodeDosDate(2020, 1, 2), EncodeDosDate(2021, 12, 31),
       "2019-05-17      13:45:30", "2020-01-02      13:45:30", "2021-12-31", "1234 #605", "#602"},
      {AttrHidden | AttrSystem, 0, 0, EncodeDosDate(1980, 1, 1), 0, "(unset)", "1980-01-01      13:45:30", "(unset)",
       "1234 #605", "#603"},
      {AttrFolder, 1, 0, 0, 0, "(unset)", "(unset)", "(unset)", "", "#602"},
  };
  for (const Case& c : Cases) {
    TFileRec e;
    e.Name = "Letter & notes.txt";
    e.Parent = &Docs;
    e.Attributes = c.Attributes;
    e.Erased = c.Erased;
    e.CreateDate = c.CreateDate;
    e.WriteDate = c.WriteDate;
    e.AccessDate = c.AccessDate;
    e.CreateTime = e.WriteTime = (13 << 11) | (45 << 5) | 15;
    e.Size = 1234;
    e.SizeForm = TSizeForm::Unsigned;
    TRecordingPage Page;
    Engine.FillEntryPage(Page, e);
    SCOPED_TRACE(int(c.Attributes));
    EXPECT_EQ(Page.Text(IDC_ENTRY_NAME), "Letter & notes.txt");
    EXPECT_EQ(Page.Text(IDC_ENTRY_LOCATION), "#601C:\\Docs\\");
    EXPECT_EQ(Page.Icon.Path, "C:\\Docs\\Letter & notes.txt");
    EXPECT_EQ(Page.Icon.IconId, IDC_ENTRY_ICON);
    EXPECT_EQ(Page.Icon.TypeId, IDC_ENTRY_TYPE);
    EXPECT_EQ(Page.Icon.Attributes, c.Attributes);
    EXPECT_EQ(Page.Text(IDC_ENTRY_CREATED), c.Created);
    EXPECT_EQ(Page.Text(IDC_ENTRY_MODIFIED), c.Modified);
    EXPECT_EQ(Page.Text(IDC_ENTRY_ACCESSED), c.Accessed);
    EXPECT_EQ(Page.Text(IDC_ENTRY_SIZE), c.Size);
    EXPECT_EQ(Page.Text(IDC_ENTRY_STATUS), c.Status);
    EXPECT_EQ(Page.Checks[IDC_ENTRY_READ_ONLY], (c.Attributes & AttrReadOnly) != 0);
    EXPECT_EQ(Page.Checks[IDC_ENTRY_ARCHIVE], (c.Attributes & AttrArchive) != 0);
    EXPECT_EQ(Page.Checks[IDC_ENTRY_HIDDEN], (c.Attributes & AttrHidden) != 0);
    EXPECT_EQ(Page.Checks[IDC_ENTRY_SYSTEM], (c.Attributes & AttrSystem) != 0);
    EXPECT_EQ(Page.Checks.count(IDC_ENTRY_COMPRESSED), 0u) << "FAT pages have no such box";
  }
}

TEST(ClusterPage, StartAndDamageShowOnlyWhenTheyMeanSomething) {
  TVolumeSlot Slot;
  TVolumeSlot::Next() = std::vector<uint8_t>(512, 0);
  TNTFS Engine(19, TestVolume(19), TestContext());
  struct Case {
    uint32_t Location;
    uint8_t Damage;
    bool Known;
    uint8_t Attributes;
    const char *Start, *Shown;
  } Cases[] = {
      {77, 40, true, 0, "77", "40%"},    {NoLocation, 0, true, 0, "(unset)", "0%"},
      {5, 100, true, 0, "5", "100%"},    {5, 101, true, 0, "5", "(unset)"},
      {5, 0, false, 0, "5", "(unset)"},  {5, 20, true, AttrFolder, "5", "(unset)"},
  };
  for (const Case& c : Cases) {
    TFileRec e;
    e.Name = "x";
    e.Location = c.Location;
    e.Damage = c.Damage;
    e.DamageKnown = c.Known;
    e.Attributes = c.Attributes;
    TRecordingPage Page;
    Engine.FillClusterPage(Page, e);
    EXPECT_EQ(Page.Text(IDC_MAP_START), c.Start) << c.Location;
    EXPECT_EQ(Page.Text(IDC_MAP_DAMAGE), c.Shown) << int(c.Damage);
  }
}

namespace {

const TFileRec* FindUnicode(const TFileRec& Folder, const std::string& Name, int Depth = 0) {
  if (Depth > 8) return nullptr;
  for (const TFileRec* c = Folder.FirstChild; c != nullptr; c = c->NextSibling) {
    if (c->UnicodeName() == Name) return c;
    if (const TFileRec* Below = FindUnicode(*c, Name, Depth + 1)) return Below;
  }
  return nullptr;
}

}  // namespace

TEST(EntryPage, NameAndLocationAreTheUnicodeNamesOfTheEntryAndItsFolders) {
  if (!HaveFixture("unicode-ntfs")) FIXTURE_MISSING("no fixture unicode-ntfs");
  TVolumeSlot Slot;
  TVolumeSlot::Next() = ReadFile(FixturesFolder() + "unicode-ntfs.img");
  TNTFS Engine(19, TestVolume(19), TestContext());
  ASSERT_TRUE(Engine.ScanPath("S:\\", TScanMode::Rescan));
  struct Case {
    const char* Name;
    const char* Folder;
  } Cases[] = {
      {"\xE8\x8A\xB1\xE8\xA6\x8B\xE3\x81\xAE\xE5\x86\x99\xE7\x9C\x9F.jpg",
       "\xE5\x86\x99\xE7\x9C\x9F\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80"},  // 花見の写真.jpg in 写真フォルダ
      {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 2024.txt",
       "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B"},  // Отчёт за 2024.txt in Документы
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    const TFileRec* Entry = FindUnicode(Engine.Root, c.Name);
    ASSERT_NE(Entry, nullptr);
    ASSERT_NE(Entry->Name, c.Name) << "the ANSI name differs";
    TRecordingPage Page;
    Engine.FillEntryPage(Page, *Entry);
    EXPECT_EQ(Page.Text(IDC_ENTRY_NAME), c.Name);
    EXPECT_EQ(Page.Text(IDC_ENTRY_LOCATION), std::string("#601S:\\") + c.Folder + "\\");
    EXPECT_EQ(Page.Icon.Path, std::string("S:\\") + c.Folder + "\\" + c.Name);
  }
}

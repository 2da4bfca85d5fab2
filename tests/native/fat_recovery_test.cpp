// Rebuilding and writing erased FAT files, on volumes held in memory: reading modes, damage,
// candidate start clusters, variants, cluster maps, the writer's sizes and percentages.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "engine/safe_name.h"
#include "fat/fat.h"
#include "filetypes/ft_checker.h"
#include "memory_volume.h"
#include "engine_context.h"

namespace {


// A FAT16 volume of 4096-byte clusters (8 sectors) with 5000 clusters: reserved 1, two FATs of
// 20 sectors, 32 root sectors; cluster c starts at sector 73 + (c - 2) * 8 and begins with c.
struct TVolume16 {
  std::vector<uint8_t> Bytes;
  TVolume16() : Bytes((73 + 5000 * 8) * 512, 0) {
    Put16(Bytes, 11, 512);
    Bytes[13] = 8;
    Put16(Bytes, 14, 1);
    Bytes[16] = 2;
    Put16(Bytes, 17, 512);
    Put16(Bytes, 19, 73 + 5000 * 8);
    Put16(Bytes, 22, 20);
    for (uint32_t c = 2; c < 5002; ++c) Put32(Bytes, Offset(c), c);
  }
  static size_t Offset(uint32_t Cluster) { return (73 + (Cluster - 2) * 8) * 512; }
  void Use(uint32_t Cluster, uint16_t Next = 0xFFFF) { Put16(Bytes, 512 + 2 * Cluster, Next); }
};

// Records what the writer hands the host.
class TWriterHost : public TRecordingHost {
 public:
  std::map<std::string, std::vector<uint8_t>> Files;
  std::vector<std::string> Deleted;
  std::vector<int> Percents;
  int AbortAtCall = -1;
  std::map<std::string, bool> Options;

  std::unique_ptr<TTargetFile> CreateTarget(const std::string& Path) override {
    return std::make_unique<TCaptureHost::TTarget>(Files[Path]);
  }
  void DeleteTarget(const std::string& Path) override {
    Deleted.push_back(Path);
    Files.erase(Path);
  }
  bool HostProgress(int Percent) override {
    Percents.push_back(Percent);
    return static_cast<int>(Percents.size()) == AbortAtCall;
  }
  bool ReadOption(const std::string& Section, const char* Key, bool Default) override {
    auto f = Options.find(Section + "/" + Key);
    return f != Options.end() ? f->second : Default;
  }
  std::string Text(int Id) override { return Id == 406 ? "_variant_" : TRecordingHost::Text(Id); }
};

class FatRecoveryTest : public testing::Test {
 protected:
  TVolumeSlot Slot;
  TWriterHost Host;
  TVolume16 Disk;
  void SetUp() override { SetTestHost(&Host); }
  void TearDown() override { SetTestHost(nullptr); }
  std::unique_ptr<TFAT> Engine() {
    TVolumeSlot::Next() = Disk.Bytes;
    auto e = std::make_unique<TFAT>(4, TestVolume(4), TestContext());
    EXPECT_TRUE(e->Valid);
    EXPECT_EQ(e->FatType, Fat16);
    EXPECT_EQ(e->BytesPerCluster, 4096u);
    return e;
  }
  static TFileRec Erased(uint32_t Location, uint32_t Size, const std::string& Name = "photo.jpg") {
    TFileRec r;
    r.Name = Name;
    r.Location = Location;
    r.Size = Size;
    r.Erased = 1;
    r.Attributes = 0x20;
    return r;
  }
  // The first four bytes of each cluster of a recovered file: the clusters it was read from.
  static std::vector<uint32_t> ClustersOf(const std::vector<uint8_t>& File) {
    std::vector<uint32_t> v;
    for (size_t at = 0; at + 4 <= File.size(); at += 4096)
      v.push_back(File[at] | (File[at + 1] << 8) | (File[at + 2] << 16) | (static_cast<uint32_t>(File[at + 3]) << 24));
    return v;
  }
};

}  // namespace

TEST_F(FatRecoveryTest, TwoClustersReportZeroAndThirtyThree) {
  auto e = Engine();
  TFileRec r = Erased(10, 8192);
  ASSERT_TRUE(e->RecoverEntry(r, "D:\\OUT\\photo.jpg", true));
  EXPECT_EQ(Host.Percents, (std::vector<int>{0, 33}));
  ASSERT_EQ(Host.Files.count("D:\\OUT\\photo.jpg"), 1u);
  EXPECT_EQ(Host.Files["D:\\OUT\\photo.jpg"].size(), 8192u);
  EXPECT_EQ(ClustersOf(Host.Files["D:\\OUT\\photo.jpg"]), (std::vector<uint32_t>{10, 11}));
  EXPECT_EQ(e->Outcome, TRecoveryOutcome::Written);
}

TEST_F(FatRecoveryTest, SizesAreWrittenExactlyAndEmptyFilesNotAtAll) {
  auto e = Engine();
  TFileRec One = Erased(20, 1), Zero = Erased(0, 0, "empty.txt");
  ASSERT_TRUE(e->RecoverEntry(One, "D:\\one.bin", true));
  EXPECT_EQ(Host.Files["D:\\one.bin"].size(), 1u);
  EXPECT_EQ(Host.Percents, (std::vector<int>{0}));
  e->RecoverEntry(Zero, "D:\\empty.txt", true);
  EXPECT_EQ(Host.Files.count("D:\\empty.txt"), 0u);
  EXPECT_EQ(Host.Deleted, (std::vector<std::string>{"D:\\empty.txt"}));
}

TEST_F(FatRecoveryTest, AnAbortFromTheHostKeepsWhatWasWritten) {
  auto e = Engine();
  Host.AbortAtCall = 3;
  TFileRec r = Erased(30, 5 * 4096);
  EXPECT_FALSE(e->RecoverEntry(r, "D:\\big.bin", true));
  EXPECT_EQ(e->Outcome, TRecoveryOutcome::Aborted);
  EXPECT_EQ(Host.Files["D:\\big.bin"].size(), 2u * 4096) << "two clusters were written before the abort";
}

TEST_F(FatRecoveryTest, SmartModeStepsOverClustersNowInUse) {
  Disk.Use(41);
  Disk.Use(42);
  auto e = Engine();
  TFileRec r = Erased(40, 3 * 4096);
  ASSERT_TRUE(e->OpenVolume());
  e->AnalyzeEntry(r);
  EXPECT_EQ(r.Damage, 66);
  ASSERT_TRUE(e->RecoverEntry(r, "D:\\smart.jpg", true));
  EXPECT_EQ(ClustersOf(Host.Files["D:\\smart.jpg"]), (std::vector<uint32_t>{40, 43, 44}));
  // Standard recovery takes the clusters as they come.
  Host.Options["FAT/DefaultSmart"] = false;
  ASSERT_TRUE(e->RecoverEntry(r, "D:\\standard.jpg", true));
  EXPECT_EQ(ClustersOf(Host.Files["D:\\standard.jpg"]), (std::vector<uint32_t>{40, 41, 42}));
  // An undamaged entry is read consecutively even in smart mode.
  TFileRec Clean = Erased(60, 2 * 4096);
  e->AnalyzeEntry(Clean);
  EXPECT_EQ(Clean.Damage, 0);
  e->BeginRead(Clean);
  EXPECT_EQ(e->ReadMode, TReadMode::Consecutive);
}

TEST_F(FatRecoveryTest, SmartModeReachesTheLastCluster) {
  // 5000 clusters: the last is 5001. The one before it, cluster 5000, is in use.
  Disk.Use(5000);
  auto e = Engine();
  TFileRec r = Erased(4998, 3 * 4096);
  e->AnalyzeEntry(r);
  EXPECT_EQ(r.Damage, 33);
  ASSERT_TRUE(e->RecoverEntry(r, "D:\\end.bin", true));
  EXPECT_EQ(e->Outcome, TRecoveryOutcome::Written);
  EXPECT_EQ(ClustersOf(Host.Files["D:\\end.bin"]), (std::vector<uint32_t>{4998, 4999, 5001}));
}

TEST_F(FatRecoveryTest, AnIndexThatDoesNotFollowRestartsFromTheStart) {
  auto e = Engine();
  TFileRec r = Erased(100, 10 * 4096);
  ASSERT_TRUE(e->OpenVolume());
  e->BeginRead(r);
  std::vector<uint8_t> Buffer(4096);
  ASSERT_TRUE(e->ReadCluster(r, 2, Buffer.data()));
  EXPECT_EQ(Buffer[0], 102);
  ASSERT_TRUE(e->ReadCluster(r, 5, Buffer.data()));
  EXPECT_EQ(Buffer[0], 105);
  ASSERT_TRUE(e->ReadCluster(r, 6, Buffer.data()));
  EXPECT_EQ(Buffer[0], 106);
  e->CloseVolume();
}

TEST_F(FatRecoveryTest, DamageCountsTheEntrysClustersInUse) {
  Disk.Use(201);
  auto e = Engine();
  ASSERT_TRUE(e->OpenVolume());
  EXPECT_EQ(e->DamagePercent(200, 3 * 4096), 33);
  EXPECT_EQ(e->DamagePercent(200, 1), 0);
  EXPECT_EQ(e->DamagePercent(201, 4096), 100);
  EXPECT_EQ(e->DamagePercent(201, 4097), 50);
  EXPECT_EQ(e->DamagePercent(200, 0), 0);
  // One cluster in use among 150 is damage all the same: smart mode steps over it.
  EXPECT_EQ(e->DamagePercent(200, 150 * 4096), 1);
  EXPECT_EQ(e->DamagePercent(202, 150 * 4096), 0);
  TFileRec Large = Erased(200, 150 * 4096);
  e->AnalyzeEntry(Large);
  EXPECT_EQ(Large.Damage, 1);
  ASSERT_TRUE(e->RecoverEntry(Large, "D:\\large.bin", true));
  const std::vector<uint32_t> Read = ClustersOf(Host.Files["D:\\large.bin"]);
  ASSERT_EQ(Read.size(), 150u);
  EXPECT_EQ(Read[1], 202u) << "cluster 201 is stepped over";
  EXPECT_EQ(Read[149], 350u);
  TFileRec Zero = Erased(200, 0);
  e->AnalyzeEntry(Zero);
  EXPECT_FALSE(Zero.DamageKnown);
  TMapKind Kind = TMapKind::PerCluster;
  uint32_t Count = 9;
  EXPECT_EQ(e->GetClusterMap(Zero, Kind, Count), nullptr);
  EXPECT_EQ(Kind, TMapKind::None);
}

TEST_F(FatRecoveryTest, ClusterMapsByReadingMode) {
  Disk.Use(301);
  auto e = Engine();
  ASSERT_TRUE(e->OpenVolume());
  TFileRec r = Erased(300, 3 * 4096);
  e->AnalyzeEntry(r);
  e->ReadMode = TReadMode::Consecutive;
  TMapKind Kind = TMapKind::AllFree;
  uint32_t Count = 0;
  auto Map = e->GetClusterMap(r, Kind, Count);
  ASSERT_NE(Map, nullptr);
  EXPECT_EQ(Kind, TMapKind::PerCluster);
  EXPECT_EQ(Count, 3u);
  EXPECT_EQ(Map->GetBit(0), 0);
  EXPECT_EQ(Map->GetBit(1), 1);
  EXPECT_EQ(Map->GetBit(2), 0);
  e->ReadMode = TReadMode::ConsecutiveFree;
  EXPECT_EQ(e->GetClusterMap(r, Kind, Count), nullptr);
  EXPECT_EQ(Kind, TMapKind::AllFree) << "smart mode: the start cluster is free";
  e->ReadMode = TReadMode::FollowTable;
  e->GetClusterMap(r, Kind, Count);
  EXPECT_EQ(Kind, TMapKind::AllUsed);
  TFileRec Folder = r;
  Folder.Attributes = AttrFolder;
  e->GetClusterMap(Folder, Kind, Count);
  EXPECT_EQ(Kind, TMapKind::None);
}

TEST(FatCandidates, UpperHalvesUpToTheClusterCount) {
  TFAT e(3, TestVolume(3), TestContext());
  e.ClusterCount = (4u << 16) | 0x1000;
  EXPECT_EQ(e.Candidates(0x0800), (std::vector<uint32_t>{0x0800, 0x10800, 0x20800, 0x30800, 0x40800}));
  EXPECT_EQ(e.Candidates(0x2000).size(), 4u) << "low half above the count's low half";
  EXPECT_EQ(e.Candidates(0x1001).back(), 0x41001u) << "the last cluster is ClusterCount + 1";
  EXPECT_EQ(e.Candidates(0x1002).size(), 4u);
  e.ClusterCount = 0x1000;
  EXPECT_EQ(e.Candidates(0x0800), (std::vector<uint32_t>{0x0800})) << "FAT12/16: the location itself";
  EXPECT_TRUE(e.Candidates(0x2000).empty());
}

TEST_F(FatRecoveryTest, VariantsForEveryOtherFreeCandidate) {
  // FAT16 has one candidate: no variants, whatever the option.
  auto e = Engine();
  Host.Options["FAT/Variants"] = true;
  TFileRec r = Erased(10, 4096);
  e->Options.Variants = true;
  ASSERT_TRUE(e->OpenVolume());
  EXPECT_EQ(e->Candidates(r.Location).size(), 1u);
  e->CloseVolume();
  EXPECT_TRUE(e->RecoverEntry(r, "D:\\OUT\\photo.jpg", true));
  EXPECT_EQ(Host.Files.size(), 1u) << "host mode never saves variants";
}

TEST_F(FatRecoveryTest, NamesFromTheDiskStayInsideTheChosenFolder) {
  struct Case {
    const char* Name;
    const char* Written;
  } Cases[] = {
      {"..", "D:\\OUT\\__"},        {"a\\..\\..\\x.txt", "D:\\OUT\\a_.._.._x.txt"}, {"C:evil.txt", "D:\\OUT\\C_evil.txt"},
      {"CON", "D:\\OUT\\_CON"},     {"lpt1.txt", "D:\\OUT\\_lpt1.txt"},          {"what?*.jpg", "D:\\OUT\\what__.jpg"},
      {"name. ", "D:\\OUT\\name__"}, {"nul .doc", "D:\\OUT\\_nul .doc"},          {"ok (1).jpg", "D:\\OUT\\ok (1).jpg"},
  };
  for (const Case& c : Cases) {
    EXPECT_EQ("D:\\OUT\\" + SafeFileName(c.Name), c.Written) << c.Name;
    // In host mode the host joins its folder and the listed name; the listing never shows a
    // separator or a colon (the FAT name rules refuse them), so only the last part is the name.
    if (std::string(c.Name).find_first_of("\\:") != std::string::npos) continue;
    auto e = Engine();
    TFileRec r = Erased(10, 100, c.Name);
    Host.Files.clear();
    e->RecoverEntry(r, std::string("D:\\OUT\\") + c.Name, true);
    ASSERT_EQ(Host.Files.size(), 1u) << c.Name;
    EXPECT_EQ(Host.Files.begin()->first, c.Written) << c.Name;
  }
}

namespace {

// A FAT32 volume of 70,000 clusters of one sector: every start cluster at or below 0x1110 has two
// candidates, with upper halves 0 and 1. Cluster c begins with c.
struct TVolume32 {
  std::vector<uint8_t> Bytes;
  static constexpr uint32_t Reserved = 32, FatSize = 548, Clusters = 70000;
  TVolume32() : Bytes((Reserved + 2 * FatSize + Clusters) * 512, 0) {
    Put16(Bytes, 11, 512);
    Bytes[13] = 1;
    Put16(Bytes, 14, Reserved);
    Bytes[16] = 2;
    Put32(Bytes, 32, Reserved + 2 * FatSize + Clusters);
    Put32(Bytes, 36, FatSize);
    Put32(Bytes, 44, 2);
    Put32(Bytes, Reserved * 512 + 8, 0x0FFFFFFF);  // the root's one cluster
    for (uint32_t c = 2; c < Clusters + 2; ++c) Put32(Bytes, Offset(c), c);
  }
  static size_t Offset(uint32_t c) { return (Reserved + 2 * FatSize + (c - 2)) * 512; }
  void Use(uint32_t c) { Put32(Bytes, Reserved * 512 + 4 * c, 0x0FFFFFFF); }
};

class TInteractiveHost : public TWriterHost {
 public:
  bool ChooseDestination(TFileSystem& Engine, std::string& Folder) override {
    static_cast<TFAT&>(Engine).Options.Variants = true;
    Folder = "E:\\Recovered\\";
    return true;
  }
};

std::vector<uint8_t> SignatureTable() { return ReadFile(QUENRITH_FTP_TABLE); }

}  // namespace

TEST(FatMatching, VariantsAndTypeMatchingOnFat32) {
  TInteractiveHost Host;
  SetTestHost(&Host);
  TVolume32 Disk;
  // A PNG begins in the cluster with upper half 1; its low half is all the entry kept.
  const uint8_t Png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  std::copy(std::begin(Png), std::end(Png), Disk.Bytes.begin() + static_cast<long>(TVolume32::Offset(0x10100)));
  TVolumeSlot Slot;
  TVolumeSlot::Next() = Disk.Bytes;
  // The signatures the engines are made with (type matching below).
  const std::vector<uint8_t> Table = SignatureTable();
  FileTypeChecker = std::make_unique<TFTChecker>();
  ASSERT_TRUE(FileTypeChecker->LoadTable(Table.data(), static_cast<uint32_t>(Table.size())));
  TFAT e(4, TestVolume(4), TestContext());
  ASSERT_EQ(e.FatType, Fat32);
  ASSERT_EQ(e.ClusterCount, TVolume32::Clusters);

  // Interactive recovery of an uncertain file saves one variant per other free candidate.
  TFileRec Doc;
  Doc.Name = "letter.doc";
  Doc.Location = 0x0200;
  Doc.Size = 1000;
  Doc.Erased = 1;
  ASSERT_TRUE(e.RecoverEntry(Doc, "letter.doc", false));
  ASSERT_EQ(Host.Files.size(), 2u);
  EXPECT_EQ(Host.Files["E:\\Recovered\\letter.doc"][0], 0x00);
  EXPECT_EQ(Host.Files["E:\\Recovered\\letter.doc"][1], 0x02) << "item 0 reads its own start cluster";
  ASSERT_EQ(Host.Files.count("E:\\Recovered\\letter.doc_variant_001.doc"), 1u);
  EXPECT_EQ(Host.Files["E:\\Recovered\\letter.doc_variant_001.doc"][2], 0x01) << "the variant reads 0x10200";

  // No variant for a candidate now in use.
  Host.Files.clear();
  TVolumeSlot::Next() = Disk.Bytes;
  Disk.Use(0x10200);
  TVolumeSlot::Next() = Disk.Bytes;
  TFAT Used(4, TestVolume(4), TestContext());
  ASSERT_TRUE(Used.RecoverEntry(Doc, "letter.doc", false));
  EXPECT_EQ(Host.Files.size(), 1u);

  // Type matching moves the start to the candidate whose first sector is a PNG.
  TFileRec Picture;
  Picture.Name = "diagram.png";
  Picture.Location = 0x0100;
  Picture.Size = 3000;
  Picture.Erased = 1;
  e.AnalyzeEntry(Picture);
  EXPECT_EQ(Picture.Location, 0x10100u);
  EXPECT_TRUE(Picture.HasMark(MarkStartByType));
  EXPECT_EQ(Picture.ListedAttributes(), AttrListedMark) << "the listing shows the mark";
  // A type the candidates do not show leaves the entry as it was.
  TFileRec Zip = Picture;
  Zip.Name = "archive.zip";
  Zip.Location = 0x0100;
  Zip.Attributes = 0;
  Zip.Marks = 0;
  e.AnalyzeEntry(Zip);
  EXPECT_EQ(Zip.Location, 0x0100u);
  EXPECT_FALSE(Zip.HasMark(MarkStartByType));
  FileTypeChecker.reset();
  SetTestHost(nullptr);
}

TEST(FatMatching, FolderStartsAndDotEntries) {
  std::vector<uint8_t> s(512, 0);
  auto Dot = [&](size_t at, const char* Name) {
    memcpy(&s[at], Name, 11);
    s[at + 11] = 0x10;
  };
  Dot(0, ".          ");
  Dot(32, "..         ");
  const TByteReader Sector(s.data(), s.size());
  EXPECT_TRUE(TFAT::IsFolderStart(Sector));
  s[0] = 0xE5;
  EXPECT_TRUE(TFAT::IsFolderStart(Sector)) << "an erased folder's dot entry";
  s[32] = 0xE5;
  EXPECT_FALSE(TFAT::IsFolderStart(Sector)) << "the second must still start with a dot";
  s[32] = '.';
  s[11] = 0x20;
  EXPECT_FALSE(TFAT::IsFolderStart(Sector));
  s[11] = 0x10;
  Put16(s, 16, 0x5678);
  Put16(s, 14, 0x1234);
  s[13] = 50;
  TFileRec Folder;
  Folder.CreateDate = 0x5678;
  Folder.CreateTime = 0x1234;
  Folder.CreateTimeFine = 50;
  EXPECT_TRUE(TFAT::DotEntryMatches(Folder, Sector));
  Folder.CreateTimeFine = 51;
  EXPECT_FALSE(TFAT::DotEntryMatches(Folder, Sector));
}

namespace {

// A short directory entry: erased when Name begins with 0xE5.
std::vector<uint8_t> Entry(const char* Name83, uint8_t Attributes, uint16_t Cluster, uint32_t Size) {
  std::vector<uint8_t> e(32, 0);
  memcpy(e.data(), Name83, 11);
  e[11] = Attributes;
  Put16(e, 16, (43 << 9) | (5 << 5) | 17);  // 2023-05-17
  Put16(e, 24, (43 << 9) | (5 << 5) | 17);
  Put16(e, 26, Cluster);
  Put32(e, 28, Size);
  return e;
}

class ErasedFolderTest : public FatRecoveryTest {
 protected:
  // An erased folder ALBUM at cluster 500 whose first cluster is full of erased files.
  void SetUp() override {
    FatRecoveryTest::SetUp();
    auto Root = Entry("\xE5LBUM      ", 0x10, 500, 0);
    std::copy(Root.begin(), Root.end(), Disk.Bytes.begin() + 41 * 512);
    Fill(500, 2, 128, 0);
  }
  // Entries From..From+Count-1 of the folder's listing, in cluster c from slot First on.
  void Fill(uint32_t c, size_t First, size_t Count, int From) {
    uint8_t* p = Disk.Bytes.data() + TVolume16::Offset(c);
    memset(p, 0, 4096);
    if (First == 2) {
      // ALBUM's own, or those of a subfolder of ALBUM: ".." holds the parent's cluster, 0 for the root.
      auto Dot = Entry(".          ", 0x10, static_cast<uint16_t>(c), 0);
      auto DotDot = Entry("..         ", 0x10, c == 500 ? 0 : 500, 0);
      std::copy(Dot.begin(), Dot.end(), p);
      std::copy(DotDot.begin(), DotDot.end(), p + 32);
    }
    for (size_t i = First; i < Count; ++i) {
      char Name[12];
      snprintf(Name, sizeof(Name), "\xE5%07dJPG", From + static_cast<int>(i - First));
      auto e = Entry(Name, 0x20, static_cast<uint16_t>(1000 + i), 100);
      std::copy(e.begin(), e.end(), p + 32 * i);
    }
  }
  size_t Listed() {
    auto e = Engine();
    EXPECT_TRUE(e->ScanPath("D:\\-LBUM\\", TScanMode::KeepTree));
    EXPECT_TRUE(e->WalkPath("D:\\-LBUM\\"));
    size_t n = 0;
    for (TFileRec* c = e->Current->FirstChild; c != nullptr; c = c->NextSibling) ++n;
    return n;
  }
};

}  // namespace

TEST_F(ErasedFolderTest, OneClusterWhenTheNextHoldsOtherData) { EXPECT_EQ(Listed(), 126u); }

TEST_F(ErasedFolderTest, GoesOnIntoFollowingFreeClustersThatReadAsDirectoryData) {
  Fill(501, 0, 40, 126);  // 40 more entries, then the end mark
  Fill(502, 0, 128, 500); // a directory-like cluster after the end: not part of this folder
  EXPECT_EQ(Listed(), 166u);
}

TEST_F(ErasedFolderTest, StepsOverClustersNowInUse) {
  Disk.Use(501);
  Fill(502, 0, 10, 126);
  EXPECT_EQ(Listed(), 136u);
}

TEST_F(ErasedFolderTest, TheFirstClusterOfAnotherFolderEndsIt) {
  Fill(501, 2, 40, 126);  // "." and "..", then entries: a subfolder made right after it
  EXPECT_EQ(Listed(), 126u);
}

TEST_F(ErasedFolderTest, AnEmptyOrImplausibleClusterEndsTheFolder) {
  Fill(501, 0, 0, 0);  // zeros: free space, not directory data
  EXPECT_EQ(Listed(), 126u);
  Fill(501, 0, 40, 126);
  Disk.Bytes[TVolume16::Offset(501) + 32 * 5 + 11] = 0x7F;  // attributes no entry can have
  EXPECT_EQ(Listed(), 126u);
}

TEST_F(FatRecoveryTest, UnreadableClustersAreReportedNotHidden) {
  // The image ends inside the file: its last cluster cannot be read.
  Disk.Bytes.resize(TVolume16::Offset(4001));
  auto e = Engine();
  TFileRec r = Erased(3999, 3 * 4096);
  EXPECT_TRUE(e->RecoverEntry(r, "D:\\cut.bin", true));
  EXPECT_EQ(e->Outcome, TRecoveryOutcome::ReadError);
  const auto& File = Host.Files["D:\\cut.bin"];
  ASSERT_EQ(File.size(), 3u * 4096) << "the rest still comes back";
  EXPECT_EQ(ClustersOf(File), (std::vector<uint32_t>{3999, 4000, 0}));
  // A volume that cannot be opened at all.
  e->Volume.reset();
  EXPECT_FALSE(e->RecoverEntry(r, "D:\\none.bin", true));
  EXPECT_EQ(e->Outcome, TRecoveryOutcome::ReadError);
  EXPECT_EQ(Host.Files.count("D:\\none.bin"), 0u);
}

namespace {

// An erased file filed under Folder as the scan files it.
TFileRec* ErasedFile(TFAT& e, TFileRec* Folder, const std::string& Name, uint32_t Location, uint32_t Size) {
  auto* r = new TFileRec;
  r->Parent = Folder;
  r->SetNames(Name, Name);
  r->UpperName = e.Host.UpperCase(Name);
  r->Location = Location;
  r->Size = Size;
  r->SizeForm = TSizeForm::Unsigned;
  r->Erased = 1;
  e.Entries.AddUniqueChild(r);
  return r;
}

TFileRec* ExistingFolder(TFAT& e, const std::string& Name, uint32_t Location) {
  TFileRec* f = ErasedFile(e, &e.Root, Name, Location, 0);
  f->Erased = 0;
  f->Attributes = AttrFolder;
  return f;
}

}  // namespace

// The inference's rules on a FAT32 volume of 70,000 one-sector clusters, where a start whose
// upper half was cleared has two candidates (upper halves 0 and 1); each case in a folder of its
// own, whose start has upper half 0.
TEST(FatInference, TheAllocationAroundAFileDecidesItsStart) {
  TInteractiveHost Host;
  SetTestHost(&Host);
  TVolume32 Disk;
  // Live data over the low candidate of one file.
  Disk.Use(0x0300);
  Disk.Use(0x0301);
  TVolumeSlot Slot;
  TVolumeSlot::Next() = Disk.Bytes;
  TFAT e(4, TestVolume(4), TestContext());
  ASSERT_EQ(e.ClusterCount, TVolume32::Clusters);
  ASSERT_TRUE(e.Options.Infer);

  // A sibling whose stored start kept its upper half ends where one candidate begins.
  TFileRec* Follows = ExistingFolder(e, "Follows", 3);
  ErasedFile(e, Follows, "first.bin", 0x10100, 3 * 512);
  TFileRec* Second = ErasedFile(e, Follows, "second.bin", 0x0103, 1000);
  // One candidate lies on live data.
  TFileRec* Live = ExistingFolder(e, "Live", 4);
  TFileRec* OverLive = ErasedFile(e, Live, "moved.dat", 0x0300, 1000);
  // Nothing tells the two candidates apart but the folder's upper half: too little to decide.
  TFileRec* Even = ExistingFolder(e, "Even", 5);
  TFileRec* Tie = ErasedFile(e, Even, "tie.dat", 0x0500, 1000);

  e.AnalyzeEntry(*Second);
  EXPECT_EQ(Second->Location, 0x10103u) << "right after the sibling's run";
  ASSERT_NE(e.StartDecisionOf(*Second), nullptr);
  EXPECT_EQ(e.StartDecisionOf(*Second)->How, TFAT::TStartFound::Inferred);
  TFileRec Copy = *Second;
  ASSERT_EQ(e.StartDecisionOf(Copy), e.StartDecisionOf(*Second)) << "a copy finds its record's decision";

  e.AnalyzeEntry(*OverLive);
  EXPECT_EQ(OverLive->Location, 0x10300u) << "the free candidate, not the one over live data";
  EXPECT_EQ(e.StartDecisionOf(*OverLive)->How, TFAT::TStartFound::Inferred);

  e.AnalyzeEntry(*Tie);
  const TFAT::TStartDecision* d = e.StartDecisionOf(*Tie);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->How, TFAT::TStartFound::Uncertain);
  EXPECT_EQ(Tie->Location, 0x0500u) << "the better of the two";
  EXPECT_EQ(d->Others, std::vector<uint32_t>{0x10500u});
  // Interactive recovery writes the other one as a variant.
  TFileRec TieCopy = *Tie;
  ASSERT_TRUE(e.RecoverEntry(TieCopy, "tie.dat", false));
  ASSERT_EQ(Host.Files.count("E:\\Recovered\\tie.dat_variant_001.dat"), 1u);
  EXPECT_EQ(Host.Files["E:\\Recovered\\tie.dat_variant_001.dat"][2], 0x01) << "the variant reads 0x10500";

  // With inference off the entries keep what they hold.
  TVolumeSlot::Next() = Disk.Bytes;
  TFAT Off(4, TestVolume(4), TestContext());
  Off.Options.Infer = false;
  TFileRec* F = ExistingFolder(Off, "Follows", 3);
  ErasedFile(Off, F, "first.bin", 0x10100, 3 * 512);
  TFileRec* Kept = ErasedFile(Off, F, "second.bin", 0x0103, 1000);
  Off.AnalyzeEntry(*Kept);
  EXPECT_EQ(Kept->Location, 0x0103u);
  EXPECT_EQ(Off.StartDecisionOf(*Kept), nullptr);
  SetTestHost(nullptr);
}

// A folder of as many erased files as a FAT32 folder holds (65,536 entries), on a volume all of
// whose clusters are free and on one where none is: deciding them takes reads in proportion to
// the files, as for a sixteenth of them.
TEST(FatInference, TheReadsGrowWithTheFolderNotFaster) {
  TRecordingHost Host;
  SetTestHost(&Host);
  for (const bool Full : {false, true}) {
    SCOPED_TRACE(Full ? "no cluster free" : "every cluster free");
    TVolume32 Disk;
    if (Full)
      for (uint32_t c = 3; c < TVolume32::Clusters + 2; ++c) Disk.Use(c);
    int Reads[2] = {0, 0};
    const uint32_t Counts[2] = {4096, 65536};
    for (int k = 0; k < 2; ++k) {
      TVolumeSlot Slot;
      TVolumeSlot::Next() = Disk.Bytes;
      TFAT e(4, TestVolume(4), TestContext());
      TFileRec* Folder = ExistingFolder(e, "Many", 3);
      TFileRec* First = nullptr;
      for (uint32_t i = 0; i < Counts[k]; ++i) {
        char Name[16];
        snprintf(Name, sizeof(Name), "f%05u.bin", i);
        TFileRec* r = ErasedFile(e, Folder, Name, 2 + (i % 0x1100), 512);
        if (First == nullptr) First = r;
      }
      auto* Volume = static_cast<TMemoryVolume*>(e.Volume.get());
      const int Before = Volume->Reads;
      e.AnalyzeEntry(*First);
      Reads[k] = Volume->Reads - Before;
      ASSERT_NE(e.StartDecisionOf(*First), nullptr);
      EXPECT_EQ(e.StartDecisions.size(), Counts[k]) << "every file of the folder decided";
    }
    EXPECT_GT(Reads[0], 0);
    EXPECT_LE(Reads[1], 16 * Reads[0] + 16 * Reads[0] / 4) << Reads[0] << " reads for 4,096 files";
  }
  SetTestHost(nullptr);
}

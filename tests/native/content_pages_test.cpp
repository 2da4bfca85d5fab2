// The content folder's entries and the pages of a carved file, recorded through a stand-in page:
// the rescan entry first in the folder and the folder the same after a rescan, the general page's
// facts for each way an end is found, and the cluster page's map of clusters in use now, held to
// The Sleuth Kit's blkstat on the carving images of FAT32, NTFS and exFAT.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "disk/dos_time.h"
#include "disk/image_volume.h"
#include "engine/property_page.h"
#include "engine/tree_walk.h"
#include "engine_context.h"
#include "exfat/exfat.h"
#include "fat/fat.h"
#include "fixture_required.h"
#include "memory_volume.h"
#include "ntfs/ntfs.h"
#include "settings/text_ids.h"
#include "command_output.h"
#include "text_page.h"

namespace {

std::string Id(int TextId) { return "#" + std::to_string(TextId); }

// The made-up folders' path as the engine names it, from the drive's root ("X:\## ...\").
std::string ContentPath(TFileSystem& Engine) {
  return std::string(1, Engine.DriveLetter) + ":\\" + Engine.Host.UpperCase(Engine.Host.AnsiText(TXT_FOUND_BY_CONTENT)) + "\\";
}

// The children of a folder of the tree, by name.
std::vector<TFileRec*> Children(TFileRec* Folder) {
  std::vector<TFileRec*> Out;
  for (TFileRec* e = Folder != nullptr ? Folder->FirstChild : nullptr; e != nullptr; e = e->NextSibling) Out.push_back(e);
  return Out;
}

// The carved file named in folder Format of the content folder, after the engine filed it.
TFileRec* CarvedEntry(TFileSystem& Engine, const std::string& Format, const std::string& Name) {
  if (!Engine.ScanFor(ContentPath(Engine) + Engine.Host.UpperCase(Format) + "\\", TScanMode::KeepTree)) return nullptr;
  if (!Engine.WalkPath(ContentPath(Engine) + Engine.Host.UpperCase(Format) + "\\")) return nullptr;
  for (TFileRec* e : Children(Engine.Current))
    if (e->Name == Name) return e;
  return nullptr;
}

TCarvedFile MadeCarved(const char* Extension, uint32_t Start, std::vector<TClusterRun> Runs, uint64_t Size) {
  TCarvedFile c;
  c.Extension = Extension;
  c.StartCluster = Start;
  c.Runs = std::move(Runs);
  c.Size = Size;
  return c;
}

const TCarveFormat ZipLike = {"zip", 1u << 30, true, nullptr, nullptr};
const TCarveFormat BmpLike = {"bmp", 1u << 30, false, nullptr, nullptr};

std::unique_ptr<TFileSystem> CarveImageEngine(const std::string& Name) {
  const std::string Path = FixturesFolder() + "carve-" + Name + ".img";
  if (Name == "fat32") return std::make_unique<TFAT>(17, std::make_unique<TImageVolume>(Path), TestContext());
  if (Name == "ntfs") return std::make_unique<TNTFS>(17, std::make_unique<TImageVolume>(Path), TestContext());
  return std::make_unique<TExFat>(17, std::make_unique<TImageVolume>(Path), TestContext());
}

bool HaveCarveImage(const std::string& Name) {
  return !FixturesFolder().empty() && std::ifstream(FixturesFolder() + "carve-" + Name + ".img").good() &&
         !CommandOutput("command -v blkstat").empty();
}

}  // namespace

// After a scan the content folder begins with the rescan entry, then a folder per format; a
// rescan (ForgetCarved and the folder entered again) files the same entries again.
TEST(ContentFolder, TheRescanEntryComesFirstAndTheFolderIsTheSameAfterARescan) {
  if (!HaveCarveImage("fat32")) FIXTURE_MISSING("no carve-fat32.img or no blkstat");
  auto Engine = CarveImageEngine("fat32");
  ASSERT_TRUE(Engine->Valid);
  ASSERT_TRUE(Engine->ScanFor(ContentPath(*Engine), TScanMode::Rescan));
  ASSERT_TRUE(Engine->CarveDone);
  ASSERT_TRUE(Engine->WalkPath(ContentPath(*Engine)));
  auto Listing = [&] {
    std::vector<std::string> Names;
    for (TFileRec* e : Children(Engine->Current)) {
      Names.push_back(e->Name);
      for (TFileRec* f : Children(e)) Names.push_back(e->Name + "\\" + f->Name + " " + std::to_string(f->Size));
    }
    return Names;
  };
  const std::vector<TFileRec*> First = Children(Engine->Current);
  ASSERT_FALSE(First.empty());
  EXPECT_EQ(First[0]->Kind, TEntryKind::Rescan);
  EXPECT_EQ(First[0]->Name, RescanEntryText(Id(TXT_RESCAN_DISK)));
  EXPECT_FALSE(First[0]->IsFolder());
  EXPECT_EQ(First[0]->Parent, Engine->Current);
  for (size_t i = 1; i < First.size(); ++i) EXPECT_EQ(First[i]->Kind, TEntryKind::ContentFolder) << First[i]->Name;
  const std::vector<std::string> Before = Listing();
  // The carved files, each in the folder of its extension, as many as the scan found.
  size_t Files = 0;
  for (TFileRec* Folder : First)
    for (TFileRec* f : Children(Folder)) {
      ++Files;
      ASSERT_NE(Engine->CarvedOf(*f), nullptr);
      EXPECT_EQ(Engine->CarvedOf(*f)->Extension, Folder->Name);
    }
  EXPECT_EQ(Files, Engine->Carved.size());

  Engine->ForgetCarved();
  EXPECT_FALSE(Engine->CarveDone);
  ASSERT_TRUE(Engine->ScanFor(ContentPath(*Engine), TScanMode::KeepTree));
  ASSERT_TRUE(Engine->CarveDone) << "entering the folder again carves again";
  ASSERT_TRUE(Engine->WalkPath(ContentPath(*Engine)));
  EXPECT_EQ(Listing(), Before);
}

// The general page: the facts of each way the end is found, whole or cut short, with and without
// a date from the content, and the subtype beside the format that found it.
TEST(CarvedPage, TheGeneralPageShowsWhatTheScanFoundOut) {
  if (!HaveCarveImage("fat32")) FIXTURE_MISSING("no carve-fat32.img or no blkstat");
  auto Engine = CarveImageEngine("fat32");
  ASSERT_TRUE(Engine->Valid);
  ASSERT_TRUE(Engine->ScanFor(ContentPath(*Engine), TScanMode::Rescan));
  struct TCase {
    TCarveEnd End;
    bool Complete;
    uint16_t Date, Time;
    const char* Extension;
    const TCarveFormat* Format;
    const char* FormatText;
    int EndText;
  };
  const uint16_t Date = EncodeDosDate(2019, 7, 14), Time = EncodeDosTime(9, 41, 30);
  const TCase Cases[] = {
      {TCarveEnd::SizeField, true, 0, 0, "bmp", &BmpLike, "bmp", TXT_CARVE_END_SIZE_FIELD},
      {TCarveEnd::Walk, true, Date, Time, "docx", &ZipLike, "docx (zip)", TXT_CARVE_END_WALK},
      {TCarveEnd::Trailer, false, Date, 0, "zip", &ZipLike, "zip", TXT_CARVE_END_TRAILER},
      {TCarveEnd::MaxSize, false, 0, 0, "bmp", nullptr, "bmp", TXT_CARVE_END_MAX_SIZE},
  };
  Engine->ForgetCarved();
  const uint32_t Cluster = Engine->BytesPerCluster;
  for (uint32_t i = 0; i < std::size(Cases); ++i) {
    const TCase& c = Cases[i];
    // Fragmented: two runs, the second one cluster.
    TCarvedFile f = MadeCarved(c.Extension, 5000 + 100 * i, {{5000 + 100 * i, 3 + i}, {9000 + i, 1}}, uint64_t{Cluster} * (3 + i) + 17);
    f.End = c.End;
    f.Complete = c.Complete;
    f.Format = c.Format;
    f.DosDate = c.Date;
    f.DosTime = c.Time;
    Engine->Carved.push_back(f);
  }
  Engine->CarveDone = true;
  for (uint32_t i = 0; i < std::size(Cases); ++i) {
    const TCase& c = Cases[i];
    char Name[32];
    snprintf(Name, sizeof(Name), "c%08u.%s", 5000 + 100 * i, c.Extension);
    SCOPED_TRACE(Name);
    TFileRec* e = CarvedEntry(*Engine, c.Extension, Name);
    ASSERT_NE(e, nullptr);
    TTextPage Page;
    Engine->FillCarvedPage(Page, *e);
    const std::string Folder = "Q:\\" + Id(TXT_FOUND_BY_CONTENT) + "\\" + c.Extension + "\\";
    EXPECT_EQ(Page.Text(IDC_ENTRY_NAME), Name);
    EXPECT_EQ(Page.Text(IDC_ENTRY_LOCATION), Id(TXT_LOCATED_IN) + Folder);
    EXPECT_EQ(Page.IconPath, Folder + Name);
    EXPECT_EQ(Page.Text(IDC_ENTRY_SIZE), std::to_string(uint64_t{Cluster} * (3 + i) + 17) + " " + Id(TXT_BYTES));
    const std::string When = c.Date == 0 ? Id(TXT_CARVED_NO_DATE)
                                         : Engine->Host.DateText(c.Date) + "      " + (c.Time == 0 ? "00:00:00" : "09:41:30");
    EXPECT_EQ(Page.Text(IDC_ENTRY_MODIFIED), When);
    EXPECT_EQ(Page.Text(IDC_CARVED_FORMAT), c.FormatText);
    EXPECT_EQ(Page.Text(IDC_CARVED_START), std::to_string(5000 + 100 * i));
    EXPECT_EQ(Page.Text(IDC_CARVED_CLUSTERS), std::to_string(3 + i + 1));
    EXPECT_EQ(Page.Text(IDC_CARVED_END), Id(c.EndText));
    EXPECT_EQ(Page.Text(IDC_CARVED_STATE), Id(c.Complete ? TXT_CARVED_COMPLETE : TXT_CARVED_CUT_SHORT));
  }
  // An entry that is no carved file gets no carved facts, and no map.
  TFileRec Plain = *CarvedEntry(*Engine, "bmp", "c00005000.bmp");
  Plain.Kind = TEntryKind::Found;
  TTextPage Page;
  Engine->FillCarvedPage(Page, Plain);
  EXPECT_EQ(Page.Texts.count(IDC_CARVED_FORMAT), 0u);
  TTextPage Clusters;
  EXPECT_EQ(Engine->FillCarvedClusterPage(Clusters, Plain).Kind, TMapKind::None);
}

// The cluster page maps which of the carved file's clusters existing data occupies now: runs over
// the first data clusters (the file system's own and the file written after the format) and over
// free ones at the end of the volume, held to blkstat cluster by cluster.
class CarvedClusterPage : public testing::TestWithParam<const char*> {};

TEST_P(CarvedClusterPage, MapsTheClustersInUseNowAsTheSleuthKitAllocatesThem) {
  const std::string Name = GetParam();
  if (!HaveCarveImage(Name)) FIXTURE_MISSING("no carve image or no blkstat");
  const std::string Path = FixturesFolder() + "carve-" + Name + ".img";
  auto Engine = CarveImageEngine(Name);
  ASSERT_TRUE(Engine->Valid);
  ASSERT_TRUE(Engine->ScanFor(ContentPath(*Engine), TScanMode::Rescan));
  ASSERT_TRUE(Engine->OpenVolume());
  std::unique_ptr<TCarveDisk> Disk = Engine->MakeCarveDisk();
  ASSERT_NE(Disk, nullptr);
  const uint32_t First = Disk->FirstCluster(), End = Disk->EndCluster();
  Disk.reset();
  Engine->ForgetCarved();
  // Twelve clusters from the first on, and eight up to the last but two.
  Engine->Carved.push_back(MadeCarved("bin", First, {{First, 12}, {End - 10, 8}}, 20ull * Engine->BytesPerCluster));
  Engine->CarveDone = true;
  char FileName[32];
  snprintf(FileName, sizeof(FileName), "c%08u.bin", First);
  TFileRec* e = CarvedEntry(*Engine, "bin", FileName);
  ASSERT_NE(e, nullptr);
  // As the sheet does: the volume open while its pages are filled.
  ASSERT_TRUE(Engine->OpenVolume());
  TTextPage Page;
  const TClusterMap Map = Engine->FillCarvedClusterPage(Page, *e);
  Engine->CloseVolume();

  EXPECT_EQ(Page.Text(IDC_MAP_START), std::to_string(First));
  EXPECT_EQ(Page.Text(IDC_MAP_COUNT), "20");
  EXPECT_EQ(Page.Text(IDC_MAP_CLUSTER_SIZE), std::to_string(Engine->BytesPerCluster) + " " + Id(TXT_BYTES));
  ASSERT_EQ(Map.Kind, TMapKind::PerCluster);
  ASSERT_EQ(Map.Count, 20u);
  ASSERT_NE(Map.Usage, nullptr);
  EXPECT_EQ(Map.Text, "");
  // The address blkstat takes: NTFS's clusters as they are, FAT's and exFAT's data sectors.
  const std::string Fs = CommandOutput("fsstat '" + Path + "'");
  uint64_t Area = 0, PerCluster = 1;
  if (Name != "ntfs") {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(Fs, m, std::regex("\\*\\* Cluster (Area|Heap): (\\d+)")));
    Area = std::stoull(m[2].str());
    PerCluster = Engine->BytesPerCluster / 512;
  }
  std::vector<uint32_t> Clusters;
  for (uint32_t k = 0; k < 12; ++k) Clusters.push_back(First + k);
  for (uint32_t k = 0; k < 8; ++k) Clusters.push_back(End - 10 + k);
  uint32_t Used = 0;
  for (uint32_t k = 0; k < Clusters.size(); ++k) {
    const uint64_t Address = Name == "ntfs" ? Clusters[k] : Area + uint64_t{Clusters[k] - 2} * PerCluster;
    const std::string Stat = CommandOutput("blkstat '" + Path + "' " + std::to_string(Address));
    ASSERT_NE(Stat.find("llocated"), std::string::npos) << Stat;
    const bool Allocated = Stat.find("Not Allocated") == std::string::npos;
    Used += Allocated;
    EXPECT_EQ(Map.Usage->GetBit(k), Allocated) << "cluster " << Clusters[k];
  }
  ASSERT_GT(Used, 0u) << "the file system's first clusters are in use";
  ASSERT_LT(Used, 20u) << "the volume's last clusters are free";
  EXPECT_EQ(Page.Text(IDC_MAP_DAMAGE), std::to_string(Used * 100 / 20) + "%");
}

INSTANTIATE_TEST_SUITE_P(Images, CarvedClusterPage, testing::Values("fat32", "ntfs", "exfat"));

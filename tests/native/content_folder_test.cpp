// The folder of files found by content on real volumes: FAT32, NTFS and exFAT images full of
// sample files of every format, quick-formatted (tests/fixtures/make-carve-images). Entering the
// folder carves the free clusters; every sample that lay whole and contiguous comes back byte
// for byte under the folder of its format, named by its start cluster; erased files the file
// system still lists are not found twice; the result outlives the tree's rescans until it is
// dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disk/image_volume.h"
#include "engine/tree_walk.h"
#include "exfat/exfat.h"
#include "fat/fat.h"
#include "ntfs/ntfs.h"
#include "settings/text_ids.h"
#include "engine_context.h"
#include "fixture_required.h"
#include "memory_volume.h"
#include "sha256.h"

namespace {

struct TSample {
  std::string Format, Sha, Name;
  uint64_t Size = 0;
  uint32_t Start = 0;
  bool Whole = false;  // contiguous and not overwritten: must come back
};

std::string FixturePath(const std::string& Name) {
  const char* Folder = getenv("QUENRITH_FIXTURES");
  return std::string(Folder != nullptr ? Folder : "build/fixtures") + "/" + Name;
}

std::vector<TSample> ReadSamples(const std::string& Path) {
  std::vector<TSample> Samples;
  std::ifstream In(Path);
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    std::istringstream Fields(Line);
    TSample s;
    std::string Contiguous, Intact;
    if (!std::getline(Fields, s.Format, '\t')) continue;
    std::string Size, Start;
    std::getline(Fields, Size, '\t');
    std::getline(Fields, s.Sha, '\t');
    std::getline(Fields, Start, '\t');
    std::getline(Fields, Contiguous, '\t');
    std::getline(Fields, Intact, '\t');
    std::getline(Fields, s.Name, '\t');
    s.Size = std::stoull(Size);
    s.Start = static_cast<uint32_t>(std::stoul(Start));
    s.Whole = Contiguous == "yes" && Intact == "yes";
    Samples.push_back(s);
  }
  return Samples;
}

std::unique_ptr<TFileSystem> OpenImage(const std::string& Kind, const std::string& Path) {
  auto Volume = std::make_unique<TImageVolume>(Path, 0, UINT64_MAX);
  if (Kind == "ntfs") return std::make_unique<TNTFS>(17, std::move(Volume), TestContext());
  if (Kind == "exfat") return std::make_unique<TExFat>(17, std::move(Volume), TestContext());
  return std::make_unique<TFAT>(17, std::move(Volume), TestContext());
}

// The content folder's path: the test host names every text by its id.
const std::string ContentFolder = "Q:\\" + std::to_string(TXT_FOUND_BY_CONTENT) + "\\";

struct TCarvedCopy {
  std::string Folder, Name;
  uint64_t Listed = 0;
  std::vector<uint8_t> Bytes;
  TRecoveryOutcome Outcome = TRecoveryOutcome::Written;
};

// Every carved file of the opened content folder, recovered through the writer.
std::vector<TCarvedCopy> RecoverAll(TFileSystem& Engine, TCaptureHost& Host, TFileRec* First) {
  std::vector<TCarvedCopy> Copies;
  for (TFileRec* Folder = First; Folder != nullptr; Folder = Folder->NextSibling) {
    if (Folder->Kind != TEntryKind::ContentFolder) continue;
    for (TFileRec* e = Folder->FirstChild; e != nullptr; e = e->NextSibling) {
      if (e->Kind != TEntryKind::Carved) continue;
      TFileRec Entry = *e;
      TCarvedCopy c{Folder->Name, e->Name, e->Size, {}, {}};
      Engine.RecoverEntry(Entry, "/out/" + e->Name, true);
      c.Bytes = Host.Data;
      c.Outcome = Engine.Outcome;
      Copies.push_back(std::move(c));
    }
  }
  return Copies;
}

class CarvedImages : public testing::TestWithParam<const char*> {};

TEST_P(CarvedImages, EveryWholeSampleComesBackByteForByteUnderItsFormat) {
  const std::string Kind = GetParam();
  const std::string Image = FixturePath("carve-" + Kind + ".img");
  const std::vector<TSample> Samples = ReadSamples(FixturePath("carve-" + Kind + ".carved"));
  if (Samples.empty() || !std::ifstream(Image).good()) FIXTURE_MISSING("no carving image " << Image);
  TCaptureHost Host;
  THostScope Scope(&Host);
  std::unique_ptr<TFileSystem> Engine = OpenImage(Kind, Image);
  ASSERT_TRUE(Engine->Valid);

  // The root lists the folder; it holds nothing until it is entered.
  TFileRec* First = nullptr;
  ASSERT_TRUE(OpenFolder(*Engine, "Q:\\", TScanMode::Rescan, First));
  EXPECT_FALSE(Engine->CarveDone);
  ASSERT_TRUE(OpenFolder(*Engine, ContentFolder, TScanMode::KeepTree, First));
  EXPECT_TRUE(Engine->CarveDone);
  EXPECT_FALSE(Engine->CarveStopped);

  std::map<std::string, const TCarvedCopy*> BySha;
  const std::vector<TCarvedCopy> Copies = RecoverAll(*Engine, Host, First);
  for (const TCarvedCopy& c : Copies) {
    EXPECT_EQ(c.Bytes.size(), c.Listed) << c.Folder << "\\" << c.Name;
    BySha[Sha256(c.Bytes)] = &c;
  }
  size_t Whole = 0, Back = 0;
  for (const TSample& s : Samples) {
    if (!s.Whole) continue;
    ++Whole;
    auto Found = BySha.find(s.Sha);
    if (Found == BySha.end()) {
      ADD_FAILURE() << Kind << ": " << s.Name << " (" << s.Format << ", " << s.Size << " bytes at cluster " << s.Start
                    << ") did not come back";
      continue;
    }
    ++Back;
    const TCarvedCopy& c = *Found->second;
    EXPECT_EQ(c.Outcome, TRecoveryOutcome::Written) << s.Name;
    EXPECT_EQ(c.Folder, s.Format) << s.Name;
    char Expected[32];
    snprintf(Expected, sizeof(Expected), "c%08u.", s.Start);
    EXPECT_EQ(c.Name, Expected + s.Format) << s.Name;
  }
  EXPECT_GE(Whole, 30u);
  EXPECT_EQ(Back, Whole) << Kind;
}

INSTANTIATE_TEST_SUITE_P(Volumes, CarvedImages, testing::Values("fat32", "ntfs", "exfat"));

TEST(CarvedFiles, ErasedFilesTheTreeListsAreNotFoundAgain) {
  // The stick's erased photos lie whole in free clusters: a scan that did not leave them out
  // would find them at their entries' start clusters.
  const std::string Image = FixturePath("fat32stick.img");
  if (!std::ifstream(Image).good()) FIXTURE_MISSING("no " << Image);
  TCaptureHost Host;
  THostScope Scope(&Host);
  std::unique_ptr<TFileSystem> Engine = OpenImage("fat", Image);
  ASSERT_TRUE(Engine->Valid);
  std::set<uint32_t> ErasedStarts;
  TTreeWalkLimits Limits;
  Limits.EnterContentFolder = false;
  WalkTree(*Engine, "Q:\\", [&](const std::string&, TFileRec& e) {
    uint32_t Cluster;
    if (e.Erased && !e.IsFolder() && e.Size != 0 && Engine->StartClusterOf(e, Cluster)) ErasedStarts.insert(Cluster);
    return true;
  }, Limits);
  ASSERT_FALSE(ErasedStarts.empty());

  // Without the list, the scan does find files there.
  ASSERT_TRUE(Engine->OpenVolume());
  struct TQuiet : TCarveProgress {
    bool Step(uint64_t, uint64_t, uint64_t) override { return true; }
  } Quiet;
  std::unique_ptr<TCarveDisk> Disk = Engine->MakeCarveDisk();
  ASSERT_NE(Disk, nullptr);
  const TCarveResult Unfiltered = CarveVolume(*Disk, TCarveOptions{}, Quiet);
  Disk.reset();
  Engine->CloseVolume();
  size_t Twice = 0;
  for (const TCarvedFile& f : Unfiltered.Files) Twice += ErasedStarts.count(f.StartCluster);
  EXPECT_GT(Twice, 0u);

  TFileRec* First = nullptr;
  ASSERT_TRUE(OpenFolder(*Engine, ContentFolder, TScanMode::KeepTree, First));
  for (const TCarvedFile& f : Engine->Carved) EXPECT_EQ(ErasedStarts.count(f.StartCluster), 0u) << f.StartCluster;
  EXPECT_EQ(Engine->Carved.size() + Twice, Unfiltered.Files.size());
}

TEST(CarvedFiles, TheResultOutlivesTheTreesRescansUntilItIsDropped) {
  const std::string Image = FixturePath("carve-ntfs.img");
  if (!std::ifstream(Image).good()) FIXTURE_MISSING("no " << Image);
  TCaptureHost Host;
  THostScope Scope(&Host);
  std::unique_ptr<TFileSystem> Engine = OpenImage("ntfs", Image);
  ASSERT_TRUE(Engine->Valid);
  TFileRec* First = nullptr;
  ASSERT_TRUE(OpenFolder(*Engine, ContentFolder, TScanMode::Rescan, First));
  const size_t Found = Engine->Carved.size();
  ASSERT_GT(Found, 0u);
  const std::vector<TCarvedCopy> Before = RecoverAll(*Engine, Host, First);

  // The drive entered again from the root reads the MFT again; the carved files stay, and the
  // same entries list the same files.
  ASSERT_TRUE(OpenFolder(*Engine, "Q:\\", TScanMode::Rescan, First));
  ASSERT_TRUE(OpenFolder(*Engine, ContentFolder, TScanMode::Rescan, First));
  EXPECT_EQ(Engine->Carved.size(), Found);
  const std::vector<TCarvedCopy> After = RecoverAll(*Engine, Host, First);
  ASSERT_EQ(After.size(), Before.size());
  for (size_t i = 0; i < After.size(); ++i) {
    EXPECT_EQ(After[i].Name, Before[i].Name);
    EXPECT_EQ(After[i].Bytes, Before[i].Bytes) << After[i].Name;
  }

  // Dropped, the next visit scans again and finds the same.
  Engine->ForgetCarved();
  EXPECT_FALSE(Engine->CarveDone);
  EXPECT_TRUE(Engine->Carved.empty());
  ASSERT_TRUE(OpenFolder(*Engine, ContentFolder, TScanMode::KeepTree, First));
  EXPECT_TRUE(Engine->CarveDone);
  EXPECT_EQ(Engine->Carved.size(), Found);
}

}  // namespace

// The used Windows stick of tests/fixtures/make-fat32-stick: FAT32 past cluster 0xFFFF, where the
// erased entries lost the upper halves of their start clusters. The listing holds exactly the
// described entries, and every intact erased file of a type the signature table confirms comes
// back byte for byte. How many of the others come back is measured under Wine
// (tests/wine/fat32_stick_test.sh).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "disk/image_volume.h"
#include "engine/tree_walk.h"
#include "fat/fat.h"
#include "filetypes/ft_checker.h"
#include "engine_context.h"
#include "fixture_description.h"
#include "fixture_required.h"
#include "memory_volume.h"
#include "sha256.h"

namespace {

std::string StickBase() { return FixturesFolder() + "fat32stick"; }

std::unique_ptr<TVolume> StickVolume(uint8_t, bool) { return std::make_unique<TImageVolume>(StickBase() + ".img"); }

// The engine on the stick's image, with the signature table, for the length of a test.
class FatStick : public testing::Test {
 protected:
  void SetUp() override {
    if (FixturesFolder().empty() || ReadDescription(StickBase() + ".erased").empty())
      FIXTURE_MISSING("QUENRITH_FIXTURES holds no fat32stick (tests/fixtures/make-fat32-stick)");
    // The checker reads the table where it lies: it is kept for the length of the test.
    Table = ReadFile(QUENRITH_FTP_TABLE);
    FileTypeChecker = std::make_unique<TFTChecker>();
    ASSERT_TRUE(FileTypeChecker->LoadTable(Table.data(), static_cast<uint32_t>(Table.size())));
    SetTestHost(&Host);
    SetVolumeFactory(StickVolume);
    Engine = std::make_unique<TFAT>(17, TestVolume(17), TestContext());
    ASSERT_TRUE(Engine->Valid);
    ASSERT_GT(Engine->ClusterCount, 0x10000u);
    // The folder of files found by content is the carver's, not the file system's.
    TTreeWalkLimits Limits{6};
    Limits.EnterContentFolder = false;
    const TTreeWalk Walked = WalkTree(*Engine, "Q:\\", [&](const std::string& Folder, TFileRec& c) {
      if (c.Kind != TEntryKind::ContentFolder) Listed[Folder.substr(2) + c.Name] = &c;
      return Listed.size() <= 200;
    }, Limits);
    ASSERT_TRUE(Walked.Found);
    ASSERT_EQ(Walked.Missing, "");
    ASSERT_FALSE(Walked.LimitReached);
  }
  void TearDown() override {
    Listed.clear();
    Engine.reset();
    SetVolumeFactory(nullptr);
    SetTestHost(nullptr);
    FileTypeChecker.reset();
  }
  // The path an erased item is listed under: an 8.3 entry has lost its first character.
  static std::string ListedPath(const TDescribed& d) {
    std::string Path = d.Path;
    if (d.Flagged("8.3")) Path[Path.find_last_of('\\') + 1] = '-';
    return Path;
  }
  std::vector<uint8_t> Table;
  TCaptureHost Host;
  std::unique_ptr<TFAT> Engine;
  std::map<std::string, TFileRec*> Listed;
};

}  // namespace

TEST_F(FatStick, ListsEveryErasedEntryAndTheLiveFoldersAndNothingElse) {
  std::set<std::string> Expected;
  size_t Cleared = 0;
  for (const TDescribed& d : ReadDescription(StickBase() + ".erased")) {
    ASSERT_TRUE(d.Detailed) << d.Path;
    Cleared += d.Flagged("hiword-cleared");
    const std::string Path = ListedPath(d);
    Expected.insert(Path);
    auto Found = Listed.find(Path);
    if (Found == Listed.end()) {
      ADD_FAILURE() << "not listed: " << Path;
      continue;
    }
    EXPECT_TRUE(Found->second->Erased) << Path;
    EXPECT_EQ(Found->second->IsFolder(), d.Kind == "folder") << Path;
    if (d.Kind == "file") {
      EXPECT_EQ(Found->second->Size, d.Size) << Path;
    }
  }
  // Most of the stick's erased entries are past cluster 0xFFFF, their folder among them.
  EXPECT_GE(Cleared * 4, Expected.size() * 3);
  for (const TDescribed& d : ReadDescription(StickBase() + ".present")) {
    if (d.Kind != "folder") continue;
    Expected.insert(d.Path);
    auto Found = Listed.find(d.Path);
    ASSERT_NE(Found, Listed.end()) << "not listed: " << d.Path;
    EXPECT_FALSE(Found->second->Erased) << d.Path;
  }
  for (const auto& [Path, Rec] : Listed) EXPECT_EQ(Expected.count(Path), 1u) << "listed, not described: " << Path;
}

// Type matching finds the start of every file whose type the table confirms, wherever the low half
// of its start leads too (into the free clusters of an erased zip, among others).
TEST_F(FatStick, EveryIntactFileOfAConfirmedTypeComesBack) {
  const std::set<std::string> Confirmed = {"jpg", "png", "pdf", "txt", "db", "zip"};
  int Checked = 0, PastTheLowHalf = 0;
  for (const TDescribed& d : ReadDescription(StickBase() + ".erased")) {
    if (d.Kind != "file" || !d.Intact || d.Size == 0) continue;
    if (Confirmed.count(TFTChecker::ExtractExtension(d.Path)) == 0) continue;
    SCOPED_TRACE(d.Path);
    auto Found = Listed.find(ListedPath(d));
    ASSERT_NE(Found, Listed.end());
    // As the host's get does it: the entry is analysed first, then recovered.
    Engine->AnalyzeEntry(*Found->second);
    TFileRec Entry = *Found->second;
    EXPECT_EQ(Entry.Location, d.Location);
    Host.Data.clear();
    EXPECT_TRUE(Engine->RecoverEntry(Entry, "D:\\out.bin", true));
    EXPECT_EQ(Engine->Outcome, TRecoveryOutcome::Written);
    EXPECT_EQ(Sha256(Host.Data), d.Sha) << Host.Data.size() << " bytes";
    ++Checked;
    PastTheLowHalf += d.Flagged("hiword-cleared");
  }
  EXPECT_GE(Checked, 12);
  EXPECT_GE(PastTheLowHalf, 10);
}

// Golden listings: the FAT fixture images made by mkfs.fat and mtools, scanned folder by folder,
// against the descriptions of what was erased on them (checked by The Sleuth Kit when made).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "engine/tree_walk.h"
#include "fat/fat.h"
#include "memory_volume.h"
#include "sha256.h"
#include "fixture_description.h"
#include "fixture_required.h"
#include "engine_context.h"

namespace {

struct TListed {
  uint64_t Size;
  bool Folder;
  bool Erased;
};

// Every folder below Folder, scanned the way the host's listings scan them; the folder of files
// found by content is the carver's, not the file system's, and is left out.
void Walk(TFAT& Engine, const std::string& Path, std::multimap<std::string, TListed>& Out) {
  TTreeWalkLimits Limits;
  Limits.EnterContentFolder = false;
  const TTreeWalk Walked = WalkTree(Engine, Path, [&](const std::string& Folder, TFileRec& c) {
    if (c.Kind == TEntryKind::ContentFolder) return true;
    Out.emplace(Folder.substr(2) + c.Name, TListed{c.Size, c.IsFolder(), c.Erased != 0});
    return true;
  }, Limits);
  ASSERT_TRUE(Walked.Found) << Path;
  ASSERT_EQ(Walked.Missing, "");
}

// "name (2).ext" -> "name.ext"
std::string Undecorated(const std::string& Path) {
  static const std::regex Mark(" \\([0-9]+\\)(\\.[^.\\\\]*)?$");
  return std::regex_replace(Path, Mark, "$1");
}

class FatFixture : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(FatFixture, ListsExactlyTheErasedEntriesAndTheFoldersAbove) {
  const std::string Base = FixturesFolder() + GetParam();
  const std::vector<uint8_t> Image = ReadFile(Base + ".img");
  if (FixturesFolder().empty() || Image.empty()) FIXTURE_MISSING("QUENRITH_FIXTURES holds no " << GetParam());
  TVolumeSlot Slot;
  TVolumeSlot::Next() = Image;
  TFAT Engine(17, TestVolume(17), TestContext());  // Q:
  ASSERT_TRUE(Engine.Valid);
  std::multimap<std::string, TListed> Listed;
  Walk(Engine, "Q:\\", Listed);

  std::multimap<std::string, TListed> Expected;
  for (const TDescribed& d : ReadDescription(Base + ".erased")) {
    std::string Path = d.Path;
    // An erased 8.3 entry has lost its first character.
    if (d.Flagged("8.3")) Path[Path.find_last_of('\\') + 1] = '-';
    Expected.emplace(Path, TListed{d.Kind == "folder" ? 0 : d.Size, d.Kind == "folder", true});
  }
  for (const TDescribed& d : ReadDescription(Base + ".present"))
    if (d.Kind == "folder") Expected.emplace(d.Path, TListed{0, true, false});

  std::multimap<std::string, TListed> Seen;
  for (const auto& [Path, Item] : Listed) Seen.emplace(Undecorated(Path), Item);
  ASSERT_EQ(Seen.size(), Expected.size());
  for (const auto& [Path, Item] : Expected) {
    auto Range = Seen.equal_range(Path);
    bool Match = false;
    for (auto i = Range.first; i != Range.second; ++i)
      Match = Match || (i->second.Size == Item.Size && i->second.Folder == Item.Folder && i->second.Erased == Item.Erased);
    EXPECT_TRUE(Match) << "missing " << Path << " size " << Item.Size;
  }
  // Entries that shared a name in one folder are told apart by " (n)".
  for (const auto& [Path, Item] : Listed) EXPECT_EQ(Listed.count(Path), 1u) << Path;
  // An erased folder whose cluster existing data now holds is shown empty.
  auto Reused = Listed.find("\\Reuse\\Old folder");
  ASSERT_NE(Reused, Listed.end());
  EXPECT_EQ(Listed.lower_bound("\\Reuse\\Old folder\\"), Listed.upper_bound("\\Reuse\\Old folder\\\xff"));
  // The tree is dropped and read again on the next visit.
  Engine.ClearTree();
  EXPECT_EQ(Engine.Root.FirstChild, nullptr);
  std::multimap<std::string, TListed> Again;
  Walk(Engine, "Q:\\", Again);
  EXPECT_EQ(Again.size(), Listed.size());
}

INSTANTIATE_TEST_SUITE_P(Images, FatFixture, testing::Values("fat12", "fat16", "fat32"));

// Folder matching finds an erased FAT32 folder whose start cluster lost its upper half by the
// folder's "." entry. Switched off in the settings, the folder keeps the cluster its entry holds.
TEST(FatFolderMatch, TheOptionSwitchesTheSearchForAFoldersClusterOnAndOff) {
  const std::vector<uint8_t> Image = ReadFile(FixturesFolder() + "fat32hi.img");
  if (FixturesFolder().empty() || Image.empty()) FIXTURE_MISSING("QUENRITH_FIXTURES holds no fat32hi");
  for (const bool On : {true, false}) {
    SCOPED_TRACE(On ? "on" : "off");
    TVolumeSlot Slot;
    TVolumeSlot::Next() = Image;
    TFAT Engine(17, TestVolume(17), TestContext());
    ASSERT_TRUE(Engine.Valid);
    Engine.Options.FolderMatch = On;
    std::multimap<std::string, TListed> Listed;
    Walk(Engine, "Q:\\", Listed);
    ASSERT_EQ(Listed.count("\\High folder"), 1u);
    EXPECT_EQ(Listed.count("\\High folder\\Scan 01.jpg"), On ? 1u : 0u);
  }
}

// An erased folder whose first cluster is that of a folder above it would show that folder inside
// itself again and again. The engine shows it empty, whatever the cluster: cluster 2, the first of
// FAT12 and FAT16, is a folder's like any other.
TEST(FatLoops, AnErasedFolderLeadingBackUpIsShownEmpty) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  struct Case {
    const char* Image;
    const char* Folder;  // an erased folder, as listed
    const char* Entry;   // the short name of an erased file inside it, made a folder below
  } Cases[] = {
      {"fat12", "OLD STUFF", "\xE5OTES   TXT"},
      {"fatcase16", "-RAFTS", "\xE5" "01     TXT"},  // at cluster 2
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Image);
    std::vector<uint8_t> Image = ReadFile(FixturesFolder() + c.Image + ".img");
    ASSERT_FALSE(Image.empty()) << "tests/fixtures/make-images and make-fat-cases make it";
    const std::string Folder = std::string("Q:\\") + c.Folder + "\\";
    TVolumeSlot Slot;
    TVolumeSlot::Next() = Image;
    std::unique_ptr<TFAT> Probe = std::make_unique<TFAT>(17, TestVolume(17), TestContext());
    ASSERT_TRUE(Probe->ScanPath(Folder, TScanMode::KeepTree));
    ASSERT_TRUE(Probe->WalkPath(Folder));
    const uint32_t Cluster = Probe->Current->Location;
    // Turn the erased file into an erased folder that points at the folder itself.
    const size_t At = static_cast<size_t>(Probe->ClusterToSector(Cluster) * static_cast<uint64_t>(Probe->BytesPerSector));
    bool Patched = false;
    for (size_t e = At; e + 32 <= At + Probe->BytesPerCluster; e += 32)
      if (memcmp(&Image[e], c.Entry, 11) == 0) {
        memcpy(&Image[e], "\xE5OOP      ", 11);
        Image[e + 11] = 0x10;
        Image[e + 26] = Cluster & 0xFF;
        Image[e + 27] = (Cluster >> 8) & 0xFF;
        memset(&Image[e + 28], 0, 4);
        Patched = true;
      }
    ASSERT_TRUE(Patched);
    TVolumeSlot::Next() = Image;
    TFAT Engine(17, TestVolume(17), TestContext());
    ASSERT_TRUE(Engine.ScanPath(Folder + "-OOP\\", TScanMode::KeepTree));
    ASSERT_TRUE(Engine.WalkPath(Folder + "-OOP\\"));
    EXPECT_EQ(Engine.Current->Location, Cluster);
    EXPECT_EQ(Engine.Current->FirstChild, nullptr);
    EXPECT_FALSE(Engine.ScanPath(Folder + "-OOP\\-OOP\\", TScanMode::KeepTree));
  }
}

namespace {

// Every item below Path, as the host's listings scan them, by its path below the drive; false when
// the folders nest deeper than any of the images' or hold more items than they do.
bool WalkBounded(TFAT& Engine, const std::string& Path, std::map<std::string, TFileRec*>& Out) {
  const TTreeWalk Walked = WalkTree(
      Engine, Path,
      [&](const std::string& Folder, TFileRec& c) {
        Out[Folder.substr(2) + c.Name] = &c;
        return Out.size() <= 100;
      },
      TTreeWalkLimits{4});
  return Walked.Found && Walked.Missing.empty() && !Walked.LimitReached && !Walked.Stopped;
}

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

std::vector<std::vector<std::string>> ReadFields(const std::string& File) {
  std::vector<std::vector<std::string>> Lines;
  std::ifstream In(File);
  std::string Line;
  while (std::getline(In, Line)) {
    std::vector<std::string> f;
    std::stringstream s(Line);
    std::string Field;
    while (std::getline(s, Field, '\t')) f.push_back(Field);
    Lines.push_back(f);
  }
  return Lines;
}

class FatCase : public testing::TestWithParam<const char*> {};

}  // namespace

// The small images of tests/fixtures/make-fat-cases: the erased items listed are exactly those
// The Sleuth Kit lists (fls -r -d), and every erased file comes back as icat -r gives it.
TEST_P(FatCase, ListsWhatTheSleuthKitListsAndRecoversWhatItRecovers) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  const std::string Base = FixturesFolder() + GetParam();
  const std::vector<uint8_t> Image = ReadFile(Base + ".img");
  ASSERT_FALSE(Image.empty()) << "no " << Base << ".img: run tests/fixtures/make-fat-cases";
  std::set<std::string> Expected;
  for (const auto& f : ReadFields(Base + ".fls")) {
    ASSERT_EQ(f.size(), 2u);
    ASSERT_EQ(f[0].compare(0, 4, f[0][0] == 'd' ? "d/d " : "r/r "), 0) << f[0];
    Expected.insert((f[0][0] == 'd' ? "folder " : "file ") + ListedPath(f[1]));
  }
  ASSERT_FALSE(Expected.empty());

  TVolumeSlot Slot;
  TVolumeSlot::Next() = Image;
  TCaptureHost Host;
  SetTestHost(&Host);
  TFAT Engine(17, TestVolume(17), TestContext());
  ASSERT_TRUE(Engine.Valid);
  std::map<std::string, TFileRec*> Listed;
  EXPECT_TRUE(WalkBounded(Engine, "Q:\\", Listed)) << "the listing does not end";
  std::set<std::string> Erased;
  for (const auto& [Path, Rec] : Listed) {
    EXPECT_NE(Rec->Name, ".") << Path;
    EXPECT_NE(Rec->Name, "..") << Path;
    // Existing folders lead to erased items; fls -d lists erased ones only.
    if (Rec->Erased) Erased.insert((Rec->IsFolder() ? "folder " : "file ") + Path);
  }
  EXPECT_EQ(Erased, Expected);

  for (const auto& f : ReadFields(Base + ".icat")) {
    ASSERT_EQ(f.size(), 3u);
    const std::string Path = ListedPath(f[0]);
    SCOPED_TRACE(Path);
    auto Found = Listed.find(Path);
    if (Found == Listed.end()) {
      ADD_FAILURE() << "not listed";
      continue;
    }
    TFileRec& Rec = *Found->second;
    EXPECT_EQ(std::to_string(Rec.Size), f[1]);
    // As the host's get does it: the entry is analysed first, then recovered.
    Engine.AnalyzeEntry(Rec);
    TFileRec Entry = Rec;
    Host.Data.clear();
    EXPECT_TRUE(Engine.RecoverEntry(Entry, "D:\\out.bin", true));
    EXPECT_EQ(Engine.Outcome, TRecoveryOutcome::Written);
    EXPECT_EQ(Sha256(Host.Data), f[2]) << Host.Data.size() << " bytes, damage " << int(Rec.Damage);
  }
  Engine.ClearTree();
  SetTestHost(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Images, FatCase, testing::Values("fatcase12", "fatcase16"));

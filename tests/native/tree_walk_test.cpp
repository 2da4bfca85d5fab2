// The tree walk and OpenFolder over a tree built by hand: what is scanned and visited in which
// order, and where the limits, a folder that does not open and a visit that says stop end it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/file_system.h"
#include "engine/scan_limits.h"
#include "engine/tree_walk.h"

namespace {

// A:\ holds Docs\ (Old\ (Deep\ (note.txt)), a.txt), b.txt, Gone\ (a folder whose scan fails) and
// a folder whose name is longer than the host's find data.
struct TTreeEngine : TFileSystem {
  TTreeEngine() : TFileSystem(1) {
    Docs = Add(&Root, "Docs", true);
    Old = Add(Docs, "Old", true);
    Deep = Add(Old, "Deep", true);
    Add(Deep, "note.txt", false);
    Add(Docs, "a.txt", false);
    Add(&Root, "b.txt", false);
    Add(&Root, "Gone", true);
    Add(&Root, std::string(300, 'L'), true);
  }
  TFileRec* Add(TFileRec* Parent, const std::string& Name, bool Folder) {
    auto* r = new TFileRec;
    r->Parent = Parent;
    r->Name = Name;
    r->UpperName = EngineHost().UpperCase(Name);
    r->Attributes = Folder ? AttrFolder : 0;
    Entries.AddChild(r);
    return r;
  }
  bool ScanPath(const std::string& Path) override {
    Scans.push_back(Path);
    return Fail.count(Path) == 0;
  }
  void ClearTree() override { ++Cleared; }
  bool BeginRead(TFileRec&) override { return false; }
  bool ReadCluster(TFileRec&, uint32_t, uint8_t*) override { return false; }
  void EndRead(TFileRec&) override {}

  TFileRec *Docs, *Old, *Deep;
  std::vector<std::string> Scans;
  std::set<std::string> Fail{"A:\\GONE\\"};
  int Cleared = 0;
};

const std::string LongFolder = "A:\\" + std::string(259, 'L') + "\\";

struct TWalkCase {
  const char* What;
  TTreeWalkLimits Limits;
  int StopAfter;  // visits before the walk is told to stop; 0: never
  std::vector<std::string> Visited;
  std::vector<std::string> Scanned;
  bool LimitReached, Stopped;
  int Folders;
  const char* Missing;  // the first folder that did not open
};

class TreeWalk : public testing::TestWithParam<TWalkCase> {};

}  // namespace

TEST_P(TreeWalk, VisitsEntriesBeforeTheirChildrenWithinItsLimits) {
  const TWalkCase& c = GetParam();
  TTreeEngine e;
  LastPath.clear();
  std::vector<std::string> Visited;
  const TTreeWalk Walked = WalkTree(
      e, "A:\\",
      [&](const std::string& Folder, TFileRec& Entry) {
        Visited.push_back(Folder + Entry.Name.substr(0, 8));
        return c.StopAfter == 0 || static_cast<int>(Visited.size()) < c.StopAfter;
      },
      c.Limits);
  EXPECT_TRUE(Walked.Found);
  EXPECT_EQ(Visited, c.Visited);
  std::vector<std::string> Scanned = c.Scanned;
  for (std::string& s : Scanned)
    if (s == "LONG") s = LongFolder;
  EXPECT_EQ(e.Scans, Scanned);
  EXPECT_EQ(Walked.LimitReached, c.LimitReached);
  EXPECT_EQ(Walked.Stopped, c.Stopped);
  EXPECT_EQ(Walked.Folders, c.Folders);
  EXPECT_EQ(Walked.Missing, c.Missing);
  // Neither the folder whose scan failed nor the one the host cannot name drops the tree.
  EXPECT_EQ(e.Cleared, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeWalk,
    testing::Values(
        TWalkCase{"whole",
                  {},
                  0,
                  {"A:\\Docs", "A:\\Docs\\Old", "A:\\Docs\\Old\\Deep", "A:\\Docs\\Old\\Deep\\note.txt", "A:\\Docs\\a.txt",
                   "A:\\b.txt", "A:\\Gone", "A:\\LLLLLLLL"},
                  {"A:\\", "A:\\DOCS\\", "A:\\DOCS\\OLD\\", "A:\\DOCS\\OLD\\DEEP\\", "A:\\GONE\\", "LONG"},
                  false,
                  false,
                  4,
                  "A:\\Gone\\"},
        TWalkCase{"one level",
                  {1, 100},
                  0,
                  {"A:\\Docs", "A:\\Docs\\Old", "A:\\Docs\\a.txt", "A:\\b.txt", "A:\\Gone", "A:\\LLLLLLLL"},
                  {"A:\\", "A:\\DOCS\\", "A:\\GONE\\", "LONG"},
                  true,
                  false,
                  2,
                  "A:\\Gone\\"},
        TWalkCase{"two folders",
                  {100, 2},
                  0,
                  {"A:\\Docs", "A:\\Docs\\Old", "A:\\Docs\\a.txt", "A:\\b.txt", "A:\\Gone", "A:\\LLLLLLLL"},
                  {"A:\\", "A:\\DOCS\\"},
                  true,
                  false,
                  2,
                  ""},
        TWalkCase{"stopped", {}, 2, {"A:\\Docs", "A:\\Docs\\Old"}, {"A:\\", "A:\\DOCS\\"}, false, true, 2, ""}),
    [](const testing::TestParamInfo<TWalkCase>& i) {
      std::string n = i.param.What;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(TreeWalk, LeavesTheFolderItOpenedAsTheLastListed) {
  TTreeEngine e;
  LastPath.clear();
  TFileRec* First = nullptr;
  ASSERT_TRUE(OpenFolder(e, "A:\\DOCS\\", First));
  EXPECT_EQ(First, e.Old);
  WalkTreeBelow(e, "A:\\Docs\\", First, [](const std::string&, TFileRec&) { return true; });
  // The last folder scanned: an engine that rescans on a drive's first listing does not rescan
  // under the walk's feet.
  EXPECT_EQ(LastPath, "A:\\DOCS\\OLD\\DEEP");
  EXPECT_EQ(e.Scans, (std::vector<std::string>{"A:\\DOCS\\", "A:\\DOCS\\OLD\\", "A:\\DOCS\\OLD\\DEEP\\"}));
  EXPECT_FALSE(WalkTree(e, "A:\\Gone\\", [](const std::string&, TFileRec&) { return true; }).Found);
  LastPath.clear();
}

TEST(OpenFolder, DropsTheTreeOnlyWhenTheScanPassedAFolderItDoesNotHold) {
  TTreeEngine e;
  TFileRec* First = nullptr;
  EXPECT_FALSE(OpenFolder(e, "A:\\GONE\\", First));
  EXPECT_EQ(e.Cleared, 0) << "a scan that failed leaves the tree";
  EXPECT_FALSE(OpenFolder(e, "A:\\MISSING\\", First));
  EXPECT_EQ(First, nullptr);
  EXPECT_EQ(e.Cleared, 1) << "the next visit scans afresh";
  EXPECT_FALSE(OpenFolder(e, "A:\\B.TXT\\", First)) << "a file is no folder";
  EXPECT_EQ(e.Cleared, 2);
  ASSERT_TRUE(OpenFolder(e, "A:\\DOCS\\OLD\\DEEP\\", First));
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->Name, "note.txt");
  EXPECT_EQ(e.Current, e.Deep);
}

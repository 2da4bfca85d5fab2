// The tree's owner list, unique sibling names and the bit map.
#include <gtest/gtest.h>

#include "engine/bits_map.h"
#include "engine/directory_list.h"
#include "engine/file_system.h"
#include "engine_context.h"

namespace {

TFileRec* Make(TFileRec* Parent, const std::string& Name, bool Erased, bool Folder = false) {
  auto* r = new TFileRec;
  r->Parent = Parent;
  r->Name = Name;
  r->UpperName = Name;
  for (char& c : r->UpperName) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  r->Erased = Erased ? 1 : 0;
  r->Attributes = Folder ? AttrFolder : 0;
  return r;
}

std::vector<std::string> Names(const TFileRec& Folder) {
  std::vector<std::string> v;
  for (const TFileRec* c = Folder.FirstChild; c != nullptr; c = c->NextSibling) v.push_back(c->Name);
  return v;
}

TFileRec* File(TDirectoryList& List, TFileRec& Folder, const std::string& Name, bool Erased, bool IsFolder = false) {
  TFileRec* r = Make(&Folder, Name, Erased, IsFolder);
  List.MakeUniqueName(r);
  List.AddChild(r);
  return r;
}

// An engine with a tree and nothing to read.
struct TBareEngine : TFileSystem {
  TBareEngine() : TFileSystem(3, TestVolume(3), TestContext()) {}
  bool ScanPath(const std::string&, TScanMode) override { return true; }
  bool BeginRead(TFileRec&) override { return false; }
  bool ReadCluster(TFileRec&, uint32_t, uint8_t*) override { return false; }
  void EndRead(TFileRec&) override {}
};

}  // namespace

TEST(DirectoryList, GrowsIn1024SlotsAndKeepsTheOrderOfFiling) {
  TDirectoryList List(TestHost());
  TFileRec Root;
  Root.Attributes = AttrFolder;
  EXPECT_EQ(List.Capacity(), 0);
  List.AddChild(Make(&Root, "a", true));
  EXPECT_EQ(List.Capacity(), 1024);
  for (int i = 1; i < 1025; ++i) List.AddChild(Make(&Root, "f" + std::to_string(i), true));
  EXPECT_EQ(List.Capacity(), 2048);
  EXPECT_EQ(List.Count(), 1025);
  EXPECT_EQ(Root.FirstChild, List.Get(0));
  EXPECT_EQ(Root.FirstChild->NextSibling, List.Get(1));
  List.Add(Make(nullptr, "loose", true));
  EXPECT_EQ(List.Count(), 1026);
  List.ClearAndDispose();
  EXPECT_EQ(List.Capacity(), 0);
  List.Add(Make(nullptr, "again", true));
  EXPECT_EQ(List.Capacity(), 1024);
  List.ClearAndDispose();
}

TEST(DirectoryList, CollidingNamesAreNumbered) {
  TDirectoryList List(TestHost());
  TFileRec Root;
  Root.Attributes = AttrFolder;
  File(List, Root, "A.TXT", true);
  File(List, Root, "a.txt", true);
  File(List, Root, "A.txt", true);
  File(List, Root, "README", true);
  File(List, Root, "README", true);
  File(List, Root, ".profile", true);
  File(List, Root, ".profile", true);
  File(List, Root, "Photos.2019", true, true);
  File(List, Root, "Photos.2019", true, true);
  EXPECT_EQ(Names(Root), (std::vector<std::string>{"A.TXT", "a (1).txt", "A (2).txt", "README", "README (1)",
                                                   ".profile", " (1).profile", "Photos.2019", "Photos.2019 (1)"}));
  List.ClearAndDispose();
}

TEST(DirectoryList, AnExistingFolderKeepsItsNameAndTheErasedOneYields) {
  TDirectoryList List(TestHost());
  TFileRec Root;
  Root.Attributes = AttrFolder;
  TFileRec* Erased = File(List, Root, "DOCS", true, true);
  TFileRec* Existing = File(List, Root, "Docs", false, true);
  EXPECT_EQ(Existing->Name, "Docs");
  EXPECT_EQ(Erased->Name, "DOCS (1)");
  EXPECT_EQ(Erased->UpperName, "DOCS (1)");
  // The renamed sibling is found under its new name, the folder under the old one.
  EXPECT_EQ(List.FindChild(&Root, "DOCS"), Existing);
  EXPECT_EQ(List.FindChild(&Root, "DOCS (1)"), Erased);
  File(List, Root, "DOCS", true, true);
  EXPECT_EQ(Names(Root), (std::vector<std::string>{"DOCS (1)", "Docs", "DOCS (2)"}));
  List.ClearAndDispose();
}

TEST(DirectoryList, FilingManyEntriesIntoOneFolderStaysLinear) {
  // 200,000 entries with 1,000 names in one folder: quadratic filing would not finish here.
  TDirectoryList List(TestHost());
  TFileRec Root;
  Root.Attributes = AttrFolder;
  for (int i = 0; i < 200000; ++i) File(List, Root, "name" + std::to_string(i % 1000) + ".dat", true);
  EXPECT_EQ(List.Count(), 200000);
  EXPECT_NE(List.FindChild(&Root, "NAME7 (199).DAT"), nullptr);
  List.ClearAndDispose();
}

TEST(DirectoryList, ReservedRoomAndFolderByFolderFilingFindEveryName) {
  // Names filed before and after a reservation, alternating between two folders and back, with
  // one folder's children taken back and filed again: each is found under its own folder only.
  TDirectoryList List(TestHost());
  TFileRec Root;
  Root.Attributes = AttrFolder;
  TFileRec* A = File(List, Root, "A", true, true);
  TFileRec* B = File(List, Root, "B", true, true);
  for (int i = 0; i < 700; ++i) File(List, *A, "a" + std::to_string(i), true);
  List.Reserve(5000);
  const int32_t FirstOfB = List.Count();
  for (int i = 0; i < 3000; ++i) File(List, *B, "b" + std::to_string(i), true);
  List.DisposeChildren(B, FirstOfB);
  EXPECT_EQ(B->FirstChild, nullptr);
  EXPECT_EQ(List.FindChild(B, "B1"), nullptr);
  for (int i = 0; i < 3000; ++i) {
    File(List, *B, "b" + std::to_string(i), true);
    File(List, *(i % 2 == 0 ? A : B), "c" + std::to_string(i), true);
  }
  for (int i = 0; i < 3000; ++i) {
    const std::string c = "C" + std::to_string(i);
    ASSERT_NE(List.FindChild(i % 2 == 0 ? A : B, c), nullptr) << c;
    EXPECT_EQ(List.FindChild(i % 2 == 0 ? B : A, c), nullptr) << c;
    ASSERT_NE(List.FindChild(B, "B" + std::to_string(i)), nullptr) << i;
  }
  EXPECT_NE(List.FindChild(A, "A699"), nullptr);
  EXPECT_EQ(List.Count(), 2 + 700 + 6000);
  List.ClearAndDispose();
}

TEST(WalkPath, FindsFoldersNotFilesAndNeedsTheTrailingBackslash) {
  TBareEngine e;
  TFileRec* FileDocs = Make(&e.Root, "DOCS", true);
  e.Entries.AddChild(FileDocs);  // a file named like the folder, filed first
  TFileRec* Docs = Make(&e.Root, "Docs", false, true);
  e.Entries.AddChild(Docs);
  TFileRec* Old = Make(Docs, "Old", true, true);
  e.Entries.AddChild(Old);
  EXPECT_EQ(e.Root.Name, "C:");
  EXPECT_TRUE(e.WalkPath("C:\\"));
  EXPECT_EQ(e.Current, &e.Root);
  EXPECT_TRUE(e.WalkPath("C:\\docs\\old\\"));
  EXPECT_EQ(e.Current, Old);
  EXPECT_FALSE(e.WalkPath("C:\\DOCS\\OLD"));
  EXPECT_FALSE(e.WalkPath("C:\\DOCS\\MISSING\\"));
  TFileRec* Folder = &e.Root;
  EXPECT_FALSE(e.FindSubfolder(Folder, ""));
  EXPECT_EQ(Folder, &e.Root);
}

TEST(Engine, ClustersForSize) {
  TBareEngine e;
  e.SectorsPerCluster = 8;
  e.BytesPerSector = 512;
  EXPECT_EQ(e.ClustersForSize(0), 0);
  EXPECT_EQ(e.ClustersForSize(4096), 1);
  EXPECT_EQ(e.ClustersForSize(4097), 2);
}

TEST(BitsMap, SizesAndBits) {
  EXPECT_EQ(TBitsMap(0).ByteSize(), 1);
  EXPECT_EQ(TBitsMap(8).ByteSize(), 2);
  TBitsMap m(20);
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(m.GetBit(i), 0);
  m.SetBit(9, true);
  m.SetBit(19, true);
  EXPECT_EQ(m.Data()[1], 0x02);
  EXPECT_EQ(m.GetBit(19), 1);
  m.SetBit(9, false);
  EXPECT_EQ(m.GetBit(9), 0);
}

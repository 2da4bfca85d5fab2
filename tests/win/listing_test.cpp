// The host's listings through the library's own functions, on the FAT12 fixture mapped as Q:.
#include <gtest/gtest.h>

#include "host/drive_table.h"
#include "host/host_api.h"
#include "host/listing.h"
#include "host/plugin_state.h"
#include "host/retrieval.h"

namespace {

bool HaveFixtureDrives() { return GetEnvironmentVariableA("QUENRITH_REAL_DRIVES", nullptr, 0) > 0; }

class ListingTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFixtureDrives()) GTEST_SKIP() << "QUENRITH_REAL_DRIVES is not set: no fixture drives mapped";
    EnumerateDrives();
    ListingBlocked = TextSearchBlocked = false;
  }
  void TearDown() override { FreeEngines(); }
  std::vector<std::string> Names(const char* Path, DWORD* Error = nullptr) {
    WIN32_FIND_DATAA Data;
    SetLastError(0);
    HANDLE h = ListFirst(Path, &Data);
    std::vector<std::string> v;
    if (h == INVALID_HANDLE_VALUE) {
      if (Error) *Error = GetLastError();
      return v;
    }
    do v.push_back(Data.cFileName);
    while (ListNext(h, &Data));
    ListClose(h);
    return v;
  }
  TDriveInfo& Q() { return *DriveEntry('Q'); }
};

}  // namespace

TEST_F(ListingTest, TheRootListsTheDrivesAsFoldersWithoutATime) {
  WIN32_FIND_DATAA Data;
  HANDLE h = ListFirst("\\", &Data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string Letters;
  do {
    EXPECT_EQ(Data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(Data.ftLastWriteTime.dwHighDateTime, FS_TIME_UNKNOWN_HIGH);
    EXPECT_EQ(Data.ftLastWriteTime.dwLowDateTime, FS_TIME_UNKNOWN_LOW);
    EXPECT_EQ(strlen(Data.cFileName), 2u);
    Letters.push_back(Data.cFileName[0]);
  } while (ListNext(h, &Data));
  EXPECT_FALSE(ListNext(h, &Data));
  ListClose(h);
  EXPECT_EQ(Letters, Drives.Letters);
  EXPECT_TRUE(LastListedPath.empty());
}

TEST_F(ListingTest, AFolderListingHoldsOneReferenceAndFollowsTheTree) {
  WIN32_FIND_DATAA Data;
  HANDLE h = ListFirst("\\q:\\docs", &Data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Q().RefCount, 1);
  EXPECT_EQ(LastListedPath, "Q:\\DOCS");
  EXPECT_STREQ(Data.cFileName, "Letters");
  std::vector<std::string> Names{Data.cFileName};
  std::vector<DWORD> Sizes{Data.nFileSizeLow};
  while (ListNext(h, &Data)) {
    Names.push_back(Data.cFileName);
    Sizes.push_back(Data.nFileSizeLow);
  }
  ListClose(h);
  EXPECT_EQ(Names, (std::vector<std::string>{"Letters", "-LD.TXT", "Same name.txt", "Same name (1).txt"}));
  EXPECT_EQ(Sizes, (std::vector<DWORD>{0, 900, 2600, 1500}));
  EXPECT_EQ(Q().RefCount, 0);
  // The last reference dropped the FAT engine's tree; the engine stays.
  ASSERT_TRUE(Q().Engine);
  EXPECT_EQ(Q().Engine->Root.FirstChild, nullptr);
}

TEST_F(ListingTest, EmptyFoldersAndMissingPathsAreToldApart) {
  DWORD Error = 0;
  EXPECT_TRUE(Names("\\Q:\\Reuse\\Old folder", &Error).empty());
  EXPECT_EQ(Error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_EQ(Q().RefCount, 0);
  EXPECT_EQ(LastListedPath, "Q:\\REUSE\\OLD FOLDER");
  for (const char* Path : {"\\Q:\\Holiday photo 2019.jpg", "\\Q:\\DOCS\\Gone", "\\Q:\\Reuse\\Old folder\\Deeper"}) {
    Error = 0;
    EXPECT_TRUE(Names(Path, &Error).empty()) << Path;
    EXPECT_NE(Error, static_cast<DWORD>(ERROR_NO_MORE_FILES)) << Path;
    EXPECT_EQ(Q().RefCount, 0) << Path;
    EXPECT_EQ(LastListedPath, "Q:\\REUSE\\OLD FOLDER") << "a path that does not resolve leaves LastListedPath";
    ASSERT_TRUE(Q().Engine);
    EXPECT_EQ(Q().Engine->Root.FirstChild, nullptr) << "the tree is cleared: " << Path;
  }
}

TEST_F(ListingTest, ListingsAreRefusedWhileTheHostCopiesOrSearches) {
  Names("\\Q:\\DOCS");
  DWORD Error = 0;
  ListingBlocked = true;
  EXPECT_TRUE(Names("\\", &Error).empty());
  EXPECT_EQ(Error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_EQ(LastListedPath, "Q:\\DOCS");
  ListingBlocked = false;
  TextSearchBlocked = true;
  EXPECT_TRUE(Names("\\Q:\\Frag", &Error).empty());
  EXPECT_EQ(Error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_EQ(LastListedPath, "Q:\\Frag") << "the path as the host gave it";
  EXPECT_EQ(Names("\\").size(), Drives.Letters.size()) << "the root still lists";
  TextSearchBlocked = false;
}

TEST_F(ListingTest, FindEntryReturnsACopyOfTheNamedItem) {
  TFileRec Entry;
  ASSERT_TRUE(FindEntry("\\Q:\\DOCS\\same name (1).TXT", Entry));
  EXPECT_EQ(Entry.Name, "Same name (1).txt");
  EXPECT_EQ(Entry.Size, 1500u);
  EXPECT_EQ(Entry.Erased, 1);
  EXPECT_EQ(Q().RefCount, 0);
  EXPECT_FALSE(FindEntry("\\Q:", Entry)) << "a drive is no entry";
  EXPECT_FALSE(FindEntry("\\Q:\\DOCS\\none.txt", Entry));
  EXPECT_FALSE(FindEntry("", Entry));
}

TEST(FindData, EntriesBecomeTheHostsRecord) {
  TFileRec Entry;
  Entry.Name = "Report.doc";
  Entry.SizeForm = TSizeForm::Unsigned;
  Entry.Size = 1234;
  Entry.Attributes = 0x20 | 0x80;
  Entry.Erased = 1;
  Entry.WriteDate = (43 << 9) | (5 << 5) | 17;      // 2023-05-17
  Entry.WriteTime = (10 << 11) | (20 << 5) | 15;    // 10:20:30
  Entry.CreateDate = Entry.WriteDate;
  Entry.CreateTime = Entry.WriteTime;
  Entry.CreateTimeFine = 150;
  WIN32_FIND_DATAA Data;
  FillEntryItem(Entry, &Data);
  EXPECT_STREQ(Data.cFileName, "Report.doc");
  EXPECT_EQ(Data.dwFileAttributes, 0xA0u) << "the engine's own bits reach the host";
  EXPECT_EQ(Data.nFileSizeLow, 1234u);
  EXPECT_EQ(Data.nFileSizeHigh, 0u);
  SYSTEMTIME s;
  ASSERT_TRUE(FileTimeToSystemTime(&Data.ftLastWriteTime, &s));
  EXPECT_EQ(s.wYear, 2023);
  EXPECT_EQ(s.wHour, 10) << "no time-zone conversion";
  EXPECT_EQ(s.wSecond, 30);
  ASSERT_TRUE(FileTimeToSystemTime(&Data.ftCreationTime, &s));
  EXPECT_EQ(s.wMilliseconds, 150);
  EXPECT_EQ(Data.ftLastAccessTime.dwLowDateTime, 0u) << "a date of 0 is no time";
  EXPECT_EQ(Data.ftLastAccessTime.dwHighDateTime, 0u);

  // Each of the engines' marks shows as the one bit the host has always seen for them.
  Entry.Attributes = 0x20;
  for (const auto& [Marks, Shown] : {std::pair<uint8_t, DWORD>{0, 0x20}, {MarkEncrypted, 0xA0}, {MarkFolderRead, 0xA0},
                                     {MarkStartByType, 0xA0}, {MarkFolderRead | MarkStartByType, 0xA0}}) {
    Entry.Marks = Marks;
    FillEntryItem(Entry, &Data);
    EXPECT_EQ(Data.dwFileAttributes, Shown) << int(Marks);
  }
  Entry.Marks = 0;

  Entry.Attributes = AttrFolder;
  Entry.Erased = 0;
  FillEntryItem(Entry, &Data);
  EXPECT_EQ(Data.nFileSizeLow, 0u);
  EXPECT_EQ(Data.ftLastWriteTime.dwHighDateTime, FS_TIME_UNKNOWN_HIGH) << "an existing folder has no time";
}

TEST_F(ListingTest, StatusNotificationsHoldTheEngineAndBlockListings) {
  Names("\\Q:");  // the engine exists from the listing on; a notification makes none
  StatusInfo("\\Q:\\DOCS", FS_STATUS_START, FS_STATUS_OP_GET_MULTI);
  EXPECT_EQ(Q().RefCount, 1) << "the batch holds the engine";
  EXPECT_TRUE(SameDiskWarning);
  EXPECT_FALSE(ListingBlocked);
  ASSERT_TRUE(Q().Engine);
  EXPECT_EQ(Q().Engine->Operation, FS_STATUS_OP_GET_MULTI);
  Names("\\Q:\\DOCS");
  EXPECT_NE(Q().Engine->Root.FirstChild, nullptr) << "the tree stays between the files of a batch";
  StatusInfo("\\Q:\\DOCS", FS_STATUS_END, FS_STATUS_OP_GET_MULTI);
  EXPECT_EQ(Q().RefCount, 0);
  EXPECT_EQ(Q().Engine->Operation, 0);

  // A copy that starts at the plugin root lists nothing.
  StatusInfo("\\", FS_STATUS_START, FS_STATUS_OP_GET_MULTI);
  EXPECT_TRUE(ListingBlocked);
  DWORD Error = 0;
  EXPECT_TRUE(Names("\\", &Error).empty());
  EXPECT_EQ(Error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  StatusInfo("\\", FS_STATUS_END, FS_STATUS_OP_GET_MULTI);
  EXPECT_FALSE(ListingBlocked);

  // A name search lists normally and holds the engine; other operations change nothing.
  StatusInfo("\\Q:", FS_STATUS_START, FS_STATUS_OP_SEARCH);
  EXPECT_EQ(Q().RefCount, 1);
  EXPECT_FALSE(Names("\\Q:\\DOCS").empty());
  StatusInfo("\\Q:", FS_STATUS_END, FS_STATUS_OP_SEARCH);
  EXPECT_EQ(Q().RefCount, 0);
  StatusInfo("\\Q:", FS_STATUS_START, FS_STATUS_OP_DELETE);
  EXPECT_EQ(Q().RefCount, 0);
}

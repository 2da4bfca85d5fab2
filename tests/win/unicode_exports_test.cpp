// The host's Unicode functions beside the ANSI ones, on the FAT12 fixture mapped as Q: (its names
// are ASCII, so both sets must agree item by item) with the folder drive T: to copy onto.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/drive_table.h"
#include "host/host_api.h"
#include "host/plugin_state.h"

namespace {

// With no buffer the call returns the size the value needs, or 0 when the variable is unset.
bool HaveFixtureDrives() { return GetEnvironmentVariableA("QUENRITH_REAL_DRIVES", nullptr, 0) > 0; }

struct TItem {
  std::wstring Name;
  DWORD Attributes, Size;
  FILETIME Write;
  // FILETIME has no operator==, hence CompareFileTime; the name comparison is case-sensitive.
  bool operator==(const TItem& o) const {
    return Name == o.Name && Attributes == o.Attributes && Size == o.Size &&
           CompareFileTime(&Write, &o.Write) == 0;
  }
};

std::vector<TItem> ListA(const char* Path) {
  std::vector<TItem> v;
  // The function takes a writable char*, so the literal is copied together with its terminator.
  std::vector<char> Buffer(Path, Path + strlen(Path) + 1);
  WIN32_FIND_DATAA d;
  HANDLE h = FsFindFirst(Buffer.data(), &d);
  if (h == INVALID_HANDLE_VALUE) return v;
  do {
    std::wstring Name;
    // Through unsigned char, so a byte above 0x7F is not sign-extended. Widening byte by byte
    // equals the Unicode name only for ASCII.
    for (const char* c = d.cFileName; *c != '\0'; ++c) Name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    v.push_back({Name, d.dwFileAttributes, d.nFileSizeLow, d.ftLastWriteTime});
  } while (FsFindNext(h, &d));
  FsFindClose(h);
  return v;
}

std::vector<TItem> ListW(const wchar_t* Path) {
  std::vector<TItem> v;
  std::vector<WCHAR> Buffer(Path, Path + wcslen(Path) + 1);
  WIN32_FIND_DATAW d;
  HANDLE h = FsFindFirstW(Buffer.data(), &d);
  if (h == INVALID_HANDLE_VALUE) return v;
  do v.push_back({d.cFileName, d.dwFileAttributes, d.nFileSizeLow, d.ftLastWriteTime});
  while (FsFindNextW(h, &d));
  FsFindClose(h);
  return v;
}

int AnsiCalls = 0, WideCalls = 0;
// Counts the call and returns 0, so the copy is not aborted.
int __stdcall CountAnsi(int, char*, char*, int) { return ++AnsiCalls, 0; }
int __stdcall CountWide(int, WCHAR*, WCHAR*, int) { return ++WideCalls, 0; }

class UnicodeExports : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFixtureDrives()) GTEST_SKIP() << "QUENRITH_REAL_DRIVES is not set: no fixture drives mapped";
    ASSERT_EQ(FsInit(3, CountAnsi, nullptr, nullptr), 0);
    ASSERT_EQ(FsInitW(3, CountWide, nullptr, nullptr), 0);
  }
  void TearDown() override {
    // googletest runs TearDown after a skipped SetUp too. The callbacks are cleared so that the
    // counters are not called from later tests.
    FreeEngines();
    ProgressProc = nullptr;
    ProgressProcW = nullptr;
  }
};

}  // namespace

TEST_F(UnicodeExports, ListTheItemsTheAnsiFunctionsList) {
  const std::vector<TItem> Root = ListA("\\Q:");
  ASSERT_FALSE(Root.empty());
  EXPECT_EQ(ListW(L"\\Q:"), Root);
  EXPECT_EQ(ListW(L"\\"), ListA("\\")) << "the drives at the plugin's root";
  // Every folder below, by a path in another letter case.
  size_t Folders = 0;
  for (const TItem& i : Root) {
    if ((i.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    // The wide path is lower-cased while the ANSI one keeps its case, so equal lists also show
    // that lookup ignores case.
    std::wstring Lower = L"\\q:\\" + i.Name;
    for (wchar_t& c : Lower) c = static_cast<wchar_t>(towlower(c));
    std::string Ansi = "\\Q:\\";
    for (wchar_t c : i.Name) Ansi.push_back(static_cast<char>(c));
    EXPECT_EQ(ListW(Lower.c_str()), ListA(Ansi.c_str())) << Ansi;
    ++Folders;
  }
  EXPECT_GT(Folders, 0u);
  // A folder that is not there: -1, and not "empty".
  std::vector<WCHAR> Missing(L"\\Q:\\\x0416\x0416\x0416", L"\\Q:\\\x0416\x0416\x0416" + 8);
  WIN32_FIND_DATAW d;
  // The listings above may have left ERROR_NO_MORE_FILES behind; clearing it ties the check below
  // to this one call.
  SetLastError(0);
  EXPECT_EQ(FsFindFirstW(Missing.data(), &d), INVALID_HANDLE_VALUE);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
}

TEST_F(UnicodeExports, EachCopyReportsToTheCallbackOfItsOwnSet) {
  std::wstring File;
  // Needs a file with content, as an empty one might report no progress; the last match is taken.
  for (const TItem& i : ListW(L"\\Q:"))
    if ((i.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && i.Size > 0) File = i.Name;
  ASSERT_FALSE(File.empty());
  std::vector<WCHAR> Remote;
  for (wchar_t c : L"\\Q:\\" + File) Remote.push_back(c);
  Remote.push_back(L'\0');
  std::vector<WCHAR> Local;
  for (wchar_t c : std::wstring(L"T:\\\x5199\x771F-copy.bin")) Local.push_back(c);
  Local.push_back(L'\0');
  // Removes a copy left by an earlier run, so that the file found later was written by this call.
  DeleteFileW(Local.data());
  EXPECT_EQ(FsGetFileW(Remote.data(), Local.data(), FS_COPYFLAGS_OVERWRITE, nullptr), FS_FILE_OK);
  EXPECT_GT(WideCalls, 0);
  EXPECT_EQ(AnsiCalls, 0);
  EXPECT_NE(GetFileAttributesW(Local.data()), INVALID_FILE_ATTRIBUTES) << "written under its Unicode name";
  DeleteFileW(Local.data());

  // Only the wide counter needs a reset: AnsiCalls was just checked to be 0.
  WideCalls = 0;
  std::string RemoteA = "\\Q:\\", LocalA = "T:\\ansi-copy.bin";
  for (wchar_t c : File) RemoteA.push_back(static_cast<char>(c));
  EXPECT_EQ(FsGetFile(&RemoteA[0], &LocalA[0], FS_COPYFLAGS_OVERWRITE, nullptr), FS_FILE_OK);
  EXPECT_GT(AnsiCalls, 0);
  EXPECT_EQ(WideCalls, 0);
  DeleteFileA(LocalA.c_str());
}

// Opening items and their icons through the exported functions, on the FAT12 fixture (Q:) and
// the NTFS fixture (S:).
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "../../tools/wfxhost/dialog_robot.h"
#include "host/drive_table.h"
#include "host/host_api.h"
#include "host/listing.h"
#include "host/plugin_state.h"
#include "settings/ini_file.h"
#include "settings/language.h"
#include "settings/text_ids.h"
#include "test_support.h"
#include "ui/wait_dialog.h"

namespace {

// With no buffer the call returns the size the value would need, terminating null included, and 0
// when the variable is not set. The value itself is not looked at here.
bool HaveDrives() { return GetEnvironmentVariableA("QUENRITH_REAL_DRIVES", nullptr, 0) > 0; }

// The colour and mask bits of an icon, to tell one picture from another.
std::vector<uint32_t> Pixels(HICON Icon) {
  std::vector<uint32_t> All;
  ICONINFO Info;
  // A null icon or one that cannot be read gives an empty vector, so callers can compare the
  // result without a separate error check.
  if (Icon == nullptr || !GetIconInfo(Icon, &Info)) return All;
  HDC Screen = GetDC(nullptr);
  // GetIconInfo hands over fresh copies of both bitmaps, which the caller has to delete. A
  // black-and-white icon has no colour bitmap, hence the null check in the loop.
  for (HBITMAP Bitmap : {Info.hbmColor, Info.hbmMask}) {
    if (Bitmap == nullptr) continue;
    BITMAP b = {};
    GetObjectA(Bitmap, sizeof(b), &b);
    BITMAPINFO Format = {};
    Format.bmiHeader.biSize = sizeof(Format.bmiHeader);
    Format.bmiHeader.biWidth = b.bmWidth;
    // A negative height asks for rows from the top down. Pixels of 32 bits need no row padding, so
    // width times height entries hold the whole picture.
    Format.bmiHeader.biHeight = -b.bmHeight;
    Format.bmiHeader.biPlanes = 1;
    Format.bmiHeader.biBitCount = 32;
    Format.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> Bits(static_cast<size_t>(b.bmWidth) * b.bmHeight);
    GetDIBits(Screen, Bitmap, 0, b.bmHeight, Bits.data(), &Format, DIB_RGB_COLORS);
    // The width goes in front of the bits, so pictures of different size differ at once and a test
    // can read the size from the first entry. A 16x16 colour icon gives 1 + 256 entries for the
    // colours and the same again for the mask, 514 together.
    All.push_back(static_cast<uint32_t>(b.bmWidth));
    All.insert(All.end(), Bits.begin(), Bits.end());
    DeleteObject(Bitmap);
  }
  ReleaseDC(nullptr, Screen);
  return All;
}

// The expected picture, asked from the shell directly. The pixels are copied out before the handle
// is destroyed, since the shell's icon belongs to the caller.
std::vector<uint32_t> ShellDriveIcon(const char* Root, bool Small) {
  SHFILEINFOA Info = {};
  SHGetFileInfoA(Root, 0, &Info, sizeof(Info), SHGFI_ICON | (Small ? SHGFI_SMALLICON : SHGFI_LARGEICON));
  std::vector<uint32_t> p = Pixels(Info.hIcon);
  if (Info.hIcon != nullptr) DestroyIcon(Info.hIcon);
  return p;
}

class CommandsTest : public testing::Test {
 protected:
  TTempFolder Temp;
  HWND Main = nullptr;
  HICON SavedSmall = nullptr, SavedLarge = nullptr;
  std::string Rescan;

  void SetUp() override {
    if (!HaveDrives()) GTEST_SKIP() << "needs the fixture drives Q: and S:";
    IniFile = std::make_unique<TIniFile>(Temp.File("Quenrith.ini"));
    EnumerateDrives();
    Main = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // What start-up sets.
    RescanEntryName = RescanEntryText(LoadText(TXT_RESCAN_DISK));
    Rescan = RescanEntryName;
    SavedSmall = SmallFolderIcon;
    SavedLarge = LargeFolderIcon;
    SmallFolderIcon = static_cast<HICON>(LoadImageA(LibraryModule, "XFOLDER", IMAGE_ICON, 16, 16, 0));
    LargeFolderIcon = static_cast<HICON>(LoadImageA(LibraryModule, "XBFOLDER", IMAGE_ICON, 32, 32, 0));
  }
  void TearDown() override {
    FreeEngines();
    IniFile.reset();
    if (Main != nullptr) DestroyWindow(Main);
    if (SmallFolderIcon != SavedSmall) DestroyIcon(SmallFolderIcon);
    if (LargeFolderIcon != SavedLarge) DestroyIcon(LargeFolderIcon);
    SmallFolderIcon = SavedSmall;
    LargeFolderIcon = SavedLarge;
  }

  // What the host shows of a folder; Error gets the last error when there is nothing.
  std::vector<std::string> Names(const char* Path, DWORD* Error = nullptr) {
    WIN32_FIND_DATAA Data;
    // Cleared first, so that an error left by an earlier call is not taken for the answer of
    // FsFindFirst.
    SetLastError(0);
    std::vector<std::string> v;
    HANDLE h = FsFindFirst(const_cast<char*>(Path), &Data);
    if (h == INVALID_HANDLE_VALUE) {
      if (Error) *Error = GetLastError();
      return v;
    }
    // FsFindFirst has already filled Data with the first entry, so it is stored before FsFindNext
    // is asked.
    do v.push_back(Data.cFileName);
    while (FsFindNext(h, &Data));
    FsFindClose(h);
    return v;
  }

  // FsExecuteFile with the host's buffer; Buffer gets what the plugin left in it.
  int Execute(const std::string& Remote, const char* Verb, std::string& Buffer) {
    // The plugin may write a new path over the name, so it gets a writable buffer of MAX_PATH
    // bytes, not the string itself. Longer names are cut to 259 characters and the null.
    char Name[MAX_PATH] = {};
    lstrcpynA(Name, Remote.c_str(), MAX_PATH);
    const int r = FsExecuteFile(Main, Name, const_cast<char*>(Verb));
    Buffer = Name;
    return r;
  }

  int Icon(const std::string& Remote, int Flags, HICON& Out) {
    char Name[MAX_PATH] = {};
    lstrcpynA(Name, Remote.c_str(), MAX_PATH);
    // Starts as null, so that a test can see whether an answer of FS_ICON_USEDEFAULT left the
    // handle alone.
    Out = nullptr;
    return FsExtractCustomIcon(Name, Flags, &Out);
  }
};

}  // namespace

TEST_F(CommandsTest, TheRescanEntryRebuildsTheTreeAndOtherVerbsLeaveItAlone) {
  const std::vector<std::string> Whole = Names("\\S:");
  ASSERT_GT(Whole.size(), 2u);
  // The entries, the rescan entry, and the made-up folder of files found by content.
  EXPECT_EQ(Whole[Whole.size() - 2], Rescan);
  EXPECT_EQ(Whole.back(), LoadAnsiText(TXT_FOUND_BY_CONTENT));
  // Cut the tree off; as long as nothing rescans, the drive now lists only the made-up folder,
  // which every listing files again.
  TFileSystem* Engine = DriveEntry('S')->Engine.get();
  ASSERT_NE(Engine, nullptr);
  Engine->Root.FirstChild = nullptr;
  const std::vector<std::string> Cut = {LoadAnsiText(TXT_FOUND_BY_CONTENT)};
  EXPECT_EQ(Names("\\S:"), Cut);

  const std::string Entry = "\\S:\\" + Rescan;
  std::string Buffer;
  for (const char* Verb : {"chmod 777", "quote CMD", "MODE I", "opens", "", "propertie"}) {
    EXPECT_EQ(Execute(Entry, Verb, Buffer), FS_EXEC_OK) << Verb;
    EXPECT_EQ(Buffer, Entry) << Verb;
    EXPECT_EQ(Names("\\S:"), Cut) << "'" << Verb << "' rescanned";
  }

  EXPECT_EQ(Execute(Entry, "Open", Buffer), FS_EXEC_SYMLINK);
  EXPECT_EQ(Buffer, "\\S:\\");
  EXPECT_EQ(Names("\\S:"), Whole);
  EXPECT_EQ(WaitDialog, nullptr) << "the scan's progress dialog is gone";
  EXPECT_EQ(DriveEntry('S')->RefCount, 0);

  EXPECT_EQ(Execute("\\S:\\Docs\\" + Rescan, "open", Buffer), FS_EXEC_SYMLINK);
  EXPECT_EQ(Buffer, "\\S:\\Docs\\");
  EXPECT_EQ(Names("\\S:"), Whole);
}

// The rescan entry of the folder of files found by content, on FAT (Q:) and NTFS (S:): first in
// the folder once it was entered; opening it drops the carving scan's result and leads back to
// the folder, whose next listing carves again, to the same entries. Other verbs leave it alone.
TEST_F(CommandsTest, TheContentFolderRescanEntryCarvesAgain) {
  for (const char Letter : {'Q', 'S'}) {
    const std::string Folder = std::string("\\") + Letter + ":\\" + LoadAnsiText(TXT_FOUND_BY_CONTENT);
    const std::vector<std::string> Whole = Names(Folder.c_str());
    ASSERT_FALSE(Whole.empty()) << Letter;
    EXPECT_EQ(Whole.front(), Rescan) << Letter;
    TFileSystem* Engine = DriveEntry(Letter)->Engine.get();
    ASSERT_NE(Engine, nullptr);
    EXPECT_TRUE(Engine->CarveDone);
    const std::string Entry = Folder + "\\" + Rescan;
    std::string Buffer;
    EXPECT_EQ(Execute(Entry, "opens", Buffer), FS_EXEC_OK);
    EXPECT_TRUE(Engine->CarveDone) << "only open asks for the scan again";
    EXPECT_EQ(Execute(Entry, "open", Buffer), FS_EXEC_SYMLINK) << Letter;
    EXPECT_EQ(Buffer, Folder + "\\") << Letter;
    EXPECT_FALSE(Engine->CarveDone) << Letter;
    EXPECT_EQ(Names(Buffer.c_str()), Whole) << Letter;
    EXPECT_TRUE(Engine->CarveDone) << "the listing carved again";
    EXPECT_EQ(WaitDialog, nullptr) << "the scan's progress dialog is gone";
    // The NTFS folders' own rescan entries still rescan the volume.
    if (Letter == 'S') {
      EXPECT_EQ(Execute("\\S:\\" + Rescan, "open", Buffer), FS_EXEC_SYMLINK);
      EXPECT_EQ(Buffer, "\\S:\\");
    }
  }
}

// The listing decides when an NTFS drive is read again: when it is entered from the plugin's root.
TEST_F(CommandsTest, ADriveEnteredFromTheRootIsReadAgain) {
  const std::vector<std::string> Whole = Names("\\S:");
  ASSERT_GT(Whole.size(), 1u);
  TFileSystem* Engine = DriveEntry('S')->Engine.get();
  ASSERT_NE(Engine, nullptr);
  Engine->Root.FirstChild = nullptr;
  EXPECT_EQ(Names("\\S:"), std::vector<std::string>{LoadAnsiText(TXT_FOUND_BY_CONTENT)}) << "inside the drive the tree stands";
  EXPECT_EQ(Names("\\").size(), Drives.Letters.size());
  EXPECT_EQ(Names("\\S:"), Whole) << "entered from the root, the drive is read again";
  EXPECT_EQ(DriveEntry('S')->Engine.get(), Engine) << "by the engine it has";
}

TEST_F(CommandsTest, CancellingTheDestinationFailsAndFreesTheProgressDialog) {
  // The robot has to be running before Execute is called, because the command does not return
  // until its dialog has been answered.
  TDialogRobot Robot({"wait Quenrith Data Recovery", "press 2100", "gone"});
  Robot.Echo = false;
  Robot.Start();
  std::string Buffer;
  EXPECT_EQ(Execute("\\Q:\\Site diagram.png", "open", Buffer), FS_EXEC_ERROR);
  EXPECT_TRUE(Robot.Join());
  EXPECT_EQ(WaitDialog, nullptr);
  EXPECT_EQ(DriveEntry('Q')->RefCount, 0);
  EXPECT_EQ(ParentWindow, Main) << "the host's main window owns what the command shows";
}

// Comparing handles is enough here: the plugin lends out its two global icons. FS_ICON_EXTRACTED
// leaves them with the plugin, whereas FS_ICON_EXTRACTED_DESTROY would have the host destroy them.
TEST_F(CommandsTest, ErasedFoldersGetThePluginsIconsExistingOnesTheDefault) {
  ASSERT_NE(SmallFolderIcon, nullptr);
  ASSERT_NE(LargeFolderIcon, nullptr);
  struct {
    const char* Remote;
    int Flags;
    HICON Want;
  } const Cases[] = {
      {"\\Q:\\Old stuff\\", FS_ICONFLAG_SMALL, SmallFolderIcon},
      {"\\Q:\\Old stuff\\", 0, LargeFolderIcon},
      {"\\Q:\\Album\\", FS_ICONFLAG_SMALL | FS_ICONFLAG_BACKGROUND, SmallFolderIcon},
      {"\\S:\\Old stuff\\", 0, LargeFolderIcon},
      {"\\S:\\## Broken Links\\", FS_ICONFLAG_SMALL, SmallFolderIcon},
  };
  for (const auto& c : Cases) {
    HICON Got;
    EXPECT_EQ(Icon(c.Remote, c.Flags, Got), FS_ICON_EXTRACTED) << c.Remote;
    EXPECT_EQ(Got, c.Want) << c.Remote << " flags " << c.Flags;
  }
  // The same path turns into an ordinary folder while the real disk holds it.
  ASSERT_TRUE(CreateDirectoryA("Q:\\Old stuff", nullptr));
  HICON Got;
  EXPECT_EQ(Icon("\\Q:\\Old stuff\\", FS_ICONFLAG_SMALL, Got), FS_ICON_USEDEFAULT);
  EXPECT_EQ(Got, nullptr);
  // The checks above are EXPECTs, which do not end the test, so the folder is removed even when
  // one of them fails.
  RemoveDirectoryA("Q:\\Old stuff");
  // The list of drives, files, and a path ending in ".." get the default, even though the last one
  // has a closing backslash like a folder.
  for (const char* Remote : {"\\", "\\Q:\\Site diagram.png", "\\Q:\\Old stuff\\..\\", "\\S:\\Docs\\Small note.txt"}) {
    EXPECT_EQ(Icon(Remote, FS_ICONFLAG_SMALL, Got), FS_ICON_USEDEFAULT) << Remote;
    EXPECT_EQ(Got, nullptr) << Remote;
  }
}

TEST_F(CommandsTest, DriveItemsAndRescanEntriesGetTheDrivesOwnIcon) {
  // Taken to prove that a drive does not simply get the plugin's folder picture.
  const std::vector<uint32_t> FolderPicture = Pixels(LargeFolderIcon);
  struct {
    std::string Remote;
    const char* Root;
    bool Small;
  } const Cases[] = {
      {"\\Q:\\", "Q:\\", false},
      {"\\S:\\", "S:\\", true},
      {"\\S:\\" + Rescan, "S:\\", false},
      {"\\S:\\Docs\\" + Rescan, "S:\\", true},
  };
  for (const auto& c : Cases) {
    HICON Got;
    // The shell's icon is a new one each time; the host destroys it.
    ASSERT_EQ(Icon(c.Remote, c.Small ? FS_ICONFLAG_SMALL : 0, Got), FS_ICON_EXTRACTED_DESTROY) << c.Remote;
    ASSERT_NE(Got, nullptr);
    const std::vector<uint32_t> Picture = Pixels(Got);
    DestroyIcon(Got);
    // The handles differ between two requests, so the pictures are compared instead.
    EXPECT_EQ(Picture, ShellDriveIcon(c.Root, c.Small)) << c.Remote;
    EXPECT_NE(Picture, FolderPicture) << c.Remote;
    // The first entry is the width: 16 for a small icon and 32 for a large one. An empty picture
    // counts as 0 and fails.
    EXPECT_EQ(Picture.empty() ? 0u : Picture[0], c.Small ? 16u : 32u) << c.Remote;
  }
}

// Start-up state, the root name and the library's own resources.
#include <gtest/gtest.h>

#include "host/drive_table.h"
#include "host/host_api.h"
#include "host/plugin_state.h"
#include "settings/ini_file.h"
#include "settings/language.h"
#include "test_support.h"

TEST(Startup, InitSetsTheSharedState) {
  LastListedPath = "C:\\OLD";
  ListingBlocked = true;
  EXPECT_EQ(InitPlugin(7, nullptr), 0);
  EXPECT_EQ(PluginNumber, 7);
  EXPECT_TRUE(LastListedPath.empty());
  EXPECT_FALSE(ListingBlocked);
  EXPECT_EQ(RescanEntryName, " :: Rescan this disk ::");
  EXPECT_EQ(HelpFile, ProgramFolder() + "win_tests.hlp");
  EXPECT_EQ(DefaultHelpFile, HelpFile);
  EXPECT_EQ(IniFile->FileName, ProgramFolder() + "Quenrith.ini");
  EXPECT_NE(SmallFolderIcon, nullptr);
  EXPECT_NE(LargeFolderIcon, nullptr);
  EXPECT_EQ(Drives.Count, Drives.Letters.size());
  FreeEngines();
}

TEST(Startup, TheRootNameIsCutToTheBuffer) {
  char Buffer[32];
  memset(Buffer, 'x', sizeof(Buffer));
  FsGetDefRootName(Buffer, 13);
  EXPECT_STREQ(Buffer, "Erased files");
  FsGetDefRootName(Buffer, 6);
  EXPECT_STREQ(Buffer, "Erase");
  Buffer[0] = 'x';
  FsGetDefRootName(Buffer, 0);
  EXPECT_EQ(Buffer[0], 'x') << "nothing is written into no room";
}

TEST(Resources, TheClusterImagesAreTwoFramedCheckerboards) {
  HBITMAP Bitmap = static_cast<HBITMAP>(LoadImageA(LibraryModule, "Clusters", IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(Bitmap, nullptr);
  BITMAP Info = {};
  GetObjectA(Bitmap, sizeof(Info), &Info);
  EXPECT_EQ(Info.bmWidth, 20);
  EXPECT_EQ(Info.bmHeight, 10);
  HDC DC = CreateCompatibleDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Bitmap);
  for (int Image = 0; Image < 2; ++Image) {
    const int x0 = Image * 10;
    const COLORREF Even = Image == 0 ? RGB(0, 0, 255) : RGB(255, 0, 0);
    const COLORREF Odd = Image == 0 ? RGB(0, 255, 255) : RGB(128, 0, 0);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool Frame = x == 0 || y == 0 || x == 9 || y == 9;
        const COLORREF Want = Frame ? RGB(0, 0, 0) : ((x + y) % 2 == 0 ? Even : Odd);
        EXPECT_EQ(GetPixel(DC, x0 + x, y), Want) << Image << " at " << x << "," << y;
      }
  }
  SelectObject(DC, Old);
  DeleteDC(DC);
  DeleteObject(Bitmap);
}

TEST(Resources, IconsLogoAndTemplatesAreThere) {
  for (const char* Name : {"MAINICON", "XFOLDER", "XBFOLDER"}) {
    EXPECT_NE(LoadImageA(LibraryModule, Name, IMAGE_ICON, 16, 16, 0), nullptr) << Name;
    EXPECT_NE(LoadImageA(LibraryModule, Name, IMAGE_ICON, 32, 32, 0), nullptr) << Name;
  }
  EXPECT_NE(LoadImageA(LibraryModule, "LOGO", IMAGE_BITMAP, 0, 0, 0), nullptr);
  HMODULE German = LoadLibraryExA((ProgramFolder() + "Languages\\Deutsch.dll").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(German, nullptr);
  for (HMODULE Module : {static_cast<HMODULE>(LibraryModule), German})
    for (const char* Name : {"MSGDLG", "RenameDlg"})
      EXPECT_NE(FindResourceA(Module, Name, reinterpret_cast<LPCSTR>(RT_DIALOG)), nullptr) << Name;
  EXPECT_NE(FindResourceA(German, "MAINICON", reinterpret_cast<LPCSTR>(RT_GROUP_ICON)), nullptr);
  FreeLibrary(German);
}

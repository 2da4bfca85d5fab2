// The property sheets in real windows (under Xvfb): the disk sheets and entry sheets of the real
// engines over the fixture drives, and the cluster-use map of test engines, read from a second
// thread while the modal sheet runs; screenshots from the built-in texts and the German module.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>

#include "../../tools/wfxhost/dialog_robot.h"
#include "disk/dos_time.h"
#include "exfat/exfat.h"
#include "fat/fat.h"
#include "host/plugin_state.h"
#include "ntfs/ntfs.h"
#include "settings/ini_file.h"
#include "settings/language.h"
#include "settings/text_ids.h"
#include "test_support.h"
#include "ui/cluster_map.h"
#include "ui/property_sheet.h"
#include "ui/wait_dialog.h"
#include "settings/wide_text.h"

namespace {

bool HaveDrives() { return GetEnvironmentVariableA("QUENRITH_REAL_DRIVES", nullptr, 0) > 0; }

const COLORREF Red = RGB(255, 0, 0), Blue = RGB(0, 0, 255);

// The map control of the Clusters page.
HWND MapOf(const TSheet& s) { return s.Item(IDC_MAP_CONTROL); }

std::string ExpectedLabel(char Letter) {
  char Label[MAX_PATH] = {};
  DWORD Serial = 0;
  const char Root[] = {Letter, ':', '\\', 0};
  GetVolumeInformationA(Root, Label, sizeof(Label), &Serial, nullptr, nullptr, nullptr, 0);
  return Label;
}

// A drive's boot sector as the raw reader sees it.
std::vector<uint8_t> BootSector(char Letter) {
  std::vector<uint8_t> Sector(512);
  const std::string Path = std::string("\\\\.\\") + Letter + ":";
  HANDLE h = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD Read = 0;
  if (h == INVALID_HANDLE_VALUE || !ReadFile(h, Sector.data(), 512, &Read, nullptr) || Read != 512) Sector.clear();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return Sector;
}

uint32_t Le(const std::vector<uint8_t>& b, size_t At, int Bytes) {
  uint32_t v = 0;
  for (int i = Bytes - 1; i >= 0; --i) v = v << 8 | b[At + i];
  return v;
}

const std::regex GroupedNumber("[1-9][0-9]{0,2}( [0-9]{3})*");

// An engine whose clusters the test decides.
class TMapEngine : public TFileSystem {
 public:
  TMapEngine(TMapKind AKind, uint32_t ACount)
      : TFileSystem(4, PluginVolume(4), PluginEngineContext()), Kind(AKind), Count(ACount) {
    FileSystemName = "FAT";
    SectorsPerCluster = 8;
    BytesPerSector = 512;
    BytesPerCluster = 4096;
    Valid = true;
  }
  TMapKind Kind;
  uint32_t Count;
  bool OpenVolume() override { return true; }
  bool ScanPath(const std::string&, TScanMode) override { return true; }
  bool BeginRead(TFileRec&) override { return true; }
  bool ReadCluster(TFileRec&, uint32_t, uint8_t*) override { return false; }
  void EndRead(TFileRec&) override {}
  std::unique_ptr<TBitsMap> GetClusterMap(const TFileRec&, TMapKind& AKind, uint32_t& ACount) override {
    AKind = Kind;
    ACount = Count;
    if (Kind != TMapKind::PerCluster) return nullptr;
    auto Map = std::make_unique<TBitsMap>(Count);
    for (uint32_t i = 0; i < Count; i += 3) Map->SetBit(i, true);
    return Map;
  }
};

// A control's rectangle in its parent's client coordinates.
RECT PlaceOf(HWND Control) {
  RECT R;
  GetWindowRect(Control, &R);
  MapWindowPoints(nullptr, GetParent(Control), reinterpret_cast<POINT*>(&R), 2);
  return R;
}

// The least space, in pixels, between the end of a label's text and the control to its right.
constexpr int LabelGap = 4;

// What the text of a label or check box needs and the room it has: its width, or less where the
// control to its right begins.
struct TLabelFit {
  int Id;
  std::string Text;
  int Needed, Room;
  std::string Limit;
};

// The labels and check boxes of a page. The values (SS_NOPREFIX statics, filled in by the engines)
// are not labels.
std::vector<TLabelFit> LabelFits(HWND Page) {
  std::vector<TLabelFit> Fits;
  for (HWND c = GetWindow(Page, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    const std::string Text = WindowText(c);
    if (Text.empty()) continue;
    char Class[64] = {};
    GetClassNameA(c, Class, sizeof(Class));
    const LONG Style = GetWindowLongA(c, GWL_STYLE);
    int Needed = TextExtent(c, Text).cx;
    if (lstrcmpiA(Class, "Button") == 0 && (Style & BS_TYPEMASK) == BS_CHECKBOX)
      // The button control starts its text after the box and half a digit.
      Needed += GetSystemMetrics(SM_CXMENUCHECK) + TextExtent(c, "0").cx / 2;
    else if (lstrcmpiA(Class, "Static") != 0 || (Style & SS_NOPREFIX) != 0)
      continue;
    const RECT Box = PlaceOf(c);
    TLabelFit Fit{GetDlgCtrlID(c), Text, Needed, Box.right - Box.left, "its width"};
    for (HWND d = GetWindow(Page, GW_CHILD); d != nullptr; d = GetWindow(d, GW_HWNDNEXT)) {
      const RECT Other = PlaceOf(d);
      const bool SameRow = Other.top < Box.bottom && Other.bottom > Box.top;
      if (d == c || !SameRow || Other.left <= Box.left || Other.left - Box.left - LabelGap >= Fit.Room) continue;
      Fit.Room = Other.left - Box.left - LabelGap;
      Fit.Limit = "control " + std::to_string(GetDlgCtrlID(d));
    }
    Fits.push_back(Fit);
  }
  return Fits;
}

// Every label of the page fits; those of Ids are among them.
void ExpectLabelsFit(HWND Page, const std::string& What, std::vector<int> Ids) {
  for (const TLabelFit& Fit : LabelFits(Page)) {
    EXPECT_LE(Fit.Needed, Fit.Room) << What << ": \"" << Fit.Text << "\" (" << Fit.Id << ") is cut by " << Fit.Limit;
    Ids.erase(std::remove(Ids.begin(), Ids.end(), Fit.Id), Ids.end());
  }
  for (int Id : Ids) ADD_FAILURE() << What << ": no label " << Id;
}

// Width from the first to the last column that holds a dark pixel, or 0.
int InkWidth(const std::function<bool(int, int)>& DarkAt, int Width, int Height) {
  int First = -1, Last = -1;
  for (int x = 0; x < Width; ++x)
    for (int y = 0; y < Height; ++y)
      if (DarkAt(x, y)) {
        if (First < 0) First = x;
        Last = x;
        break;
      }
  return First < 0 ? 0 : Last - First + 1;
}

// Each attribute check box of a page shows the whole of its text on the screen: as wide, from
// its first dark column to its last, as the text drawn alone in the same font. The text is the
// check box's own, drawn after its box, or that of the label just right of it.
void ExpectAttributesShowWhole(HWND Page, const std::string& What, const std::vector<int>& Ids) {
  for (int Id : Ids) {
    HWND Box = GetDlgItem(Page, Id);
    RECT Area;
    GetWindowRect(Box, &Area);
    HWND Label = Box;
    if (WindowText(Box).empty()) {
      const RECT Place = PlaceOf(Box);
      Label = nullptr;
      for (HWND c = GetWindow(Page, GW_CHILD); c != nullptr && Label == nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        const RECT Other = PlaceOf(c);
        if (Other.top < Place.bottom && Other.bottom > Place.top && Other.left >= Place.right - 2 &&
            Other.left <= Place.right + 10 && !WindowText(c).empty())
          Label = c;
      }
      if (Label == nullptr) {
        ADD_FAILURE() << What << ": no label beside check box " << Id;
        continue;
      }
      GetWindowRect(Label, &Area);
    } else {
      Area.left += GetSystemMetrics(SM_CXMENUCHECK) + 1;  // past the box
    }
    const std::string Text = WindowText(Label);
    // Drawn alone, with room to spare.
    RECT Client;
    GetClientRect(Label, &Client);
    const SIZE Room = {TextExtent(Label, Text).cx + 20, Client.bottom};
    const std::vector<DWORD> Alone = Rendered(Label, [&](HDC DC, const RECT& All) {
      RECT Line = All;
      const std::wstring Wide = Utf8ToWide(Text);
      DrawTextW(DC, Wide.c_str(), static_cast<int>(Wide.size()), &Line, DT_LEFT | DT_SINGLELINE);
    }, Room);
    // A pixel is ink where the text covers more than half of it: darker than halfway between the
    // text's colour and the background (here black on white; on the screen grey on the page's
    // gradient, which the row above the text shows).
    auto Sum = [](DWORD Rgb) { return static_cast<int>(((Rgb >> 16) & 0xFF) + ((Rgb >> 8) & 0xFF) + (Rgb & 0xFF)); };
    const int Expected = InkWidth(
        [&](int x, int y) { return Sum(Alone[static_cast<size_t>(y) * Room.cx + x]) < 3 * 255 / 2; }, Room.cx, Room.cy);
    const int Grey = Sum(GetSysColor(COLOR_GRAYTEXT));
    HDC Screen = GetDC(nullptr);
    const int Shown = InkWidth(
        [&](int x, int y) {
          const int Background = Sum(GetPixel(Screen, Area.left + x, Area.top - 1));
          return Sum(GetPixel(Screen, Area.left + x, Area.top + y)) < (Background + Grey) / 2;
        },
        Area.right - Area.left, Area.bottom - Area.top);
    ReleaseDC(nullptr, Screen);
    EXPECT_GT(Expected, 0) << What << ": \"" << Text << "\"";
    EXPECT_EQ(Shown, Expected) << What << ": \"" << Text << "\" (" << Id << ") does not show as drawn alone";
  }
}

class PropertySheetTest : public testing::Test {
 protected:
  TTempFolder Temp;
  void SetUp() override {
    IniFile = std::make_unique<TIniFile>(Temp.File("Quenrith.ini"));
  }
  void TearDown() override {
    FreeWaitDialog();
    IniFile.reset();
    if (LanguageModule != LibraryModule) {
      ReleaseResourceModule();
      LanguageModule = LibraryModule;
      Language.clear();
    }
  }
  // The German module as the active one, as start-up makes it.
  void UseGerman() {
    LanguagesFolder = Temp.Path();
    ASSERT_TRUE(CopyInto(ProgramFolder() + "Languages\\Deutsch.dll", Temp.File("Deutsch.dll")));
    Language = "Deutsch.dll";
    ActivateLanguage();
    ASSERT_NE(LanguageModule, LibraryModule);
  }
  static TFileRec* Find(TFileSystem& Engine, const std::string& Folder, const std::string& Name) {
    if (!Engine.ScanPath(Folder, TScanMode::KeepTree) || !Engine.WalkPath(Folder)) return nullptr;
    for (TFileRec* c = Engine.Current->FirstChild; c != nullptr; c = c->NextSibling)
      if (c->Name == Name) return c;
    return nullptr;
  }
  // The map page of an entry of Engine: Probe sees the sheet on its Clusters page.
  void ShowMap(TFileSystem& Engine, const std::function<void(const TSheet&)>& Probe, const char* Shot = nullptr) {
    PropertyTarget.Entry = TFileRec();
    PropertyTarget.Entry.Name = "map.bin";
    PropertyTarget.Entry.Parent = &Engine.Root;
    PropertyTarget.Entry.Location = 100;
    PropertyTarget.Entry.Erased = 1;
    EXPECT_TRUE(WithSheet(
        "Properties",
        [&](const TSheet& s) {
          s.Select(1);
          Probe(s);
          if (Shot != nullptr) s.Shot(Shot);
        },
        [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
  }
};

}  // namespace

TEST_F(PropertySheetTest, TheFat32DiskSheetFillsEveryLineItHasFiguresFor) {
  if (!HaveDrives()) GTEST_SKIP() << "needs the fixture drives";
  TFAT Engine('R' - '@', PluginVolume('R' - '@'), PluginEngineContext());
  ASSERT_TRUE(Engine.Valid);
  const std::vector<uint8_t> Boot = BootSector('R');
  ASSERT_EQ(Boot.size(), 512u);
  EXPECT_TRUE(WithSheet("Properties R:\\", [&](const TSheet& s) {
    EXPECT_EQ(s.PageCount(), 1);
    EXPECT_EQ(s.Text(IDC_DISK_LABEL), ExpectedLabel('R'));
    EXPECT_FALSE(s.Text(IDC_DISK_LABEL).empty());
    EXPECT_TRUE(std::regex_match(s.Text(IDC_DISK_SERIAL), std::regex("[0-9A-F]{8}"))) << s.Text(IDC_DISK_SERIAL);
    EXPECT_EQ(s.Text(IDC_DISK_FILE_SYSTEM), "FAT32");
    EXPECT_EQ(s.Text(IDC_DISK_BYTES_PER_SECTOR), std::to_string(Le(Boot, 11, 2)));
    EXPECT_EQ(s.Text(IDC_DISK_SECTORS_PER_CLUSTER), std::to_string(Boot[13]));
    EXPECT_EQ(s.Text(IDC_DISK_TABLE_FIGURE), std::to_string(Boot[16]));
    EXPECT_EQ(s.Text(IDC_DISK_AREA_START), std::to_string(Le(Boot, 44, 4))) << "FAT32: the root's cluster";
    EXPECT_EQ(s.Text(IDC_DISK_SECTORS_PER_TRACK), std::to_string(Le(Boot, 24, 2)));
    EXPECT_EQ(s.Text(IDC_DISK_HEADS), std::to_string(Le(Boot, 26, 2)));
    for (int Id : {IDC_DISK_TABLE_SIZE, IDC_DISK_CLUSTERS, IDC_DISK_CAPACITY})
      EXPECT_TRUE(std::regex_match(s.Text(Id), GroupedNumber)) << Id << ": " << s.Text(Id);
    EXPECT_NE(SendDlgItemMessageA(s.Page(), IDC_DISK_ICON, STM_GETICON, 0, 0), 0) << "the drive's icon";
    s.Shot("disk-fat32.bmp");
  }, [&] { ShowDiskProperties(Engine); }));
}

TEST_F(PropertySheetTest, TheFat16DiskSheetGivesTheRootAsASectorNumber) {
  if (!HaveDrives()) GTEST_SKIP() << "needs the fixture drives";
  TFAT Engine('P' - '@', PluginVolume('P' - '@'), PluginEngineContext());
  ASSERT_TRUE(Engine.Valid);
  const std::vector<uint8_t> Boot = BootSector('P');
  ASSERT_EQ(Boot.size(), 512u);
  const uint32_t RootSector = Le(Boot, 14, 2) + Boot[16] * Le(Boot, 22, 2);
  EXPECT_TRUE(WithSheet("Properties P:\\", [&](const TSheet& s) {
    EXPECT_EQ(s.Text(IDC_DISK_FILE_SYSTEM), "FAT16");
    EXPECT_EQ(s.Text(IDC_DISK_AREA_START), std::to_string(RootSector));
    s.Shot("disk-fat16.bmp");
  }, [&] { ShowDiskProperties(Engine); }));
}

TEST_F(PropertySheetTest, TheNtfsDiskSheetShowsVersionRecordsAndMirror) {
  if (!HaveDrives()) GTEST_SKIP() << "needs the fixture drives";
  TNTFS Engine('S' - '@', PluginVolume('S' - '@'), PluginEngineContext());
  ASSERT_TRUE(Engine.Valid);
  const std::vector<uint8_t> Boot = BootSector('S');
  ASSERT_EQ(Boot.size(), 512u);
  EXPECT_TRUE(WithSheet("Properties S:\\", [&](const TSheet& s) {
    EXPECT_EQ(s.Text(IDC_DISK_FILE_SYSTEM), "NTFS 3.1");
    EXPECT_EQ(s.Text(IDC_DISK_TABLE_FIGURE), "1024");
    EXPECT_EQ(s.Text(IDC_DISK_TABLE_SIZE), "4096");
    EXPECT_EQ(s.Text(IDC_DISK_AREA_START), std::to_string(Le(Boot, 0x38, 4)));
    EXPECT_EQ(s.Text(IDC_DISK_CLUSTERS), std::to_string(Le(Boot, 0x28, 4) / Boot[0x0D]));
    EXPECT_TRUE(std::regex_match(s.Text(IDC_DISK_CAPACITY), GroupedNumber)) << s.Text(IDC_DISK_CAPACITY);
    EXPECT_TRUE(std::regex_match(s.Text(IDC_DISK_SERIAL), std::regex("[0-9A-F]{8}"))) << s.Text(IDC_DISK_SERIAL);
    s.Shot("disk-ntfs.bmp");
  }, [&] { ShowDiskProperties(Engine); }));
}

TEST_F(PropertySheetTest, TheGeometryQueryFillsCylindersAndDiskType) {
  // Wine answers the query for its own drive C: (not for the loop devices of the fixtures).
  TMapEngine Engine(TMapKind::AllFree, 0);
  Engine.DriveNumber = 3;
  Engine.DriveLetter = 'C';
  Engine.Volume = CreateVolume(3, true);
  EXPECT_TRUE(WithSheet("Properties C:\\", [&](const TSheet& s) {
    EXPECT_EQ(s.Text(IDC_DISK_TYPE), "Fixed hard disk");
    EXPECT_TRUE(std::regex_match(s.Text(IDC_DISK_CYLINDERS), std::regex("[1-9][0-9]*"))) << s.Text(IDC_DISK_CYLINDERS);
  }, [&] { ShowDiskProperties(Engine); }));
}

TEST_F(PropertySheetTest, ADiskSheetNeedsARecognisedVolumeAndNamesItsDrive) {
  struct TBlankEngine : TMapEngine {
    TBlankEngine() : TMapEngine(TMapKind::AllFree, 0) {}
    void FillDiskPage(TPropertyPage&) override {}
  } Engine;
  Engine.DriveLetter = 'D';
  EXPECT_TRUE(WithSheet("Properties D:\\", [](const TSheet& s) { EXPECT_EQ(s.PageCount(), 1); },
                        [&] { ShowDiskProperties(Engine); }));
  Engine.Valid = false;
  TDialogRobot Robot({"nodialog 800"});
  Robot.Echo = false;
  Robot.Start();
  ShowDiskProperties(Engine);
  EXPECT_TRUE(Robot.Join()) << "no sheet for a volume that was not recognised";
}

TEST_F(PropertySheetTest, AnErasedFatFileShowsItsPartlyUsedClusters) {
  if (!HaveDrives()) GTEST_SKIP() << "needs the fixture drives";
  TFAT Engine('Q' - '@', PluginVolume('Q' - '@'), PluginEngineContext());
  TFileRec* Entry = Find(Engine, "Q:\\FRAG\\", "Fragmented file.bin");
  ASSERT_NE(Entry, nullptr);
  Engine.AnalyzeEntry(*Entry);
  ASSERT_GT(Entry->Damage, 0);
  ASSERT_LT(Entry->Damage, 100);
  PropertyTarget.Entry = *Entry;
  EXPECT_TRUE(WithSheet("Properties", [&](const TSheet& s) {
    EXPECT_EQ(s.PageCount(), 2);
    EXPECT_EQ(s.Text(IDC_ENTRY_NAME), "Fragmented file.bin");
    EXPECT_EQ(s.Text(IDC_ENTRY_LOCATION), "Located in:   Q:\\Frag\\");
    EXPECT_EQ(s.Text(IDC_ENTRY_STATUS), "Erased");
    EXPECT_EQ(s.Text(IDC_ENTRY_SIZE), Entry->SizeText() + " bytes");
    EXPECT_FALSE(s.Text(IDC_ENTRY_MODIFIED).empty());
    EXPECT_FALSE(s.Text(IDC_ENTRY_TYPE).empty()) << "the shell's type name";
    EXPECT_GT(TSheet::Count(GetDlgItem(s.Page(), IDC_ENTRY_STATUS), Red), 0) << "the status is red";
    s.Shot("entry-fat-general.bmp");
    s.Select(1);
    const uint32_t Count = (Entry->Size + Engine.BytesPerCluster - 1) / Engine.BytesPerCluster;
    EXPECT_EQ(s.Text(IDC_MAP_COUNT), std::to_string(Count));
    EXPECT_EQ(s.Text(IDC_MAP_START), std::to_string(Entry->Location));
    EXPECT_EQ(s.Text(IDC_MAP_DAMAGE), std::to_string(Entry->Damage) + "%");
    EXPECT_EQ(s.Text(IDC_MAP_CLUSTER_SIZE), std::to_string(Engine.BytesPerCluster) + " bytes");
    // Each square shows 32 pixels of its pure colour.
    const int Used = TSheet::Count(MapOf(s), Red) / 32, Free = TSheet::Count(MapOf(s), Blue) / 32;
    EXPECT_EQ(Used + Free, static_cast<int>(Count));
    EXPECT_EQ(Used * 100 / static_cast<int>(Count), Entry->Damage);
    EXPECT_EQ(TSheet::Count(GetDlgItem(s.Page(), IDC_MAP_LEGEND_FREE), Blue), 32) << "the legend";
    EXPECT_EQ(TSheet::Count(GetDlgItem(s.Page(), IDC_MAP_LEGEND_USED), Red), 32);
    s.Shot("entry-fat-clusters.bmp");
  }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
}

// The used FAT32 stick (G:): the cluster page says how an erased file's start was found, for a
// file the allocation singles out and for one it leaves between candidates, in both languages.
TEST_F(PropertySheetTest, TheFatClusterPageSaysHowTheStartWasFound) {
  if (!HaveDrives()) GTEST_SKIP() << "needs the fixture drives";
  if (GetDriveTypeA("G:\\") == DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "the used stick is not mapped as G:";
  for (const bool German : {false, true}) {
    if (German) UseGerman();
    TFAT Engine('G' - '@', PluginVolume('G' - '@'), PluginEngineContext());
    ASSERT_TRUE(Engine.Valid);
    TFileRec* Inferred = nullptr;
    TFileRec* Uncertain = nullptr;
    for (const char* Folder : {"G:\\WORK\\", "G:\\DOCUMENTS\\", "G:\\"}) {
      if (!Engine.ScanPath(Folder, TScanMode::KeepTree) || !Engine.WalkPath(Folder)) continue;
      for (TFileRec* c = Engine.Current->FirstChild; c != nullptr; c = c->NextSibling) {
        if (!c->Erased || c->IsFolder() || c->Size == 0) continue;
        Engine.AnalyzeEntry(*c);
        const TFAT::TStartDecision* d = Engine.StartDecisionOf(*c);
        if (d == nullptr) continue;
        if (d->How == TFAT::TStartFound::Inferred && Inferred == nullptr) Inferred = c;
        if (d->How == TFAT::TStartFound::Uncertain && Uncertain == nullptr) Uncertain = c;
      }
    }
    ASSERT_NE(Inferred, nullptr) << "no start inferred on the stick";
    ASSERT_NE(Uncertain, nullptr) << "no uncertain start on the stick";
    const std::string Suffix = German ? "-de.bmp" : ".bmp";
    for (TFileRec* e : {Inferred, Uncertain}) {
      const TFAT::TStartDecision* d = Engine.StartDecisionOf(*e);
      const std::string Expected =
          d->How == TFAT::TStartFound::Inferred
              ? (German ? "aus der Belegung abgeleitet" : "inferred from the allocation")
              : (German ? "unsicher, weitere Kandidaten: " : "uncertain, other candidates: ") +
                    std::to_string(d->Others.size());
      PropertyTarget.Entry = *e;
      EXPECT_TRUE(WithSheet(German ? "Eigenschaften" : "Properties", [&](const TSheet& s) {
        s.Select(1);
        EXPECT_EQ(s.Text(IDC_MAP_START), std::to_string(e->Location));
        EXPECT_EQ(s.Text(IDC_MAP_START_FOUND), Expected) << e->Name;
        s.Shot(((d->How == TFAT::TStartFound::Inferred ? "entry-fat-inferred" : "entry-fat-uncertain") + Suffix).c_str());
      }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
    }
  }
}

TEST_F(PropertySheetTest, AnNtfsCompressedFileShowsItsCompressedSizeGrouped) {
  if (!HaveDrives()) GTEST_SKIP() << "needs the fixture drives";
  TNTFS Engine('S' - '@', PluginVolume('S' - '@'), PluginEngineContext());
  TFileRec* Entry = Find(Engine, "S:\\COMPRESSED\\", "Server log.txt");
  ASSERT_NE(Entry, nullptr);
  PropertyTarget.Entry = *Entry;
  EXPECT_TRUE(WithSheet("Properties", [&](const TSheet& s) {
    EXPECT_TRUE(std::regex_match(s.Text(IDC_ENTRY_COMPRESSED_SIZE), std::regex("[1-9][0-9]{0,2}( [0-9]{3})+ bytes")))
        << s.Text(IDC_ENTRY_COMPRESSED_SIZE);
    EXPECT_TRUE(s.Visible(IDC_ENTRY_COMPRESSED_LABEL));
    EXPECT_TRUE(s.Checked(IDC_ENTRY_COMPRESSED));
    EXPECT_FALSE(s.Checked(IDC_ENTRY_ENCRYPTED));
    EXPECT_EQ(s.Text(IDC_ENTRY_SIZE), "150000 bytes");
    s.Shot("entry-ntfs-compressed.bmp");
    s.Select(1);
    EXPECT_EQ(s.Text(IDC_MAP_START), std::to_string(Entry->Location)) << "the MFT index";
    s.Shot("entry-ntfs-clusters.bmp");
  }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
}

TEST_F(PropertySheetTest, AnEntryWithoutClustersHasOnlyTheGeneralPage) {
  TMapEngine Engine(TMapKind::AllFree, 0);
  PropertyTarget.Entry = TFileRec();
  PropertyTarget.Entry.Name = "Folder";
  PropertyTarget.Entry.Attributes = AttrFolder;
  PropertyTarget.Entry.Parent = &Engine.Root;
  PropertyTarget.Entry.Location = NoLocation;
  EXPECT_TRUE(WithSheet("Properties", [](const TSheet& s) {
    EXPECT_EQ(s.PageCount(), 1);
    EXPECT_EQ(s.Text(IDC_ENTRY_SIZE), "") << "no size for a folder";
    EXPECT_EQ(s.Text(IDC_ENTRY_STATUS), "Exists");
  }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
}

TEST_F(PropertySheetTest, AMapOf5000ClustersScrollsByLinesAndPages) {
  TMapEngine Engine(TMapKind::PerCluster, 5000);
  ShowMap(Engine, [](const TSheet& s) {
    HWND Map = MapOf(s);
    SCROLLINFO Info = {};
    Info.cbSize = sizeof(Info);
    Info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(Map, SB_VERT, &Info));
    RECT Client;
    GetClientRect(Map, &Client);
    EXPECT_EQ(Info.nMin, 0);
    EXPECT_EQ(Info.nMax, (5000 / 23 + 1) * 12 + 1);
    EXPECT_EQ(static_cast<LONG>(Info.nPage), Client.bottom);
    EXPECT_NE(GetWindowLongA(Map, GWL_STYLE) & WS_VSCROLL, 0) << "the scroll bar shows";
    struct Step {
      WORD Code, Position;
      int Expected;
    } Steps[] = {{SB_LINEDOWN, 0, 12}, {SB_PAGEDOWN, 0, 42}, {SB_LINEUP, 0, 30}, {SB_PAGEUP, 0, 0},
                 {SB_LINEUP, 0, 0},    {SB_THUMBTRACK, 600, 600}, {SB_THUMBPOSITION, 60000, Info.nMax - Client.bottom + 2}};
    const auto* Data = static_cast<const TMapData*>(GetPropA(Map, "SELF_"));
    ASSERT_NE(Data, nullptr);
    for (const Step& st : Steps) {
      SendMessageA(Map, WM_VSCROLL, MAKEWPARAM(st.Code, st.Position), 0);
      EXPECT_EQ(Data->ScrollPos, st.Expected) << st.Code << " " << st.Position;
      // The bar itself stops where its thumb reaches the end.
      EXPECT_EQ(GetScrollPos(Map, SB_VERT), std::min<int>(st.Expected, Info.nMax - Client.bottom + 1));
    }
    SendMessageA(Map, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 600), 0);
    UpdateWindow(Map);
    Sleep(200);
    // Every third cell is used: the visible rows show both colours.
    EXPECT_GT(TSheet::Count(Map, Red), 0);
    EXPECT_GT(TSheet::Count(Map, Blue), TSheet::Count(Map, Red));
  }, "entry-5000-clusters.bmp");
}

TEST_F(PropertySheetTest, KindThreeShowsOneUsedSquareAndSevenFree) {
  TMapEngine Engine(TMapKind::FirstUsed, 8);
  ShowMap(Engine, [](const TSheet& s) {
    EXPECT_EQ(TSheet::Count(MapOf(s), Red), 32);
    EXPECT_EQ(TSheet::Count(MapOf(s), Blue), 7 * 32);
    EXPECT_EQ(s.Text(IDC_MAP_COUNT), "8");
    EXPECT_EQ(GetWindowLongA(MapOf(s), GWL_STYLE) & WS_VSCROLL, 0) << "one row needs no scroll bar";
    // The first square sits at the top-left corner of the grid.
    RECT R;
    GetWindowRect(MapOf(s), &R);
    POINT P = {2 + 3, 2 + 1};
    ClientToScreen(MapOf(s), &P);
    HDC Screen = GetDC(nullptr);
    const COLORREF First = GetPixel(Screen, P.x, P.y), Second = GetPixel(Screen, P.x + 12, P.y);
    ReleaseDC(nullptr, Screen);
    EXPECT_TRUE(First == Red || First == RGB(128, 0, 0)) << std::hex << First;
    EXPECT_TRUE(Second == Blue || Second == RGB(0, 255, 255)) << std::hex << Second;
  }, "entry-kind3.bmp");
}

TEST_F(PropertySheetTest, NoClustersShowNoSquaresAndNoScrollBarAndNoMapShowsItsText) {
  struct Case {
    TMapKind Kind;
    uint32_t Count;
    bool Text;
  } Cases[] = {{TMapKind::AllFree, 0, false}, {TMapKind::PerCluster, 0, false}, {TMapKind::None, 0, true}};
  for (const Case& c : Cases) {
    TMapEngine Engine(c.Kind, c.Count);
    ShowMap(Engine, [&](const TSheet& s) {
      EXPECT_EQ(TSheet::Count(MapOf(s), Red) + TSheet::Count(MapOf(s), Blue), 0) << int(c.Kind);
      EXPECT_EQ(GetWindowLongA(MapOf(s), GWL_STYLE) & WS_VSCROLL, 0) << int(c.Kind);
      EXPECT_EQ(TSheet::Count(MapOf(s), RGB(0, 0, 0)) > 0, c.Text) << "the centred text of kind " << int(c.Kind);
    }, c.Kind == TMapKind::None ? "entry-no-map.bmp" : nullptr);
  }
}

TEST_F(PropertySheetTest, TheGermanModuleCarriesTheSheets) {
  if (!HaveDrives()) GTEST_SKIP() << "needs the fixture drives";
  UseGerman();
  {
    TFAT Engine('R' - '@', PluginVolume('R' - '@'), PluginEngineContext());
    EXPECT_TRUE(WithSheet("Eigenschaften R:\\", [](const TSheet& s) {
      EXPECT_EQ(s.Text(IDC_DISK_FILE_SYSTEM), "FAT32");
      s.Shot("disk-fat32-de.bmp");
    }, [&] { ShowDiskProperties(Engine); }));
  }
  {
    TNTFS Engine('S' - '@', PluginVolume('S' - '@'), PluginEngineContext());
    EXPECT_TRUE(WithSheet("Eigenschaften S:\\", [](const TSheet& s) {
      EXPECT_EQ(s.Text(IDC_DISK_FILE_SYSTEM), "NTFS 3.1");
      s.Shot("disk-ntfs-de.bmp");
    }, [&] { ShowDiskProperties(Engine); }));
    TFileRec* Entry = Find(Engine, "S:\\COMPRESSED\\", "Server log.txt");
    ASSERT_NE(Entry, nullptr);
    PropertyTarget.Entry = *Entry;
    EXPECT_TRUE(WithSheet("Eigenschaften", [](const TSheet& s) {
      EXPECT_EQ(s.Text(IDC_ENTRY_SIZE), "150000 Bytes");
      s.Shot("entry-ntfs-compressed-de.bmp");
    }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
  }
  TFAT Engine('Q' - '@', PluginVolume('Q' - '@'), PluginEngineContext());
  TFileRec* Entry = Find(Engine, "Q:\\FRAG\\", "Fragmented file.bin");
  ASSERT_NE(Entry, nullptr);
  Engine.AnalyzeEntry(*Entry);
  PropertyTarget.Entry = *Entry;
  EXPECT_TRUE(WithSheet("Eigenschaften", [&](const TSheet& s) {
    EXPECT_EQ(s.Text(IDC_ENTRY_STATUS), "Gel\xC3\xB6scht");
    EXPECT_EQ(s.Text(IDC_ENTRY_LOCATION), "Ort:   Q:\\Frag\\");
    s.Shot("entry-fat-general-de.bmp");
    s.Select(1);
    EXPECT_GT(TSheet::Count(MapOf(s), Red), 0) << "the map control works from the language module";
    EXPECT_GT(TSheet::Count(MapOf(s), Blue), 0);
    s.Shot("entry-fat-clusters-de.bmp");
  }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
}

// The exFAT image of 4 KiB clusters as E: (tests/run maps it): its disk page from the boot
// region, and an erased fragmented file's pages, in English and in German, every label whole.
TEST_F(PropertySheetTest, TheExFatSheetsShowTheLayoutAndAnErasedFilesChain) {
  if (!HaveDrives()) GTEST_SKIP() << "needs the fixture drives";
  ASSERT_NE(GetDriveTypeA("E:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR)) << "the exFAT image is not mapped as E:";
  const std::vector<uint8_t> Boot = BootSector('E');
  ASSERT_EQ(Boot.size(), 512u);
  ASSERT_EQ(std::string(Boot.begin() + 3, Boot.begin() + 11), "EXFAT   ");
  for (const bool German : {false, true}) {
    if (German) UseGerman();
    const std::string Suffix = German ? "-de.bmp" : ".bmp";
    TExFat Engine('E' - '@', PluginVolume('E' - '@'), PluginEngineContext());
    ASSERT_TRUE(Engine.Valid);
    EXPECT_TRUE(WithSheet(German ? "Eigenschaften E:\\" : "Properties E:\\", [&](const TSheet& s) {
      EXPECT_EQ(s.PageCount(), 1);
      char Serial[16];
      snprintf(Serial, sizeof(Serial), "%08X", static_cast<unsigned>(Le(Boot, 100, 4)));
      EXPECT_EQ(s.Text(IDC_DISK_SERIAL), Serial) << "the boot sector's";
      EXPECT_EQ(s.Text(IDC_DISK_LABEL), "EXFAT4K") << "the root's label entry (mkfs.exfat -L)";
      EXPECT_EQ(s.Text(IDC_DISK_FILE_SYSTEM), "exFAT 1.00");
      EXPECT_EQ(s.Text(IDC_DISK_BYTES_PER_SECTOR), std::to_string(1u << Boot[108]));
      EXPECT_EQ(s.Text(IDC_DISK_SECTORS_PER_CLUSTER), std::to_string(1u << Boot[109]));
      EXPECT_EQ(s.Text(IDC_DISK_TABLE_FIGURE), std::to_string(Boot[110]));
      EXPECT_EQ(s.Text(IDC_DISK_FAT_OFFSET), std::to_string(Le(Boot, 80, 4)));
      EXPECT_EQ(s.Text(IDC_DISK_HEAP_OFFSET), std::to_string(Le(Boot, 88, 4)));
      EXPECT_EQ(s.Text(IDC_DISK_AREA_START), std::to_string(Le(Boot, 96, 4)));
      EXPECT_EQ(s.Text(IDC_DISK_VOLUME_FLAGS), German ? "0x0000 sauber" : "0x0000 clean");
      for (int Id : {IDC_DISK_CLUSTERS, IDC_DISK_CAPACITY, IDC_DISK_CLUSTER_BYTES, IDC_DISK_FAT_LENGTH})
        EXPECT_TRUE(std::regex_match(s.Text(Id), GroupedNumber)) << Id << ": " << s.Text(Id);
      for (int Id : {IDC_DISK_BITMAP_CLUSTER, IDC_DISK_UPCASE_CLUSTER})
        EXPECT_TRUE(std::regex_match(s.Text(Id), std::regex("[1-9][0-9]*"))) << Id << ": " << s.Text(Id);
      EXPECT_TRUE(std::regex_match(s.Text(IDC_DISK_IN_USE), std::regex("[0-9]{1,3}%"))) << s.Text(IDC_DISK_IN_USE);
      ExpectLabelsFit(s.Page(), German ? "German exFAT disk page" : "exFAT disk page", {});
      EXPECT_NE(SendDlgItemMessageA(s.Page(), IDC_DISK_ICON, STM_GETICON, 0, 0), 0) << "the drive's icon";
      s.Shot(("disk-exfat" + Suffix).c_str());
    }, [&] { ShowDiskProperties(Engine); }));
    TFileRec* Entry = Find(Engine, "E:\\DOCS\\", "Windows frag.bin");
    ASSERT_NE(Entry, nullptr);
    Engine.AnalyzeEntry(*Entry);
    PropertyTarget.Entry = *Entry;
    EXPECT_TRUE(WithSheet(German ? "Eigenschaften" : "Properties", [&](const TSheet& s) {
      EXPECT_EQ(s.PageCount(), 2);
      EXPECT_EQ(s.Text(IDC_ENTRY_NAME), "Windows frag.bin");
      EXPECT_EQ(s.Text(IDC_ENTRY_STATUS), German ? "Gel\xC3\xB6scht" : "Erased");
      EXPECT_EQ(s.Text(IDC_ENTRY_SIZE), Entry->SizeText() + (German ? " Bytes" : " bytes"));
      EXPECT_EQ(s.Text(IDC_ENTRY_VALID_LENGTH), s.Text(IDC_ENTRY_SIZE)) << "written whole";
      EXPECT_FALSE(s.Text(IDC_ENTRY_MODIFIED).empty());
      ExpectLabelsFit(s.Page(), German ? "German exFAT general page" : "exFAT general page", {IDC_ENTRY_COMPRESSED_LABEL});
      s.Shot(("entry-exfat-general" + Suffix).c_str());
      s.Select(1);
      EXPECT_EQ(s.Text(IDC_MAP_COUNT), "3");
      EXPECT_EQ(s.Text(IDC_MAP_START), std::to_string(Entry->Location));
      EXPECT_EQ(s.Text(IDC_MAP_START_FOUND), German ? "die FAT-Kette" : "the FAT chain");
      EXPECT_EQ(TSheet::Count(MapOf(s), Red) / 32 + TSheet::Count(MapOf(s), Blue) / 32, 3);
      ExpectLabelsFit(s.Page(), German ? "German exFAT cluster page" : "exFAT cluster page", {});
      s.Shot(("entry-exfat-clusters" + Suffix).c_str());
    }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
  }
}

TEST_F(PropertySheetTest, TheNameAndLocationOfAnEntryKeepTheirAmpersands) {
  TMapEngine Engine(TMapKind::AllFree, 0);
  Engine.Root.Name = "W:";
  TFileRec Folder;
  Folder.Name = "T&J";
  Folder.Attributes = AttrFolder;
  Folder.Parent = &Engine.Root;
  PropertyTarget.Entry = TFileRec();
  PropertyTarget.Entry.Name = "Site diagram & notes.png";
  PropertyTarget.Entry.Parent = &Folder;
  PropertyTarget.Entry.Location = NoLocation;
  PropertyTarget.Entry.Erased = 1;
  EXPECT_TRUE(WithSheet("Properties", [&](const TSheet& s) {
    EXPECT_EQ(s.Text(IDC_ENTRY_NAME), "Site diagram & notes.png");
    EXPECT_EQ(s.Text(IDC_ENTRY_LOCATION), LoadText(TXT_LOCATED_IN) + "W:\\T&J\\");
    for (int Id : {IDC_ENTRY_NAME, IDC_ENTRY_LOCATION}) {
      HWND Value = GetDlgItem(s.Page(), Id);
      const std::vector<DWORD> Drawn = RenderedByDialogLook(Value);
      EXPECT_TRUE(Drawn == RenderedText(Value, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX)) << Id << ": drawn with its \"&\"";
      EXPECT_FALSE(Drawn == RenderedText(Value, DT_LEFT | DT_WORDBREAK)) << Id << ": not as a mnemonic";
    }
    s.Shot("entry-ampersand.bmp");
  }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
}

TEST_F(PropertySheetTest, UnicodeNamesAndLocationsShowExactly) {
  // The entries' ANSI names are what the ANSI code page makes of them; the page shows the others.
  struct Case {
    const char* Shot;
    const char* Folder;
    const char* Name;
    std::vector<std::string> Glyphs;
  } Cases[] = {
      {"entry-unicode-ja.bmp", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", "\xE5\x86\x99\xE7\x9C\x9F_2024.jpg",
       {"\xE5\x86\x99", "\xE7\x9C\x9F", "\xD0\xA4", "\xD0\xBE"}},
      {"entry-unicode-ru.bmp", "\xE6\x9B\xB8\xE9\xA1\x9E", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.docx",
       {"\xD0\x9E", "\xD1\x87", "\xD1\x91", "\xE6\x9B\xB8", "\xE9\xA1\x9E"}},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Shot);
    TMapEngine Engine(TMapKind::AllFree, 0);
    Engine.Root.Name = "W:";
    TFileRec Folder;
    Folder.SetNames(Utf8ToAnsi(c.Folder), c.Folder);
    Folder.Attributes = AttrFolder;
    Folder.Parent = &Engine.Root;
    PropertyTarget.Entry = TFileRec();
    PropertyTarget.Entry.SetNames(Utf8ToAnsi(c.Name), c.Name);
    PropertyTarget.Entry.Parent = &Folder;
    PropertyTarget.Entry.Location = NoLocation;
    PropertyTarget.Entry.Erased = 1;
    ASSERT_NE(PropertyTarget.Entry.Name, c.Name) << "a name the ANSI code page does not hold";
    EXPECT_TRUE(WithSheet("Properties", [&](const TSheet& s) {
      EXPECT_EQ(s.Text(IDC_ENTRY_NAME), c.Name);
      EXPECT_EQ(s.Text(IDC_ENTRY_LOCATION), LoadText(TXT_LOCATED_IN) + "W:\\" + c.Folder + "\\");
      EXPECT_EQ(s.Text(IDC_ENTRY_TYPE).empty(), false) << "the shell's type name of the Unicode name";
      for (int Id : {IDC_ENTRY_NAME, IDC_ENTRY_LOCATION}) {
        HWND Value = GetDlgItem(s.Page(), Id);
        EXPECT_TRUE(RenderedByDialogLook(Value) == RenderedText(Value, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX))
            << Id << ": drawn as the W functions draw the text";
      }
      ExpectGlyphsDrawn(GetDlgItem(s.Page(), IDC_ENTRY_NAME), c.Glyphs, c.Shot);
      s.Shot(c.Shot);
    }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
  }
}

TEST_F(PropertySheetTest, EveryLabelOfThePagesFitsInEnglishAndGerman) {
  // The templates' own texts: an engine that fills in nothing.
  struct TLabelEngine : TMapEngine {
    TLabelEngine() : TMapEngine(TMapKind::AllFree, 0) { DriveLetter = 'D'; }
    void FillDiskPage(TPropertyPage&) override {}
    void FillEntryPage(TPropertyPage&, const TFileRec&) override {}
  };
  for (const bool German : {false, true}) {
    if (German) UseGerman();
    const std::string Language = German ? "German" : "English";
    const std::string Properties = LoadText(TXT_PROPERTIES);
    for (const char* Kind : {"FAT", "NTFS"}) {
      TLabelEngine Engine;
      Engine.FileSystemName = Kind;
      const std::string Sheet = Language + " " + Kind;
      EXPECT_TRUE(WithSheet(Properties + " D:\\", [&](const TSheet& s) {
        ExpectLabelsFit(s.Page(), Sheet + " disk page", {});
      }, [&] { ShowDiskProperties(Engine); })) << Sheet;
      PropertyTarget.Entry = TFileRec();
      PropertyTarget.Entry.Name = "Labels.txt";
      PropertyTarget.Entry.Parent = &Engine.Root;
      PropertyTarget.Entry.Location = 100;
      EXPECT_TRUE(WithSheet(Properties, [&](const TSheet& s) {
        std::vector<int> Flags = {IDC_ENTRY_READ_ONLY, IDC_ENTRY_ARCHIVE, IDC_ENTRY_HIDDEN, IDC_ENTRY_SYSTEM};
        if (std::string(Kind) == "NTFS") Flags.insert(Flags.end(), {IDC_ENTRY_COMPRESSED, IDC_ENTRY_ENCRYPTED});
        ExpectLabelsFit(s.Page(), Sheet + " General page", {IDC_ENTRY_SIZE_LABEL});
        ExpectAttributesShowWhole(s.Page(), Sheet + " General page", Flags);
        s.Shot(std::string("entry-labels-") + Kind + (German ? "-de" : "") + ".bmp");
        s.Select(1);
        ExpectLabelsFit(s.Page(), Sheet + " Clusters page", {IDC_MAP_TITLE});
      }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); })) << Sheet;
    }
  }
}

// A file found by its content on the FAT32 drive R: (tests/run maps it), filed as a carving scan
// files it: the general page gives what the scan found out about it, the cluster page the use of
// its clusters now (the volume's first clusters in use, its last ones free, as the FAT says), in
// English and in German, every label whole; the made-up folder has the plain general page alone.
TEST_F(PropertySheetTest, ACarvedFileShowsWhatTheScanFoundAndTheUseOfItsClustersNow) {
  if (!HaveDrives()) GTEST_SKIP() << "needs the fixture drives";
  for (const bool German : {false, true}) {
    if (German) UseGerman();
    const std::string Suffix = German ? "-de.bmp" : ".bmp";
    TFAT Engine('R' - '@', PluginVolume('R' - '@'), PluginEngineContext());
    ASSERT_TRUE(Engine.Valid);
    ASSERT_TRUE(Engine.OpenVolume());
    std::unique_ptr<TCarveDisk> Disk = Engine.MakeCarveDisk();
    ASSERT_NE(Disk, nullptr);
    const uint32_t End = Disk->EndCluster();
    Disk.reset();
    // Ten clusters from the first on, six from the last but eight.
    std::vector<uint32_t> Clusters;
    for (uint32_t k = 0; k < 10; ++k) Clusters.push_back(2 + k);
    for (uint32_t k = 0; k < 6; ++k) Clusters.push_back(End - 8 + k);
    int Used = 0;
    for (uint32_t c : Clusters) Used += Engine.GetFatEntry(c) != 0;
    Engine.CloseVolume();
    ASSERT_GT(Used, 0);
    ASSERT_LT(Used, 16);
    TCarvedFile File;
    File.Extension = "bmp";
    File.StartCluster = 2;
    File.Runs = {{2, 10}, {End - 8, 6}};
    File.Size = 16ull * Engine.BytesPerCluster - 100;
    File.End = TCarveEnd::SizeField;
    File.Complete = false;
    File.DosDate = EncodeDosDate(2021, 3, 4);
    File.DosTime = EncodeDosTime(12, 34, 56);
    Engine.Carved.push_back(File);
    Engine.CarveDone = true;
    const std::string Content = Engine.Host.AnsiText(TXT_FOUND_BY_CONTENT);
    const std::string Folder = "R:\\" + Engine.Host.UpperCase(Content) + "\\BMP\\";
    ASSERT_TRUE(Engine.ScanFor(Folder, TScanMode::KeepTree));
    ASSERT_TRUE(Engine.WalkPath(Folder));
    TFileRec* Entry = Engine.Current->FirstChild;
    ASSERT_NE(Entry, nullptr);
    ASSERT_EQ(Entry->Name, "c00000002.bmp");
    PropertyTarget.Entry = *Entry;
    EXPECT_TRUE(WithSheet(German ? "Eigenschaften" : "Properties", [&](const TSheet& s) {
      EXPECT_EQ(s.PageCount(), 2);
      EXPECT_EQ(s.Text(IDC_ENTRY_NAME), "c00000002.bmp");
      EXPECT_EQ(s.Text(IDC_ENTRY_LOCATION), LoadText(TXT_LOCATED_IN) + "R:\\" + Content + "\\bmp\\");
      EXPECT_EQ(s.Text(IDC_ENTRY_SIZE), Entry->SizeText() + (German ? " Bytes" : " bytes"));
      EXPECT_NE(s.Text(IDC_ENTRY_MODIFIED).find("12:34:56"), std::string::npos) << s.Text(IDC_ENTRY_MODIFIED);
      EXPECT_FALSE(s.Text(IDC_ENTRY_TYPE).empty()) << "the shell's type name";
      EXPECT_EQ(s.Text(IDC_CARVED_FORMAT), "bmp");
      EXPECT_EQ(s.Text(IDC_CARVED_START), "2");
      EXPECT_EQ(s.Text(IDC_CARVED_CLUSTERS), "16");
      EXPECT_EQ(s.Text(IDC_CARVED_END), German ? "seine gespeicherte Gr\xC3\xB6\xC3\x9F" "e" : "its stored size");
      EXPECT_EQ(s.Text(IDC_CARVED_STATE), German ? "Abgeschnitten" : "Cut short");
      ExpectLabelsFit(s.Page(), German ? "German carved general page" : "carved general page", {});
      s.Shot("entry-carved-general" + Suffix);
      s.Select(1);
      EXPECT_EQ(s.Text(IDC_MAP_START), "2");
      EXPECT_EQ(s.Text(IDC_MAP_COUNT), "16");
      EXPECT_EQ(s.Text(IDC_MAP_DAMAGE), std::to_string(Used * 100 / 16) + "%");
      // Each square shows 32 pixels of its pure colour.
      EXPECT_EQ(TSheet::Count(MapOf(s), Red) / 32, Used);
      EXPECT_EQ(TSheet::Count(MapOf(s), Blue) / 32, 16 - Used);
      ExpectLabelsFit(s.Page(), German ? "German carved cluster page" : "carved cluster page", {IDC_MAP_TITLE});
      s.Shot("entry-carved-clusters" + Suffix);
    }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
    // The made-up folder: the engine's general page, filled plainly.
    ASSERT_TRUE(Engine.WalkPath("R:\\"));
    TFileRec* Made = nullptr;
    for (TFileRec* e = Engine.Current->FirstChild; e != nullptr; e = e->NextSibling)
      if (e->Kind == TEntryKind::ContentFolder) Made = e;
    ASSERT_NE(Made, nullptr);
    PropertyTarget.Entry = *Made;
    EXPECT_TRUE(WithSheet(German ? "Eigenschaften" : "Properties", [&](const TSheet& s) {
      EXPECT_EQ(s.PageCount(), 1);
      EXPECT_EQ(s.Text(IDC_ENTRY_NAME), Content);
      EXPECT_EQ(s.Text(IDC_ENTRY_LOCATION), LoadText(TXT_LOCATED_IN) + "R:\\");
    }, [&] { ShowProperties(Engine, nullptr, PropertyTarget.Entry); }));
  }
}

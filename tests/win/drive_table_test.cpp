// The drive table's rules, played through a stand-in for the system's drive calls (removable
// media, medium changes) and, where the fixtures are mapped, against Wine's real drives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "../../tools/wfxhost/dialog_robot.h"
#include "disk/volume_factory.h"
#include "exfat/exfat.h"
#include "fat/fat.h"
#include "host/drive_table.h"
#include "host/plugin_state.h"
#include "ntfs/ntfs.h"
#include "settings/language.h"
#include "settings/text_ids.h"
#include "test_support.h"

namespace {

struct TFakeDrive {
  UINT Type = DRIVE_FIXED;
  bool Ready = true;
  bool VolumeOk = true;
  std::string FileSystem = "FAT";
  uint32_t Serial = 0x1234ABCD;
  int VolumeReads = 0;
};

class TFakeSystem : public TDriveSystem {
 public:
  TFakeDrive Drive[26];
  DWORD Mask = 0;
  TFakeDrive& Add(char Letter) {
    Mask |= 1u << (Letter - 'A');
    return Drive[Letter - 'A'];
  }
  DWORD LogicalDrives() override { return Mask; }
  UINT DriveType(const std::string& Root) override { return Drive[Root[0] - 'A'].Type; }
  bool VolumeInformation(const std::string& Root, std::string& Label, uint32_t& Serial, std::string& Name) override {
    TFakeDrive& d = Drive[Root[0] - 'A'];
    ++d.VolumeReads;
    Label = d.VolumeOk ? "LABEL" : "";
    Serial = d.VolumeOk ? d.Serial : 0;
    Name = d.VolumeOk ? d.FileSystem : "";
    return d.VolumeOk;
  }
  bool RootExists(const std::string& Root) override { return Drive[Root[0] - 'A'].Ready; }
};

struct TCountingEngine : TFileSystem {
  static int Created, Destroyed, Cleared;
  explicit TCountingEngine(uint8_t Number) : TFileSystem(Number, PluginVolume(Number), PluginEngineContext()) {
    ++Created;
  }
  ~TCountingEngine() override { ++Destroyed; }
  void ClearTree() override { ++Cleared; }
  bool ScanPath(const std::string&, TScanMode) override { return false; }
  bool BeginRead(TFileRec&) override { return false; }
  bool ReadCluster(TFileRec&, uint32_t, uint8_t*) override { return false; }
  void EndRead(TFileRec&) override {}
};
int TCountingEngine::Created = 0;
int TCountingEngine::Destroyed = 0;
int TCountingEngine::Cleared = 0;

std::unique_ptr<TFileSystem> MakeCounting(uint8_t, uint8_t Number) { return std::make_unique<TCountingEngine>(Number); }

class DriveTableTest : public testing::Test {
 protected:
  TFakeSystem Fake;
  void SetUp() override {
    SetDriveSystem(&Fake);
    // The played drives have no volumes behind them: engines made here read nothing.
    SetVolumeFactory(nullptr);
    TCountingEngine::Created = TCountingEngine::Destroyed = TCountingEngine::Cleared = 0;
  }
  void TearDown() override {
    FreeEngines();
    for (TDriveInfo& Info : Drives.Items) Info = TDriveInfo{};
    SetDriveSystem(nullptr);
    SetEngineFactory(nullptr);
    SetVolumeFactory(CreatePluginVolume);
  }
  // Runs Body while the robot answers (or watches for) the message it should show.
  std::vector<std::string> Expect(std::vector<std::string> Script, const std::function<void()>& Body) {
    TDialogRobot Robot(std::move(Script));
    Robot.Echo = false;
    Robot.Start();
    Body();
    EXPECT_TRUE(Robot.Join());
    return Robot.Output();
  }
  static std::vector<std::string> Message(const std::string& Caption) {
    return {"wait " + Caption, "texts", "press 100", "gone"};
  }
  static bool Shows(const std::vector<std::string>& Lines, const std::string& Text) {
    for (const auto& Line : Lines)
      if (Line == "robot: control 10 Static visible \"" + Text + "\"") return true;
    return false;
  }
};

}  // namespace

TEST_F(DriveTableTest, OnlyFixedAndRemovableDrivesAreListedInLetterOrder) {
  Fake.Add('A').Type = DRIVE_REMOVABLE;
  Fake.Add('C').FileSystem = "fat32";
  Fake.Add('D').Type = DRIVE_CDROM;
  Fake.Add('E').Type = DRIVE_REMOTE;
  Fake.Add('F').Type = DRIVE_RAMDISK;
  Fake.Add('G').FileSystem = "NTFS";
  Fake.Add('H').FileSystem = "exFAT";
  Fake.Add('Z').Type = DRIVE_NO_ROOT_DIR;
  EnumerateDrives();
  EXPECT_EQ(Drives.Letters, "ACGH");
  EXPECT_EQ(Drives.Count, 4);
  for (char c = 'A'; c <= 'Z'; ++c)
    EXPECT_EQ(DriveEntry(c)->Present, Drives.Letters.find(c) != std::string::npos) << c;
  EXPECT_TRUE(DriveEntry('A')->Removable);
  EXPECT_EQ(Fake.Drive[0].VolumeReads, 0) << "removable drives are read when used";
  EXPECT_EQ(DriveEntry('C')->FileSystemName, "FAT32");
  EXPECT_EQ(DriveEntry('C')->Kind, KindFAT);
  EXPECT_EQ(DriveEntry('C')->SerialNumber, 0x1234ABCDu);
  EXPECT_EQ(DriveEntry('G')->Kind, KindNTFS);
  EXPECT_EQ(DriveEntry('H')->FileSystemName, "EXFAT");
  EXPECT_EQ(DriveEntry('H')->Kind, KindExFat);
}

TEST_F(DriveTableTest, TheEngineIsTheClassItsKindNames) {
  Fake.Add('C').FileSystem = "FAT12";
  Fake.Add('D').FileSystem = "NTFS";
  Fake.Add('E').FileSystem = "exFAT";
  EnumerateDrives();
  TEngineRef FatRef('C');
  TEngineRef NtfsRef('D');
  TEngineRef ExFatRef('E');
  TFileSystem* Fat = FatRef.Get();
  TFileSystem* Ntfs = NtfsRef.Get();
  ASSERT_NE(Fat, nullptr);
  ASSERT_NE(Ntfs, nullptr);
  ASSERT_NE(ExFatRef.Get(), nullptr);
  EXPECT_NE(dynamic_cast<TFAT*>(Fat), nullptr);
  EXPECT_NE(dynamic_cast<TNTFS*>(Ntfs), nullptr);
  EXPECT_NE(dynamic_cast<TExFat*>(ExFatRef.Get()), nullptr);
  EXPECT_EQ(Fat->DriveNumber, 3);
  EXPECT_EQ(Fat->DriveLetter, 'C');
  EXPECT_EQ(Ntfs->DriveLetter, 'D');
}

TEST_F(DriveTableTest, UnlistedLettersAreRefusedWithoutAMessage) {
  Fake.Add('C');
  EnumerateDrives();
  Expect({"nodialog 600"}, [] {
    EXPECT_FALSE(TEngineRef('B'));
    EXPECT_FALSE(TEngineRef('c')) << "callers upper-case the letter";
    EXPECT_FALSE(TEngineRef('@'));
    EXPECT_FALSE(CheckDrive('['));
  });
}

TEST_F(DriveTableTest, ADriveThatIsNotReadyIsReportedEveryTime) {
  Fake.Add('Q').Ready = false;
  EnumerateDrives();
  for (int Round = 0; Round < 2; ++Round) {
    const auto Lines = Expect(Message("Warning"), [] { EXPECT_FALSE(TEngineRef('Q')); });
    EXPECT_TRUE(Shows(Lines, "Disk Q: is not ready.")) << Round;
  }
  EXPECT_EQ(DriveEntry('Q')->RefCount, 0);
  EXPECT_FALSE(DriveEntry('Q')->Engine);
}

// A translation is filled in only when it has the conversions of the built-in text: one with "%s"
// and "%n" where the letter belongs would read or write memory as a printf format.
TEST_F(DriveTableTest, TheNotReadyMessageTakesATranslationOnlyWithTheLettersConversion) {
  struct Case {
    const char* Module;
    const char* Caption;
    const char* Shown;
  } Cases[] = {
      {"Deutsch.dll", "Warnung", "Laufwerk Q: ist nicht bereit."},
      {"UpperVersion.dll", "Achtung", "Disk Q: is not ready."},
  };
  Fake.Add('Q').Ready = false;
  EnumerateDrives();
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Module);
    LanguagesFolder = ProgramFolder() + (std::string(c.Module) == "Deutsch.dll" ? "Languages\\" : "test-languages\\");
    Language = c.Module;
    ActivateLanguage();
    ASSERT_NE(LanguageModule, LibraryModule);
    const auto Lines = Expect(Message(c.Caption), [] { EXPECT_FALSE(TEngineRef('Q')); });
    EXPECT_TRUE(Shows(Lines, c.Shown));
    ReleaseResourceModule();
    LanguageModule = LibraryModule;
    Language.clear();
  }
  // The other texts of the hostile module: a number where the path belongs is refused too, and a
  // text with the built-in conversions (and a percent sign) is taken.
  LanguagesFolder = ProgramFolder() + "test-languages\\";
  Language = "UpperVersion.dll";
  ActivateLanguage();
  EXPECT_EQ(FormatText(TXT_ALREADY_EXISTS, {std::string("W:\\a.png")}), "File \"W:\\a.png\" already exists. Overwrite it?");
  EXPECT_EQ(FormatText(TXT_OPEN_FAILED, {5}), "FEHLER 5 BEIM OEFFNEN (100%)");
  ReleaseResourceModule();
  LanguageModule = LibraryModule;
  Language.clear();
}

TEST_F(DriveTableTest, AnUnsupportedFileSystemIsNamedInTheError) {
  Fake.Add('E').FileSystem = "UDF";
  Fake.Add('F').VolumeOk = false;
  EnumerateDrives();
  auto Lines = Expect(Message("Error"), [] { EXPECT_FALSE(TEngineRef('E')); });
  EXPECT_TRUE(Shows(Lines, "Unsupported filesystem: UDF"));
  Lines = Expect(Message("Error"), [] { EXPECT_FALSE(TEngineRef('F')); });
  EXPECT_TRUE(Shows(Lines, "Unsupported filesystem: ")) << "an unreadable volume has no name";
}

TEST_F(DriveTableTest, ReleasingTheLastReferenceClearsTheTreeButKeepsTheEngine) {
  SetEngineFactory(MakeCounting);
  Fake.Add('C');
  EnumerateDrives();
  TEngineRef One('C');
  TFileSystem* First = One.Get();
  TEngineRef Two('C');
  EXPECT_EQ(Two.Get(), First);
  EXPECT_EQ(DriveEntry('C')->RefCount, 2);
  One.Release();
  EXPECT_EQ(TCountingEngine::Cleared, 0);
  EXPECT_EQ(One.Get(), nullptr) << "a reference given back reaches no engine";
  // Moved, a reference is given back once, by its new holder.
  TEngineRef Moved(std::move(Two));
  EXPECT_FALSE(Two);
  Two.Release();
  EXPECT_EQ(TCountingEngine::Cleared, 0);
  Moved.Release();
  EXPECT_EQ(TCountingEngine::Cleared, 1);
  EXPECT_EQ(DriveEntry('C')->Engine.get(), First);
  // Given back again, it counts no lower.
  Moved.Release();
  One.Release();
  EXPECT_EQ(DriveEntry('C')->RefCount, 0);
  EXPECT_EQ(TCountingEngine::Cleared, 1);
  EXPECT_EQ(TCountingEngine::Created, 1);
  FreeEngines();
  EXPECT_EQ(TCountingEngine::Destroyed, 1);
}

TEST_F(DriveTableTest, ARemovableDriveGetsAFreshEngineForANewMedium) {
  SetEngineFactory(MakeCounting);
  TFakeDrive& Card = Fake.Add('F');
  Card.Type = DRIVE_REMOVABLE;
  Card.Serial = 0x1111;
  EnumerateDrives();
  TFileSystem* First = TEngineRef('F').Get();
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(TEngineRef('F').Get(), First) << "the same medium keeps its engine";
  EXPECT_EQ(TCountingEngine::Destroyed, 0);

  Card.Serial = 0x2222;
  TEngineRef('F').Release();
  EXPECT_EQ(TCountingEngine::Destroyed, 1) << "a new medium";
  EXPECT_EQ(TCountingEngine::Created, 2);

  Card.Serial = 0;
  TEngineRef('F').Release();
  TEngineRef('F').Release();
  EXPECT_EQ(TCountingEngine::Created, 4) << "a medium without a serial gets a new engine at every access";
  EXPECT_EQ(DriveEntry('F')->RefCount, 0);
}

TEST_F(DriveTableTest, AnEmptyRemovableDriveIsListedAndOnlyWarnsWhenOpened) {
  TFakeDrive& Floppy = Fake.Add('A');
  Floppy.Type = DRIVE_REMOVABLE;
  Floppy.Ready = false;
  EnumerateDrives();
  EXPECT_EQ(Drives.Letters, "A");
  const auto Lines = Expect({"wait Warning", "texts", "press 100", "gone", "nodialog 500"},
                            [] { EXPECT_FALSE(TEngineRef('A')); });
  EXPECT_TRUE(Shows(Lines, "Disk A: is not ready."));
}

namespace {

std::string Environment(const char* Name) {
  char Value[1024] = {};
  const DWORD n = GetEnvironmentVariableA(Name, Value, sizeof(Value));
  return (n > 0 && n < sizeof(Value)) ? Value : "";
}

struct TExpectedDrive {
  char Letter;
  std::string FileSystem;
  std::string Serial;  // 8 hex digits, or empty when Wine makes one up
  std::string Label;
};

// QUENRITH_REAL_DRIVES lists the mapped fixture images as LETTER:FS[:SERIAL:LABEL],...
std::vector<TExpectedDrive> ExpectedDrives() {
  std::vector<TExpectedDrive> List;
  const std::string Mapped = Environment("QUENRITH_REAL_DRIVES");
  size_t Start = 0;
  while (Start < Mapped.size()) {
    size_t End = Mapped.find(',', Start);
    if (End == std::string::npos) End = Mapped.size();
    std::vector<std::string> Parts;
    std::string Item = Mapped.substr(Start, End - Start);
    for (size_t p = 0; p <= Item.size();) {
      const size_t q = std::min(Item.find(':', p), Item.size());
      Parts.push_back(Item.substr(p, q - p));
      p = q + 1;
    }
    if (Parts.size() >= 2 && Parts[0].size() == 1)
      List.push_back({Parts[0][0], Parts[1], Parts.size() > 2 ? Parts[2] : "", Parts.size() > 3 ? Parts[3] : ""});
    Start = End + 1;
  }
  return List;
}

}  // namespace

// Wine names every volume that is not FAT "NTFS": the boot sector's own signature decides.
TEST(DriveKind, TheBootSectorDecidesWhenItNamesAFileSystem) {
  auto Named = [](const char* Oem) {
    std::vector<uint8_t> Boot(512);
    Boot[0] = 0xEB;
    memcpy(&Boot[3], Oem, 8);
    Boot[510] = 0x55;
    Boot[511] = 0xAA;
    return Boot;
  };
  // A FAT16 parameter block: 512-byte sectors, 4 per cluster, 1 reserved, 2 FATs of 32
  // sectors, 512 root entries, 40000 sectors.
  std::vector<uint8_t> Fat = Named("MSDOS5.0");
  const uint8_t Bpb[] = {0x00, 0x02, 4, 1, 0, 2, 0x00, 0x02, 0x40, 0x9C, 0xF8, 32, 0};
  memcpy(&Fat[11], Bpb, sizeof(Bpb));
  const std::vector<uint8_t> Blank(512);
  struct Case {
    const std::vector<uint8_t> Boot;
    uint8_t Reported, Expected;
  } Cases[] = {
      {Named("EXFAT   "), KindNTFS, KindExFat},  // what Wine says of exFAT
      {Named("EXFAT   "), KindExFat, KindExFat},
      {Named("NTFS    "), KindExFat, KindNTFS},
      {Named("NTFS    "), KindFAT, KindNTFS},
      {Fat, KindNTFS, KindFAT},
      {Fat, KindFAT, KindFAT},
      {Named("EXFAT  X"), KindNTFS, KindNTFS},  // no signature: the reported kind stays
      {Blank, KindNTFS, KindNTFS},
      {Blank, KindExFat, KindExFat},
      {Blank, KindFAT, KindFAT},
  };
  for (const Case& c : Cases)
    EXPECT_EQ(KindByBootSector(c.Boot.data(), c.Boot.size(), c.Reported), c.Expected)
        << std::string(reinterpret_cast<const char*>(&c.Boot[3]), 8) << " reported " << int(c.Reported);
  EXPECT_EQ(KindByBootSector(Fat.data(), 8, KindNTFS), KindNTFS) << "too short to name anything";
}

// Fixture images mapped by tools/with-drives as raw, read-only loop devices.
TEST(RealDrives, FixtureImagesGetTheKindOfTheirFileSystem) {
  const auto Expected = ExpectedDrives();
  if (Expected.empty()) GTEST_SKIP() << "QUENRITH_REAL_DRIVES is not set: no fixture drives mapped";
  EnumerateDrives();
  for (const TExpectedDrive& e : Expected) {
    const TDriveInfo* Info = DriveEntry(e.Letter);
    ASSERT_NE(Info, nullptr);
    EXPECT_TRUE(Info->Present) << e.Letter;
    EXPECT_FALSE(Info->Removable) << e.Letter;
    EXPECT_EQ(Info->FileSystemName, e.FileSystem) << e.Letter;
    EXPECT_EQ(Info->Kind, e.FileSystem.compare(0, 3, "FAT") == 0 ? KindFAT : KindNTFS) << e.Letter;
    if (!e.Serial.empty()) {
      char Serial[16];
      snprintf(Serial, sizeof(Serial), "%08X", static_cast<unsigned>(Info->SerialNumber));
      EXPECT_EQ(Serial, e.Serial) << e.Letter;
      EXPECT_EQ(Info->VolumeLabel, e.Label) << e.Letter;
    }
    TEngineRef Reference(e.Letter);
    TFileSystem* Engine = Reference.Get();
    ASSERT_NE(Engine, nullptr) << e.Letter;
    if (Info->Kind == KindFAT)
      EXPECT_NE(dynamic_cast<TFAT*>(Engine), nullptr) << e.Letter;
    else
      EXPECT_NE(dynamic_cast<TNTFS*>(Engine), nullptr) << e.Letter;
    EXPECT_EQ(Info->RefCount, 1);
    Reference.Release();
    EXPECT_EQ(Info->RefCount, 0);
  }
  FreeEngines();
}

// QUENRITH_VANISHING=LETTER:FOLDER names a folder drive whose root the test takes away.
TEST(RealDrives, ADriveWhoseRootVanishedIsNotReady) {
  const std::string Vanishing = Environment("QUENRITH_VANISHING");
  if (Vanishing.size() < 3) GTEST_SKIP() << "QUENRITH_VANISHING is not set";
  const char Letter = Vanishing[0];
  const std::string Folder = Vanishing.substr(2);
  EnumerateDrives();
  ASSERT_TRUE(DriveEntry(Letter)->Present);
  ASSERT_TRUE(RemoveDirectoryA(Folder.c_str())) << Folder;
  TDialogRobot Robot({"wait Warning", "texts", "press 100", "gone"});
  Robot.Echo = false;
  Robot.Start();
  EXPECT_FALSE(TEngineRef(Letter));
  EXPECT_TRUE(Robot.Join());
  const std::string Want = std::string("robot: control 10 Static visible \"Disk ") + Letter + ": is not ready.\"";
  bool Seen = false;
  for (const auto& Line : Robot.Output()) Seen = Seen || Line == Want;
  EXPECT_TRUE(Seen) << Want;
  CreateDirectoryA(Folder.c_str(), nullptr);
}

// Recovering interactively, as opening an erased file does: the destination dialog, the progress
// dialog during the copy, and Escape in it deleting the partial file. On the FAT32 fixture (R:),
// writing to W:.
#include <gtest/gtest.h>

#include "../../tools/wfxhost/dialog_robot.h"
#include "disk/dos_time.h"
#include "fat/fat.h"
#include "host/drive_table.h"
#include "host/plugin_state.h"
#include "host/win32_engine_host.h"
#include "settings/ini_file.h"
#include "test_support.h"
#include "ui/wait_dialog.h"

namespace {

// With no buffer the call returns the size the value needs, terminator included: at least 1 for a
// variable that is set, 0 for one that is not.
bool HaveDrives() { return GetEnvironmentVariableA("QUENRITH_REAL_DRIVES", nullptr, 0) > 0; }

// The plugin's own host, except that the recovered file is written slowly: each write waits a
// little, for 30 seconds in all at most, so that a key pressed during the copy always arrives
// before the copy is done, however fast the machine.
class TSlowTargetHost : public TEngineHost {
 public:
  // Each override hands its call on to this host unchanged, except CreateTarget, which wraps the
  // file it gets. A new method of TEngineHost needs its forwarder here too.
  TEngineHost& Inner = Win32EngineHost();
  std::string Text(int Id) override { return Inner.Text(Id); }
  std::string CheckedText(int Id) override { return Inner.CheckedText(Id); }
  void Message(const std::string& Caption, const std::string& Body) override { Inner.Message(Caption, Body); }
  std::string DateText(uint16_t DosDate) override { return Inner.DateText(DosDate); }
  void ReleaseEscapeKey() override { Inner.ReleaseEscapeKey(); }
  std::string ConvertOem(const std::string& Oem) override { return Inner.ConvertOem(Oem); }
  std::string WideToAnsi(const char16_t* Units, size_t Length) override { return Inner.WideToAnsi(Units, Length); }
  std::string UpperCase(const std::string& Name) override { return Inner.UpperCase(Name); }
  bool IsAlphaNumeric(uint8_t Code) override { return Inner.IsAlphaNumeric(Code); }
  bool ReadOption(const std::string& Section, const char* Key, bool Default) override {
    return Inner.ReadOption(Section, Key, Default);
  }
  // A null target is passed on as null and not wrapped, so the engine still sees that the file
  // could not be created.
  std::unique_ptr<TTargetFile> CreateTarget(const std::string& Path) override {
    auto Target = Inner.CreateTarget(Path);
    return Target != nullptr ? std::make_unique<TSlowTarget>(std::move(Target)) : nullptr;
  }
  bool CreateFolders(const std::string& Folder, std::string& Failed) override { return Inner.CreateFolders(Folder, Failed); }
  void DeleteTarget(const std::string& Path) override { Inner.DeleteTarget(Path); }
  void SetTargetTimes(const std::string& Path, const TFileRec& Entry) override { Inner.SetTargetTimes(Path, Entry); }
  bool HostProgress(int Percent) override { return Inner.HostProgress(Percent); }
  bool ChooseDestination(TFileSystem& Engine, std::string& Folder) override { return Inner.ChooseDestination(Engine, Folder); }
  bool ConfirmTarget(TFileSystem& Engine, const std::string& Folder, std::string& Name) override {
    return Inner.ConfirmTarget(Engine, Folder, Name);
  }
  void CannotCreate(const std::string& Path) override { Inner.CannotCreate(Path); }
  void CannotCreateFolder(const std::string& Folder) override { Inner.CannotCreateFolder(Folder); }
  void DestinationUsed(TFileSystem& Engine) override { Inner.DestinationUsed(Engine); }
  void ProcessProgressMessages() override { Inner.ProcessProgressMessages(); }
  void SetProgressPercent(int Percent) override { Inner.SetProgressPercent(Percent); }
  void HideProgress() override { Inner.HideProgress(); }
  void BeginScanDialog(TFileSystem& Engine, const std::string& Line1, const std::string& Line2) override {
    Inner.BeginScanDialog(Engine, Line1, Line2);
  }
  void SetScanLine(const std::string& Line2) override { Inner.SetScanLine(Line2); }
  void EndScanDialog() override { Inner.EndScanDialog(); }

 private:
  // Owns the real target and delays only the writes; the result of a write and the count of bytes
  // written are the real target's own.
  class TSlowTarget : public TTargetFile {
   public:
    explicit TSlowTarget(std::unique_ptr<TTargetFile> AInner) : Inner(std::move(AInner)) {}
    bool Write(const void* Data, size_t Size) override {
      // The unsigned difference stays right when the tick count wraps round to 0. Once 30 seconds
      // have passed since the target was made, writes go through at full speed, so a copy that is
      // never stopped still ends.
      if (GetTickCount() - Start < 30000) Sleep(2);
      return Inner->Write(Data, Size);
    }
    uint64_t Written() const override { return Inner->Written(); }

   private:
    std::unique_ptr<TTargetFile> Inner;
    const DWORD Start = GetTickCount();
  };
};

class InteractiveRecoveryTest : public testing::Test {
 protected:
  TTempFolder Temp;
  void SetUp() override {
    // A skip in SetUp leaves out the test body, but TearDown still runs, so everything there has
    // to cope with a fixture that was never set up.
    if (!HaveDrives() || GetFileAttributesA("W:\\") == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "needs the fixture drive R: and the output drive W:";
    // The settings go to an ini file in the temporary folder, so what a dialog saves stays within
    // the test that caused it.
    IniFile = std::make_unique<TIniFile>(Temp.File("Quenrith.ini"));
    EnumerateDrives();
    // This fails harmlessly when the folder is left from an earlier test, which is why tests that
    // look for a file afterwards delete it first.
    CreateDirectoryA("W:\\interactive", nullptr);
  }
  void TearDown() override {
    FreeWaitDialog();
    FreeEngines();
    IniFile.reset();
  }
  TFileSystem& Engine() {
    TFileSystem* e = TEngineRef('R').Get();
    EXPECT_NE(e, nullptr);
    return *e;
  }
  // The record is made by hand, so no erased file of that name has to exist on the fixture. DOS
  // times count in steps of two seconds, and 30 is even, so the time is kept exactly.
  static TFileRec Erased(uint32_t Location, uint32_t Size, const char* Name) {
    TFileRec r;
    r.Name = Name;
    r.Location = Location;
    r.Size = Size;
    r.Erased = 1;
    r.Attributes = 0x20;
    r.WriteDate = EncodeDosDate(2023, 5, 17);
    r.WriteTime = EncodeDosTime(10, 20, 30);
    return r;
  }
};

}  // namespace

TEST_F(InteractiveRecoveryTest, EscapeDuringTheCopyDeletesThePartialFile) {
  TSlowTargetHost Host;
  TEngineContext Context = PluginEngineContext();
  constexpr uint8_t DriveR = 'R' - 'A' + 1;
  // An engine of the test's own, because the host is given at construction: only Host is replaced,
  // the rest of the context is the plugin's. Host is declared before e and so outlives it.
  TFAT e(DriveR, PluginVolume(DriveR), TEngineContext{Host, Context.Limits, Context.IsNT, Context.FileTypes});
  ASSERT_TRUE(e.Valid);
  // Most of the volume, read as one erased file, written slowly: the copy is still going when
  // Escape is pressed.
  TFileRec Big = Erased(3, (e.ClusterCount - 100) * e.BytesPerCluster, "big.bin");
  std::vector<std::string> Script = {"wait Quenrith Data Recovery", "settext 100 W:\\interactive", "press 2101",
                                     "wait Please wait or Press Escape to stop"};
  // The picture has to come after the wait for the progress dialog and before Escape, or there
  // would be no running copy to show.
  if (!ScreenshotFolder().empty()) Script.push_back("shot " + ScreenshotFolder() + "progress-during-copy.bmp");
  Script.insert(Script.end(), {"key escape", "gone"});
  TDialogRobot Robot(Script);
  Robot.Echo = false;
  // The robot must be running before RecoverEntry, which does not return until the dialogs are
  // done with; Join then tells whether the whole script went through.
  Robot.Start();
  EXPECT_FALSE(e.RecoverEntry(Big, "big.bin", false));
  EXPECT_TRUE(Robot.Join());
  // RecoverEntry returns false here, and the outcome is what shows that the user stopped it.
  EXPECT_EQ(e.Outcome, TRecoveryOutcome::Aborted);
  EXPECT_EQ(GetFileAttributesA("W:\\interactive\\big.bin"), INVALID_FILE_ATTRIBUTES) << "the partial file is gone";
}

TEST_F(InteractiveRecoveryTest, AFileComesBackIntoTheChosenFolderWithItsTimes) {
  TFileSystem& e = Engine();
  // A file left by an earlier run could otherwise satisfy the checks below without anything being
  // recovered.
  DeleteFileA("W:\\interactive\\small.bin");
  TFileRec Small = Erased(3, 3000, "small.bin");
  TDialogRobot Robot({"wait Quenrith Data Recovery", "settext 100 W:\\interactive", "press 2101", "gone"});
  Robot.Echo = false;
  Robot.Start();
  EXPECT_TRUE(e.RecoverEntry(Small, "small.bin", false));
  EXPECT_TRUE(Robot.Join());
  WIN32_FILE_ATTRIBUTE_DATA Data;
  ASSERT_TRUE(GetFileAttributesExA("W:\\interactive\\small.bin", GetFileExInfoStandard, &Data));
  EXPECT_EQ(Data.nFileSizeLow, 3000u);
  SYSTEMTIME s;
  FileTimeToSystemTime(&Data.ftLastWriteTime, &s);
  EXPECT_EQ(s.wYear, 2023);
  // FileTimeToSystemTime makes no time zone conversion, so this is the hour as stored in the
  // file's UTC time stamp.
  EXPECT_EQ(s.wHour, 10);
  EXPECT_EQ(IniFile->ReadString("Main", "Recovery Path", ""), "W:\\interactive");
}

TEST_F(InteractiveRecoveryTest, TheFatEngineRecoversWithTheOptionsChosenInTheDialog) {
  // The options belong to TFAT and not to the general engine, so the cast also checks that the
  // fixture drive got the FAT engine.
  auto* Fat = dynamic_cast<TFAT*>(&Engine());
  ASSERT_NE(Fat, nullptr);
  // Both options start as the opposite of what is expected at the end, so the test passes only if
  // the dialog changes each of them.
  Fat->Options.Smart = true;
  Fat->Options.Variants = false;
  DeleteFileA("W:\\interactive\\options.bin");
  TFileRec Small = Erased(3, 3000, "options.bin");
  // Both options are pressed before 2101, the button that sets the recovery going, so this same
  // recovery already runs with them.
  TDialogRobot Robot({"wait Quenrith Data Recovery", "press 300", "press 500", "sleep 300", "settext 100 W:\\interactive",
                      "press 2101", "gone"});
  Robot.Echo = false;
  Robot.Start();
  EXPECT_TRUE(Fat->RecoverEntry(Small, "options.bin", false));
  EXPECT_TRUE(Robot.Join());
  EXPECT_FALSE(Fat->Options.Smart);
  EXPECT_TRUE(Fat->Options.Variants);
  // The default of -1 tells a missing key from a stored 0. Reading through Windows by file name
  // shows that the values reached the file and not just the IniFile object.
  EXPECT_EQ(GetPrivateProfileIntA("FAT", "SmartRecovery", -1, IniFile->FileName.c_str()), 0);
  EXPECT_EQ(GetPrivateProfileIntA("FAT", "Variants", -1, IniFile->FileName.c_str()), 1);
  EXPECT_NE(GetFileAttributesA("W:\\interactive\\options.bin"), INVALID_FILE_ATTRIBUTES);
}

// Damaged and hostile disks, through the image-file volume. The bad-input table
// (tests/fixtures/make-bad-images): every image is opened, listed folder by folder, has every
// erased entry analysed and every erased file recovered; the user is told exactly what the table
// says, nothing crashes or hangs, and the heap stays under the scan ceiling of the image's real
// size. Entries whose names the damage touched are listed under the names the table gives, are
// found again by their Unicode paths, and are recovered under names a file may have. And the same
// over every fixture image leaves the image as it was, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "disk/image_volume.h"
#include "engine/scan_ceiling.h"

#include "engine/tree_walk.h"
#include "engine/unicode_text.h"
#include "exfat/exfat.h"
#include "fat/fat.h"
#include "heap_meter.h"
#include "memory_volume.h"
#include "ntfs/ntfs.h"
#include "fixture_required.h"
#include "engine_context.h"

namespace {

struct TCase {
  std::string Name, Engine, Messages, Files, Wine, Names, What;
};

// An entry the table names: its path by Unicode names (UTF-8) and by ANSI names, "\A\b".
struct TNamed {
  std::string Unicode, Ansi;
};

std::vector<TNamed> NamedEntries(const std::string& Field) {
  std::vector<TNamed> Named;
  if (Field == "-") return Named;
  std::stringstream s(Field);
  std::string Item;
  while (std::getline(s, Item, '|')) {
    const size_t Equals = Item.find('=');
    if (Equals != std::string::npos) Named.push_back({Item.substr(0, Equals), Item.substr(Equals + 1)});
  }
  return Named;
}

std::string BadImagesFolder() {
  const char* Folder = getenv("QUENRITH_BAD_IMAGES");
  return Folder != nullptr ? std::string(Folder) + "/" : std::string();
}

std::vector<TCase> ReadTable() {
  std::vector<TCase> Cases;
  std::ifstream In(BadImagesFolder() + "table.tsv");
  std::string Line;
  while (std::getline(In, Line)) {
    std::stringstream s(Line);
    TCase c;
    if (std::getline(s, c.Name, '\t') && std::getline(s, c.Engine, '\t') && std::getline(s, c.Messages, '\t') &&
        std::getline(s, c.Files, '\t') && std::getline(s, c.Wine, '\t') && std::getline(s, c.Names, '\t') &&
        std::getline(s, c.What))
      Cases.push_back(c);
  }
  return Cases;
}

std::string& ImagePath() {
  static std::string Path;
  return Path;
}

std::unique_ptr<TVolume> MakeImageVolume(uint8_t, bool) { return std::make_unique<TImageVolume>(ImagePath()); }

class TSinkHost : public TRecordingHost {
 public:
  class TSink : public TTargetFile {
   public:
    explicit TSink(uint64_t& ATotal) : Total(ATotal) {}
    bool Write(const void*, size_t n) override {
      Count += n;
      Total += n;
      return true;
    }
    uint64_t Written() const override { return Count; }
    uint64_t Count = 0;
    uint64_t& Total;
  };
  uint64_t Bytes = 0;
  int Files = 0;
  std::vector<std::string> Targets;  // UTF-8, as the recovery names them
  std::unique_ptr<TTargetFile> CreateTarget(const std::string& Path) override {
    ++Files;
    Targets.push_back(Path);
    return std::make_unique<TSink>(Bytes);
  }
  void DeleteTarget(const std::string&) override {}
};

// Every folder of a FAT or exFAT volume listed, every erased entry analysed, every erased file
// recovered.
void WalkFat(TFileSystem& Engine) {
  const TTreeWalk Walked = WalkTree(
      Engine, std::string(1, Engine.DriveLetter) + ":\\",
      [&](const std::string&, TFileRec& c) {
        if (c.Erased) Engine.AnalyzeEntry(c);
        if (!c.IsFolder() && c.Erased) Engine.RecoverEntry(c, "out\\" + std::string(c.UnicodeName()), true);
        return true;
      },
      TTreeWalkLimits{15});
  EXPECT_FALSE(Walked.LimitReached) << "folders nest without end";
}

std::string Joined(const std::vector<std::string>& Messages) {
  std::string s;
  for (const std::string& m : Messages) s += (s.empty() ? "" : ",") + m;
  return s.empty() ? "-" : s;
}

// Each named entry is found again in Engine's tree through the Unicode path lookup, by its path
// in upper case, and holds both names the table gives; the folders on the way are those of its
// ANSI path. Files: the Unicode names of the named files.
void FindNamed(TFileSystem& Engine, const std::vector<TNamed>& Named, std::vector<std::string>& Files) {
  const std::string Drive = std::string(1, Engine.DriveLetter) + ":";
  for (const TNamed& n : Named) {
    SCOPED_TRACE(n.Unicode);
    const size_t Slash = n.Unicode.find_last_of('\\'), AnsiSlash = n.Ansi.find_last_of('\\');
    ASSERT_NE(Slash, std::string::npos);
    ASSERT_NE(AnsiSlash, std::string::npos);
    TFileRec* First = nullptr;
    std::string EnginePath;
    ASSERT_TRUE(OpenUnicodeFolder(Engine, Drive + UnicodeUpperCase(n.Unicode.substr(0, Slash + 1)),
                                  TScanMode::KeepTree, First, EnginePath));
    EXPECT_EQ(EnginePath, TestHost().UpperCase(Drive + n.Ansi.substr(0, AnsiSlash + 1)));
    const TFileRec* Found = FindUnicodeEntry(Engine, Engine.Current, UnicodeUpperCase(n.Unicode.substr(Slash + 1)));
    ASSERT_NE(Found, nullptr) << "not found by its Unicode name";
    EXPECT_EQ(std::string(Found->UnicodeName()), n.Unicode.substr(Slash + 1));
    EXPECT_EQ(Found->Name, n.Ansi.substr(AnsiSlash + 1));
    EXPECT_EQ(Found->UpperName, TestHost().UpperCase(Found->Name));
    if (!Found->IsFolder()) Files.push_back(std::string(Found->UnicodeName()));
  }
}

// A target name the recovery made is one a file may have, in well-formed UTF-8.
void ExpectSafeTargets(const std::vector<std::string>& Targets) {
  for (const std::string& t : Targets) {
    const std::string Name = t.substr(t.find_last_of('\\') + 1);
    const std::u16string Units = Utf8ToUtf16(Name);
    EXPECT_EQ(Utf16ToUtf8(Units), Name) << "malformed UTF-8: " << t;
    EXPECT_EQ(SafeFileNameUtf16(Units), Units) << t;
    EXPECT_LE(Units.size(), 255u) << t;
  }
}

// Opens the image at ImagePath() with the engine named, lists every folder, analyses every
// erased entry and recovers every erased file into Host's sink; then finds the Named entries
// (FindNamed).
void ScanEverything(const std::string& Kind, const std::vector<TNamed>& Named = {},
                    std::vector<std::string>* NamedFiles = nullptr) {
  std::vector<std::string> Files;
  if (Kind == "fat") {
    TFAT Engine(17, TestVolume(17), TestContext());
    if (Engine.Valid) WalkFat(Engine);
    if (!Named.empty()) {
      EXPECT_TRUE(Engine.Valid);
      FindNamed(Engine, Named, Files);
    }
    if (NamedFiles != nullptr) *NamedFiles = Files;
    return;
  }
  if (Kind == "exfat") {
    TExFat Engine(5, TestVolume(5), TestContext());
    if (Engine.Valid) WalkFat(Engine);
    FindNamed(Engine, Named, Files);
    if (NamedFiles != nullptr) *NamedFiles = Files;
    return;
  }
  TNTFS Engine(19, TestVolume(19), TestContext());
  if (!Engine.Valid || !Engine.ScanPath("S:\\", TScanMode::Rescan)) return;
  // Each MFT record is read once: no file is listed twice.
  std::set<uint32_t> Records;
  for (int32_t i = 0; i < Engine.Entries.Count(); ++i) {
    const TFileRec& e = *Engine.Entries.Get(i);
    if (!e.IsFolder() && e.Location != NoLocation) {
      EXPECT_TRUE(Records.insert(e.Location).second) << e.Name;
    }
  }
  for (int32_t i = 0; i < Engine.Entries.Count(); ++i) {
    TFileRec& e = *Engine.Entries.Get(i);
    if (!e.Erased || e.Location == NoLocation) continue;
    Engine.AnalyzeEntry(e);
    if (!e.IsFolder()) Engine.RecoverEntry(e, "out\\" + std::string(e.UnicodeName()), true);
  }
  FindNamed(Engine, Named, Files);
  if (NamedFiles != nullptr) *NamedFiles = Files;
}

// Files recovered from the fixture image Name.
int FilesOf(const std::string& Name, const std::string& Kind) {
  static std::map<std::string, int> Counts;
  auto Found = Counts.find(Name);
  if (Found != Counts.end()) return Found->second;
  const std::string Saved = ImagePath();
  ImagePath() = FixturesFolder() + Name + ".img";
  TSinkHost Host;
  TEngineHost& Before = TestHost();
  SetTestHost(&Host);
  ScanEverything(Kind);
  SetTestHost(&Before);
  ImagePath() = Saved;
  return Counts[Name] = Host.Files;
}

}  // namespace

TEST(BadInput, EveryImageOfTheTableIsHandledAsItSays) {
  const std::vector<TCase> Cases = ReadTable();
  if (Cases.empty()) FIXTURE_MISSING("QUENRITH_BAD_IMAGES holds no table.tsv (tests/fixtures/make-bad-images)");
  SetVolumeFactory(MakeImageVolume);
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name + ": " + c.What);
    ImagePath() = BadImagesFolder() + c.Name + ".img";
    struct stat Info {};
    ASSERT_EQ(stat(ImagePath().c_str(), &Info), 0);
    TSinkHost Host;
    SetTestHost(&Host);
    uint64_t Peak = 0;
    const std::vector<TNamed> Named = NamedEntries(c.Names);
    std::vector<std::string> NamedFiles;
    {
      THeapMeter Meter;
      ScanEverything(c.Engine, Named, &NamedFiles);
      Peak = Meter.PeakBytes();
    }
    SetTestHost(nullptr);
    EXPECT_EQ(Joined(Host.Messages), c.Messages);
    ExpectSafeTargets(Host.Targets);
    // A named file comes back under its Unicode name.
    for (const std::string& Name : NamedFiles)
      EXPECT_NE(std::find(Host.Targets.begin(), Host.Targets.end(), "out\\" + Name), Host.Targets.end()) << Name;
    if (c.Files == "all") {
      // The undamaged image it was made from: fat16-..., ntfs-..., exfat4k-...
      if (!FixturesFolder().empty()) {
        EXPECT_EQ(Host.Files, FilesOf(c.Name.substr(0, c.Name.find('-')), c.Engine));
      }
      EXPECT_GT(Host.Files, 0);
    } else {
      EXPECT_EQ(Host.Files > 0 ? "some" : "none", c.Files);
    }
    EXPECT_LE(Peak, ScanCeiling(static_cast<uint64_t>(Info.st_size))) << "image of " << Info.st_size << " bytes";
    std::cout << c.Name << ": messages " << Joined(Host.Messages) << ", " << Host.Files << " files recovered ("
              << Host.Bytes << " bytes), heap peak " << Peak / 1024 << " KiB\n";
  }
  SetVolumeFactory(nullptr);
}

TEST(NeverWritten, ScanningAndRecoveringEverythingLeavesEachFixtureImageAsItWas) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  SetVolumeFactory(MakeImageVolume);
  for (const char* Name : {"fat12", "fat16", "fat32", "fat32hi", "ntfs", "exfat4k", "exfat4ks"}) {
    SCOPED_TRACE(Name);
    ImagePath() = FixturesFolder() + Name + ".img";
    const std::vector<uint8_t> Before = ReadFile(ImagePath());
    ASSERT_FALSE(Before.empty()) << "no image";
    TSinkHost Host;
    SetTestHost(&Host);
    const std::string Kind = Name;
    ScanEverything(Kind.compare(0, 3, "fat") == 0 ? "fat" : Kind.compare(0, 5, "exfat") == 0 ? "exfat" : "ntfs");
    SetTestHost(nullptr);
    EXPECT_GT(Host.Files, 0);
    EXPECT_TRUE(ReadFile(ImagePath()) == Before) << "the image changed";
  }
  SetVolumeFactory(nullptr);
}

// Damaged and hostile disks, through the image-file volume. The bad-input table
// (tests/fixtures/make-bad-images): every image is opened, listed folder by folder, has every
// erased entry analysed and every erased file recovered; the user is told exactly what the table
// says, nothing crashes or hangs, and the heap stays under the scan ceiling of the image's real
// size. And the same over every fixture image leaves the image as it was, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "disk/image_volume.h"
#include "engine/scan_ceiling.h"
#include "engine/scan_limits.h"
#include "engine/tree_walk.h"
#include "fat/fat.h"
#include "heap_meter.h"
#include "memory_volume.h"
#include "ntfs/ntfs.h"
#include "fixture_required.h"

namespace {

struct TCase {
  std::string Name, Engine, Messages, Files, Wine, What;
};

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
        std::getline(s, c.Files, '\t') && std::getline(s, c.Wine, '\t') && std::getline(s, c.What))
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
  std::unique_ptr<TTargetFile> CreateTarget(const std::string&) override {
    ++Files;
    return std::make_unique<TSink>(Bytes);
  }
  void DeleteTarget(const std::string&) override {}
};

// Every folder of a FAT volume listed, every erased entry analysed, every erased file recovered.
void WalkFat(TFAT& Engine) {
  const TTreeWalk Walked = WalkTree(
      Engine, "Q:\\",
      [&](const std::string&, TFileRec& c) {
        if (c.Erased) Engine.AnalyzeEntry(c);
        if (!c.IsFolder() && c.Erased) Engine.RecoverEntry(c, "out\\" + c.Name, true);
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

// Opens the image at ImagePath() with the engine named, lists every folder, analyses every
// erased entry and recovers every erased file into Host's sink.
void ScanEverything(const std::string& Kind) {
  if (Kind == "fat") {
    TFAT Engine(17);
    if (Engine.Valid) WalkFat(Engine);
    return;
  }
  TNTFS Engine(19);
  LastPath.clear();
  if (!Engine.Valid || !Engine.ScanPath("S:\\")) return;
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
    if (!e.IsFolder()) Engine.RecoverEntry(e, "out\\" + e.Name, true);
  }
}

// Files recovered from the fixture image Name.
int FilesOf(const std::string& Name, const std::string& Kind) {
  static std::map<std::string, int> Counts;
  auto Found = Counts.find(Name);
  if (Found != Counts.end()) return Found->second;
  const std::string Saved = ImagePath();
  ImagePath() = FixturesFolder() + Name + ".img";
  TSinkHost Host;
  TEngineHost& Before = EngineHost();
  SetEngineHost(&Host);
  ScanEverything(Kind);
  SetEngineHost(&Before);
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
    SetEngineHost(&Host);
    uint64_t Peak = 0;
    {
      THeapMeter Meter;
      ScanEverything(c.Engine);
      Peak = Meter.PeakBytes();
    }
    SetEngineHost(nullptr);
    EXPECT_EQ(Joined(Host.Messages), c.Messages);
    if (c.Files == "all") {
      // The undamaged image it was made from: fat16-..., ntfs-...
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
  for (const char* Name : {"fat12", "fat16", "fat32", "fat32hi", "ntfs"}) {
    SCOPED_TRACE(Name);
    ImagePath() = FixturesFolder() + Name + ".img";
    const std::vector<uint8_t> Before = ReadFile(ImagePath());
    ASSERT_FALSE(Before.empty()) << "no image";
    TSinkHost Host;
    SetEngineHost(&Host);
    ScanEverything(std::string(Name).compare(0, 3, "fat") == 0 ? "fat" : "ntfs");
    SetEngineHost(nullptr);
    EXPECT_GT(Host.Files, 0);
    EXPECT_TRUE(ReadFile(ImagePath()) == Before) << "the image changed";
  }
  SetVolumeFactory(nullptr);
}

// Files of 2 GiB and more on NTFS (tests/fixtures/make-ntfs-big-images): their sizes as the
// engine lists them against The Sleuth Kit, the 5 GiB file recovered byte for byte into a sparse
// file, and a file whose size runs past its runs: a read error with what its runs hold kept, and
// the missing clusters counted as damage.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>

#include "disk/image_volume.h"
#include "engine/bits_map.h"
#include "engine/file_result.h"
#include "engine/property_page.h"
#include "settings/text_ids.h"
#include "disk_target_host.h"
#include "engine_context.h"
#include "fixture_description.h"
#include "fixture_required.h"
#include "memory_volume.h"
#include "ntfs/ntfs.h"
#include "sha256.h"
#include "command_output.h"
#include "text_page.h"

namespace {

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The plugin's name of the rescan entry, which the listing holds.
class TBigHost : public TDiskTargetHost {
 public:
  std::string Text(int Id) override { return Id == 354 ? "Rescan this disk" : TEngineHost::Text(Id); }
};

struct TBigImage {
  std::string Path;
  std::map<std::string, std::string> Keys;
  std::vector<TDescribed> Erased;
};

bool LoadBig(const std::string& Name, TBigImage& Image) {
  const std::string Folder = FixturesFolder();
  if (Folder.empty()) return false;
  Image.Path = Folder + Name + ".img";
  Image.Erased = ReadDescription(Folder + Name + ".erased", &Image.Keys);
  return access(Image.Path.c_str(), R_OK) == 0 && !Image.Erased.empty();
}

class NtfsBigFiles : public testing::Test {
 protected:
  TBigHost Host;
  void SetUp() override {
    Host.TempPath = testing::TempDir() + "quenrith-big-" + std::to_string(getpid());
    SetTestHost(&Host);
  }
  void TearDown() override {
    unlink(Host.TempPath.c_str());
    SetTestHost(nullptr);
  }
  std::unique_ptr<TNTFS> Scan(const TBigImage& Image) {
    auto Engine = std::make_unique<TNTFS>(14, std::make_unique<TImageVolume>(Image.Path), TestContext());
    if (!Engine->Valid || !Engine->ScanPath("N:\\", TScanMode::Rescan)) return nullptr;
    return Engine;
  }
  static TFileRec* AtRecord(TNTFS& Engine, uint32_t Record) {
    for (TFileRec* c = Engine.Root.FirstChild; c != nullptr; c = c->NextSibling)
      if (c->Location == Record && !c->IsFolder()) return c;
    return nullptr;
  }
};

}  // namespace

// Each file's size as the listing gives it, in both halves, is what fls -l and istat read.
TEST_F(NtfsBigFiles, SizesOfTwoGiBAndMoreAreListedWhole) {
  TBigImage Image;
  if (!LoadBig("ntfs-big", Image)) FIXTURE_MISSING("no ntfs-big image (tests/fixtures/make-ntfs-big-images)");
  if (system("command -v fls >/dev/null 2>&1 && command -v istat >/dev/null 2>&1") != 0)
    FIXTURE_MISSING("The Sleuth Kit is not installed");
  auto Engine = Scan(Image);
  ASSERT_NE(Engine, nullptr);
  // fls -l: "-/r * 64-128-2:<TAB>name<TAB>four times<TAB>size...".
  std::map<uint32_t, uint64_t> Fls;
  std::istringstream Lines(CommandOutput("fls -r -d -l " + Quoted(Image.Path)));
  const std::regex Line(R"(^[-r]/r \* (\d+)(?:-\d+-\d+)?:\t[^\t]*\t[^\t]*\t[^\t]*\t[^\t]*\t[^\t]*\t(\d+)\t)");
  for (std::string l; std::getline(Lines, l);) {
    std::smatch m;
    if (std::regex_search(l, m, Line)) Fls[static_cast<uint32_t>(std::stoul(m[1]))] = std::stoull(m[2]);
  }
  int Big = 0;
  for (const TDescribed& d : Image.Erased) {
    SCOPED_TRACE(d.Path);
    TFileRec* e = AtRecord(*Engine, d.Location);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ("\\" + e->Name, d.Path);
    ASSERT_EQ(Fls.count(d.Location), 1u);
    EXPECT_EQ(e->Size, Fls[d.Location]);
    const std::string Istat = CommandOutput("istat " + Quoted(Image.Path) + " " + std::to_string(d.Location));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(Istat, m, std::regex(R"(Type: \$DATA \(128-\d+\)\s+Name: N/A\s+Non-Resident[^\n]*size: (\d+))")));
    EXPECT_EQ(e->Size, std::stoull(m[1]));
    EXPECT_EQ(e->Size, d.Size);
    EXPECT_EQ(e->SizeText(), std::to_string(d.Size));
    EXPECT_EQ(e->SizeTextValue(), d.Size);
    if (d.Size >= (uint64_t{2} << 30)) ++Big;
    // Holes are no damage.
    EXPECT_EQ(e->Damage, 0);
  }
  EXPECT_EQ(Big, 2) << "the 5 GiB and the 2.5 GiB file";
}

// The 5 GiB file comes back whole: its data before 2 GiB, between 2 and 4 GiB and past 4 GiB,
// its holes as zeros, its last partial cluster cut to the size.
TEST_F(NtfsBigFiles, TheFiveGiBFileIsRecoveredByteForByte) {
  TBigImage Image;
  if (!LoadBig("ntfs-big", Image)) FIXTURE_MISSING("no ntfs-big image (tests/fixtures/make-ntfs-big-images)");
  auto Engine = Scan(Image);
  ASSERT_NE(Engine, nullptr);
  const TDescribed* Big = nullptr;
  for (const TDescribed& d : Image.Erased)
    if (d.Path == "\\big5g.bin") Big = &d;
  ASSERT_NE(Big, nullptr);
  ASSERT_GT(Big->Size, uint64_t{5} << 30);
  TFileRec* e = AtRecord(*Engine, Big->Location);
  ASSERT_NE(e, nullptr);
  TFileRec Entry = *e;
  EXPECT_TRUE(Engine->RecoverEntry(Entry, "out\\big5g.bin", true));
  EXPECT_EQ(FileResultOf(Engine->Outcome), ResultOk);
  EXPECT_EQ(Host.Size, Big->Size);
  EXPECT_EQ(StreamedSha256(Host.TempPath), Big->Sha);
  // Its holes were skipped, not written: all but its four blocks of data and what shares their
  // clusters (each block of 100,000 bytes spans at most 26 clusters).
  EXPECT_GE(Host.Skipped, Big->Size - 4 * 26 * Engine->BytesPerCluster);
  EXPECT_EQ(Host.Skipped % Engine->BytesPerCluster, 0u);
}

// cut.bin says 100,000 bytes, its one run holds ten clusters: those come back, the host hears of
// a read error, and the fifteen missing clusters count as in use (Damage 60%) and show so on the
// cluster map.
TEST_F(NtfsBigFiles, AFileWhoseRunsEndEarlyIsAReadErrorWithItsReadablePartKept) {
  TBigImage Image;
  if (!LoadBig("ntfs-big-cut", Image)) FIXTURE_MISSING("no ntfs-big-cut image (tests/fixtures/make-ntfs-big-images)");
  ASSERT_EQ(Image.Erased.size(), 1u);
  const TDescribed& d = Image.Erased[0];
  const uint64_t Readable = std::stoull(Image.Keys.at("readable-bytes"));
  const uint64_t Original = std::stoull(Image.Keys.at("original-size"));
  auto Engine = Scan(Image);
  ASSERT_NE(Engine, nullptr);
  TFileRec* e = AtRecord(*Engine, d.Location);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Size, d.Size);
  const uint64_t Cluster = Engine->BytesPerCluster;
  const uint64_t Clusters = (d.Size + Cluster - 1) / Cluster, Held = Readable / Cluster;
  ASSERT_LT(Held, Clusters);
  EXPECT_EQ(e->Damage, (Clusters - Held) * 100 / Clusters);

  TFileRec Entry = *e;
  Engine->RecoverEntry(Entry, "out\\cut.bin", true);
  EXPECT_EQ(FileResultOf(Engine->Outcome), ResultReadError);
  ASSERT_EQ(Host.Size, Readable);
  // The file's own bytes, as they were before its size was raised, lead what came back.
  std::vector<uint8_t> Bytes = ReadFile(Host.TempPath);
  ASSERT_EQ(Bytes.size(), Readable);
  Bytes.resize(Original);
  EXPECT_EQ(Sha256(Bytes), Image.Keys.at("original-sha256"));

  // The cluster map: the held clusters free, the missing ones in use.
  ASSERT_TRUE(Engine->OpenVolume());
  ASSERT_TRUE(Engine->BeginRead(Entry));
  TMapKind Kind;
  uint32_t Count = 0;
  auto Map = Engine->GetClusterMap(Entry, Kind, Count);
  EXPECT_EQ(Engine->ReadableClusters(Entry), Held);
  Engine->EndRead(Entry);
  Engine->CloseVolume();
  ASSERT_EQ(Kind, TMapKind::PerCluster);
  ASSERT_EQ(Count, Clusters);
  ASSERT_NE(Map, nullptr);
  for (uint32_t k = 0; k < Count; ++k) EXPECT_EQ(Map->GetBit(k), k < Held ? 0 : 1) << k;
}

// The sparse target and the streamed hash agree with the tests' own SHA-256 on a file that has a
// hole in it and a block of data after it.
TEST_F(NtfsBigFiles, TheStreamedHashAgreesWithTheTestsOwn) {
  std::vector<uint8_t> Data(3 * 4096 + 100, 0);
  for (size_t i = 2 * 4096; i < Data.size(); ++i) Data[i] = static_cast<uint8_t>(i * 31 + 7);
  {
    auto Target = Host.CreateTarget("x");
    ASSERT_TRUE(Target->Skip(2 * 4096));
    ASSERT_TRUE(Target->Write(Data.data() + 2 * 4096, Data.size() - 2 * 4096));
  }
  EXPECT_EQ(ReadFile(Host.TempPath), Data);
  EXPECT_EQ(StreamedSha256(Host.TempPath), Sha256(Data));
}

// The general page shows the 5 GiB file's whole size, the cluster page all its clusters.
TEST_F(NtfsBigFiles, ThePagesOfTheFiveGiBFileShowItsWholeSizeAndClusterCount) {
  TBigImage Image;
  if (!LoadBig("ntfs-big", Image)) FIXTURE_MISSING("no ntfs-big image (tests/fixtures/make-ntfs-big-images)");
  auto Engine = Scan(Image);
  ASSERT_NE(Engine, nullptr);
  const TDescribed* Big = nullptr;
  for (const TDescribed& d : Image.Erased)
    if (d.Path == "\\big5g.bin") Big = &d;
  ASSERT_NE(Big, nullptr);
  TFileRec* e = AtRecord(*Engine, Big->Location);
  ASSERT_NE(e, nullptr);
  TTextPage General, Clusters;
  ASSERT_TRUE(Engine->OpenVolume());
  ASSERT_TRUE(Engine->BeginRead(*e));
  Engine->FillEntryPage(General, *e);
  const TClusterMap Map = Engine->FillClusterPage(Clusters, *e);
  Engine->EndRead(*e);
  Engine->CloseVolume();
  EXPECT_EQ(General.Text(IDC_ENTRY_SIZE), std::to_string(Big->Size) + " " + Host.Text(TXT_BYTES));
  const uint64_t Count = (Big->Size + Engine->BytesPerCluster - 1) / Engine->BytesPerCluster;
  EXPECT_EQ(Clusters.Text(IDC_MAP_COUNT), std::to_string(Count));
  EXPECT_EQ(Map.Count, Count);
}

// The disk page's capacity and cluster count come from all 64 bits of the boot sector's sector
// count: volumes of 2 TiB and more, and a count whose bytes leave 64 bits.
TEST(NtfsBigDiskPage, CapacityAndClustersFromAllSixtyFourBitsOfTheSectorCount) {
  const std::string Path = FixturesFolder() + "ntfs-big.img";
  std::vector<uint8_t> Head(64 << 10, 0);
  {
    FILE* f = fopen(Path.c_str(), "rb");
    if (f == nullptr) FIXTURE_MISSING("no ntfs-big image (tests/fixtures/make-ntfs-big-images)");
    const size_t Got = fread(Head.data(), 1, Head.size(), f);
    fclose(f);
    ASSERT_EQ(Got, Head.size());
  }
  struct TCase {
    uint64_t Sectors;
    const char* Capacity;
    const char* Clusters;
  };
  const TCase Cases[] = {
      {12582911, "6 442 450 432", "1572863"},                              // the image's own
      {uint64_t{1} << 32, "2 199 023 255 552", "536870912"},               // 2 TiB
      {(uint64_t{5} << 32) + 7, "10 995 116 281 344", "2684354560"},       // past 32 bits
      {UINT64_MAX, "18 446 744 073 709 551 615 x 512", "2305843009213693951"},  // no 64-bit product
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Sectors);
    std::vector<uint8_t> Bytes = Head;
    for (int i = 0; i < 8; ++i) Bytes[0x28 + i] = static_cast<uint8_t>(c.Sectors >> (8 * i));
    TVolumeSlot Slot;
    TVolumeSlot::Next() = Bytes;
    TRecordingHost Host;
    SetTestHost(&Host);
    TNTFS Engine(19, TestVolume(19), TestContext());
    SetTestHost(nullptr);
    ASSERT_TRUE(Engine.Valid);
    TTextPage Page;
    Engine.FillDiskPage(Page);
    EXPECT_EQ(Page.Text(IDC_DISK_CAPACITY), c.Capacity);
    EXPECT_EQ(Page.Text(IDC_DISK_CLUSTERS), c.Clusters);
  }
}

// How the NTFS engine maps its MFT and where it files the children of the system's folders:
// the map counted in sectors of the MFT's stream, so that a record split between two runs is
// read from both (hand-made runs over a memory copy of a real volume); the volume of
// tests/fixtures/make-ntfs-mft-images whose MFT lies in a hundred runs, many of them starting in
// the middle of a record, listed as `fls -r -d` lists it and every erased file recovered as
// `icat` reads it; and a volume Windows made, whose $Extend holds existing folders, listed with
// every existing folder where The Sleuth Kit has it and nothing under "## Broken Links".
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "disk/image_volume.h"
#include "engine/byte_reader.h"
#include "engine_context.h"
#include "fixture_description.h"
#include "fixture_required.h"
#include "memory_volume.h"
#include "ntfs/attributes.h"
#include "ntfs/fixups.h"
#include "ntfs/ntfs.h"
#include "ntfs/ntfs_layout.h"
#include "sha256.h"
#include "command_output.h"

namespace {

using TBytes = std::vector<uint8_t>;

bool HaveTsk() { return system("command -v fls >/dev/null 2>&1 && command -v icat >/dev/null 2>&1") == 0; }

// Takes what a recovery writes, in memory; names the plugin's own folders as the plugin does.
class TMftHost : public TRecordingHost {
 public:
  TBytes Data;
  class TTarget : public TTargetFile {
   public:
    explicit TTarget(TBytes& AData) : Data(AData) { Data.clear(); }
    bool Write(const void* p, size_t n) override {
      Data.insert(Data.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
      return true;
    }
    uint64_t Written() const override { return Data.size(); }
    TBytes& Data;
  };
  std::unique_ptr<TTargetFile> CreateTarget(const std::string&) override { return std::make_unique<TTarget>(Data); }
  void DeleteTarget(const std::string&) override { Data.clear(); }
  std::string Text(int Id) override {
    switch (Id) {
      case 350: return "## Broken Links";
      case 351: return "#%s - Orphan";
      case 354: return "Rescan this disk";
      default: return TRecordingHost::Text(Id);
    }
  }
};

std::string TreePath(const TFileRec* e) {
  std::string p;
  for (; e != nullptr && e->Parent != nullptr; e = e->Parent) p = "/" + e->Name + p;
  return p.empty() ? p : p.substr(1);
}

// Every entry below Folder but the rescan entries, each once.
void Walk(TFileRec* Folder, const std::function<void(TFileRec*)>& Visit, std::set<TFileRec*>& Seen) {
  for (TFileRec* c = Folder->FirstChild; c != nullptr; c = c->NextSibling) {
    ASSERT_TRUE(Seen.insert(c).second) << TreePath(c);
    ASSERT_EQ(c->Parent, Folder) << TreePath(c);
    if (c->Kind == TEntryKind::Rescan) continue;
    Visit(c);
    if (c->IsFolder()) Walk(c, Visit, Seen);
  }
}

TFileRec* Child(TFileRec* Folder, const std::string& Name) {
  for (TFileRec* c = Folder->FirstChild; c != nullptr; c = c->NextSibling)
    if (c->Name == Name) return c;
  return nullptr;
}

// The lines of `fls` with Options on Image as path -> MFT record, those of records without a name
// of their own ($OrphanFiles/OrphanFile-N: no entry of the plugin) left out; Type is the
// prefix of the lines kept ("-/r * " for erased files, "d/d " for existing folders).
std::map<std::string, uint32_t> FlsEntries(const std::string& Options, const std::string& Image, const std::string& Type) {
  std::map<std::string, uint32_t> Out;
  std::istringstream In(CommandOutput("fls " + Options + " '" + Image + "'"));
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.compare(0, Type.size(), Type) != 0) continue;
    const size_t Tab = Line.find('\t');
    if (Tab == std::string::npos) continue;
    const std::string Path = Line.substr(Tab + 1);
    if (Path.rfind("$OrphanFiles", 0) == 0) continue;
    Out[Path] = static_cast<uint32_t>(std::stoul(Line.substr(Type.size())));
  }
  return Out;
}

// ---- the map ------------------------------------------------------------------------------

// A real volume with 512-byte clusters and 1 KiB records, in memory, where the tests lay an MFT
// of their own runs over clusters that hold their own stream-sector numbers.
class NtfsMftMap : public testing::Test {
 protected:
  TVolumeSlot Slot;
  TMftHost Host;
  TBytes Image;
  void SetUp() override {
    if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
    Image = ReadFile(FixturesFolder() + "ntfs-mft.img");
    if (Image.empty()) FIXTURE_MISSING("no ntfs-mft.img (tests/fixtures/make-ntfs-mft-images)");
    SetTestHost(&Host);
  }
  void TearDown() override { SetTestHost(nullptr); }
};

struct TMapCase {
  const char* Name;
  std::vector<std::pair<uint64_t, uint64_t>> Runs;  // LCN, clusters
};

TEST_F(NtfsMftMap, RecordsSplitBetweenRunsAreReadFromBoth) {
  const std::vector<TMapCase> Cases = {
      {"a record split after the first run", {{9000, 3}, {9500, 5}}},
      {"runs of one cluster each", {{9000, 1}, {9100, 1}, {9200, 1}, {9300, 1}, {9400, 1}, {9600, 1}}},
      {"odd runs out of the volume's order", {{9000, 5}, {9700, 1}, {9300, 1}, {9800, 3}}},
      {"a trailing half record", {{9000, 4}, {9400, 3}}},
  };
  for (const TMapCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    // Each sector of the stream holds its own number, as sector Sector of the volume.
    TBytes Bytes = Image;
    uint64_t Stream = 0;
    for (const auto& [Lcn, Length] : c.Runs)
      for (uint64_t k = 0; k < Length; ++k, ++Stream) {
        ASSERT_LE((Lcn + k + 1) * 512, Bytes.size());
        for (size_t i = 0; i < 512; i += 8) Put32(Bytes, static_cast<size_t>((Lcn + k) * 512 + i), static_cast<uint32_t>(Stream));
      }
    TVolumeSlot::Next() = Bytes;
    TNTFS e(19, TestVolume(19), TestContext());
    ASSERT_TRUE(e.Valid);
    ASSERT_EQ(e.SectorsPerCluster, 1);
    ASSERT_EQ(e.SectorsPerRecord, 2u);
    TRunList Runs;
    uint64_t Vcn = 0;
    for (const auto& [Lcn, Length] : c.Runs) {
      TRun r;
      r.Vcn = Vcn;
      r.Lcn = Lcn;
      r.Length = Length;
      Runs.Runs.push_back(r);
      Vcn += Length;
    }
    e.MftRuns.clear();
    uint64_t Clusters = 0;
    ASSERT_TRUE(e.AddMftRuns(Runs, Clusters));
    EXPECT_EQ(Clusters, Stream);
    EXPECT_EQ(e.MftSectors(), Stream);
    EXPECT_EQ(e.MftRecordsCovered(), Stream / 2);
    ASSERT_TRUE(e.OpenVolume());
    TBytes Record(e.BytesPerRecord, 0xEE);
    for (uint64_t r = 0; r < Stream / 2; ++r) {
      ASSERT_TRUE(e.ReadMftRecord(r, Record.data())) << "record " << r;
      for (uint32_t s = 0; s < 2; ++s)
        EXPECT_EQ(TByteReader(Record.data(), Record.size()).U32(s * 512 + 504), 2 * r + s) << "record " << r;
    }
    // A record the runs hold only half of, or not at all, is not read from wherever lies beyond.
    EXPECT_FALSE(e.ReadMftRecord(Stream / 2, Record.data()));
    EXPECT_FALSE(e.ReadMftRecord(Stream, Record.data()));
    TBytes All(Stream * 512, 0);
    ASSERT_TRUE(e.ReadMftSectors(0, Stream, All.data()));
    for (uint64_t s = 0; s < Stream; ++s) EXPECT_EQ(TByteReader(All.data(), All.size()).U32(s * 512), s);
    EXPECT_FALSE(e.ReadMftSectors(1, Stream, All.data()));
    e.CloseVolume();
  }
}

// ---- the fragmented MFT -------------------------------------------------------------------

class NtfsFragmentedMft : public testing::Test {
 protected:
  TVolumeSlot Slot;
  TMftHost Host;
  std::string Path;
  void SetUp() override {
    if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
    Path = FixturesFolder() + "ntfs-mft.img";
    TVolumeSlot::Next() = ReadFile(Path);
    if (TVolumeSlot::Next().empty()) FIXTURE_MISSING("no ntfs-mft.img (tests/fixtures/make-ntfs-mft-images)");
    if (!HaveTsk()) FIXTURE_MISSING("The Sleuth Kit is not installed");
    SetTestHost(&Host);
  }
  void TearDown() override { SetTestHost(nullptr); }
};

TEST_F(NtfsFragmentedMft, ListedAsFlsListsItAndRecoveredAsIcatReads) {
  TNTFS e(19, TestVolume(19), TestContext());
  ASSERT_TRUE(e.Valid);
  ASSERT_TRUE(e.ScanPath("S:\\", TScanMode::Rescan));
  // The image is what it is made for: many runs, and records split between them.
  size_t Split = 0;
  for (const TNTFS::TMftRun& r : e.MftRuns) Split += r.First % e.SectorsPerRecord != 0;
  EXPECT_GE(e.MftRuns.size(), 50u);
  EXPECT_GE(Split, 10u);

  std::map<std::string, uint32_t> Listed;
  std::map<std::string, TFileRec*> Files;
  std::set<TFileRec*> Seen;
  Walk(&e.Root, [&](TFileRec* c) {
    EXPECT_NE(c->Kind, TEntryKind::BrokenLinks) << "nothing is broken on this volume";
    if (c->Erased == 1 && c->Kind == TEntryKind::Found) {
      Listed[TreePath(c)] = c->Location;
      if (!c->IsFolder()) Files[TreePath(c)] = c;
    }
  }, Seen);
  const auto Fls = FlsEntries("-r -d -p", Path, "-/r * ");
  ASSERT_GE(Fls.size(), 300u);
  EXPECT_EQ(Listed, Fls);

  // Every erased file back as icat reads its record, and as the description says it was.
  std::map<std::string, std::string> Described;
  for (const TDescribed& d : ReadDescription(FixturesFolder() + "ntfs-mft.erased")) {
    std::string p = d.Path.substr(1);
    for (char& ch : p) ch = ch == '\\' ? '/' : ch;
    Described[p] = d.Sha;
  }
  EXPECT_EQ(Described.size(), Files.size());
  for (const auto& [Name, Entry] : Files) {
    SCOPED_TRACE(Name + " record " + std::to_string(Entry->Location));
    const std::string Icat = CommandOutput("icat '" + Path + "' " + std::to_string(Entry->Location));
    ASSERT_FALSE(Icat.empty());
    Host.Data.clear();
    ASSERT_TRUE(e.RecoverEntry(*Entry, "D:\\OUT\\" + Entry->Name, true));
    EXPECT_EQ(e.Outcome, TRecoveryOutcome::Written);
    EXPECT_EQ(std::string(Host.Data.begin(), Host.Data.end()), Icat);
    EXPECT_EQ(Sha256(Host.Data), Described[Name]);
  }
}

// Erased files whose parent reference names a system record: one names $Extend (record 11,
// with its sequence), as a file deleted while open lies in $Extend\$Deleted, and is filed there;
// one names $Secure (record 9), a file and no folder, and is an orphan of record 9.
TEST_F(NtfsFragmentedMft, ErasedFilesOfSystemRecordsAreFiledByWhatTheRecordIs) {
  TBytes Bytes = TVolumeSlot::Next();
  std::vector<std::pair<uint32_t, std::string>> Chosen;  // record, name
  {
    TNTFS e(19, TestVolume(19), TestContext());
    ASSERT_TRUE(e.ScanPath("S:\\", TScanMode::Rescan));
    ASSERT_TRUE(e.OpenVolume());
    TBytes Record(e.BytesPerRecord, 0);
    TRecordHeader Extend;
    ASSERT_TRUE(e.ReadMftRecord(11, Record.data()));
    ASSERT_TRUE(ParseRecordHeader(Record.data(), Record.size(), Extend));
    const uint64_t References[] = {11 | static_cast<uint64_t>(Extend.SequenceNumber) << 48, 9 | uint64_t{1} << 48};
    std::set<TFileRec*> Seen;
    Walk(&e.Root, [&](TFileRec* c) {
      if (Chosen.size() < 2 && c->Erased == 1 && !c->IsFolder() && c->Location % 2 == 1)
        Chosen.emplace_back(c->Location, c->Name);
    }, Seen);
    ASSERT_EQ(Chosen.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
      // The reference lies in the record's first sector, which is patched where the map puts it.
      ASSERT_TRUE(e.ReadMftRecord(Chosen[k].first, Record.data()));
      ASSERT_TRUE(ApplyFixups(Record.data(), Record.size()));
      TAttribute Name;
      ASSERT_TRUE(FindAttribute(Record.data(), Record.size(), NtfsType::FileName, Name));
      const size_t At = static_cast<size_t>(Name.Value.Bytes() - Record.data()) + NtfsFileName::ParentReference;
      ASSERT_LE(At + 8, 510u);
      const uint64_t Stream = uint64_t{Chosen[k].first} * e.SectorsPerRecord;
      uint64_t Sector = 0;
      for (const TNTFS::TMftRun& r : e.MftRuns)
        if (Stream >= r.First && Stream < r.First + r.Sectors) Sector = r.Sector + (Stream - r.First);
      ASSERT_NE(Sector, 0u);
      for (int i = 0; i < 8; ++i) Bytes[Sector * 512 + At + i] = static_cast<uint8_t>(References[k] >> (8 * i));
    }
    e.CloseVolume();
  }
  TVolumeSlot::Next() = Bytes;
  TNTFS e(19, TestVolume(19), TestContext());
  ASSERT_TRUE(e.ScanPath("S:\\", TScanMode::Rescan));
  TFileRec* Extend = Child(&e.Root, "$Extend");
  ASSERT_NE(Extend, nullptr);
  EXPECT_EQ(Extend->Erased, 0);
  TFileRec* InExtend = Child(Extend, Chosen[0].second);
  ASSERT_NE(InExtend, nullptr);
  EXPECT_EQ(InExtend->Location, Chosen[0].first);
  TFileRec* Broken = Child(&e.Root, "## Broken Links");
  ASSERT_NE(Broken, nullptr);
  TFileRec* Orphan = Child(Broken, "#00000009 - Orphan");
  ASSERT_NE(Orphan, nullptr);
  ASSERT_NE(Child(Orphan, Chosen[1].second), nullptr);
  EXPECT_EQ(Child(Orphan, Chosen[1].second)->Location, Chosen[1].first);
  EXPECT_EQ(Child(Broken, "#00000011 - Orphan"), nullptr);
}

// ---- a volume Windows made ----------------------------------------------------------------

// Its NTFS partition, cut out of the 1 GiB disk.
std::string SamplePath() { return FixturesFolder() + "ntfs-ptrn-part.img"; }

std::unique_ptr<TVolume> SampleVolume(uint8_t, bool) {
  std::ifstream In(SamplePath(), std::ios::binary | std::ios::ate);
  const uint64_t Size = In ? static_cast<uint64_t>(In.tellg()) : 0;
  return std::make_unique<TImageVolume>(SamplePath(), 0, Size);
}

TEST(NtfsWindowsSample, ExtendHoldsItsFoldersAndNothingIsBroken) {
  if (FixturesFolder().empty() || !std::ifstream(SamplePath()).good())
    FIXTURE_MISSING("no ntfs-ptrn-part.img (tests/fixtures/make-ntfs-mft-images)");
  if (!HaveTsk()) FIXTURE_MISSING("The Sleuth Kit is not installed");
  TMftHost Host;
  SetTestHost(&Host);
  SetVolumeFactory(SampleVolume);
  {
    TNTFS e(19, TestVolume(19), TestContext());
    ASSERT_TRUE(e.Valid);
    ASSERT_TRUE(e.ScanPath("S:\\", TScanMode::Rescan));
    EXPECT_EQ(Child(&e.Root, "## Broken Links"), nullptr);
    TFileRec* Extend = Child(&e.Root, "$Extend");
    ASSERT_NE(Extend, nullptr);
    EXPECT_EQ(Extend->Location, 11u);
    EXPECT_TRUE(Extend->IsFolder());
    EXPECT_EQ(Extend->Erased, 0);
    for (const char* Below : {"$RmMetadata", "$Deleted"}) {
      TFileRec* c = Child(Extend, Below);
      ASSERT_NE(c, nullptr) << Below;
      EXPECT_TRUE(c->IsFolder());
    }
    // Every existing folder where The Sleuth Kit has it, with its record, and nothing erased.
    std::map<std::string, uint32_t> Folders;
    std::set<TFileRec*> Seen;
    Walk(&e.Root, [&](TFileRec* c) {
      EXPECT_EQ(c->Erased, 0) << TreePath(c);
      EXPECT_EQ(c->Kind, TEntryKind::Found) << TreePath(c);
      Folders[TreePath(c)] = c->Location;
    }, Seen);
    const auto Tsk = FlsEntries("-r -u -D -p", SamplePath(), "d/d ");
    EXPECT_EQ(Tsk.count("$Extend/$RmMetadata/$TxfLog"), 1u);
    EXPECT_EQ(Folders, Tsk);
  }
  SetVolumeFactory(nullptr);
  SetTestHost(nullptr);
}

}  // namespace

// The NTFS engine on the fixture image made by mkntfs and ntfs-3g: the tree of one scan against
// the image's description, every intact erased file recovered through the writer byte for byte,
// the file read through its extension records, the files whose folder's record was reused filed
// as orphans, and images patched by hand: parent references in a circle, a reused extension record, an MFT of less than one record,
// an MFT and a $Bitmap that claim far more than the volume holds, Escape during the scan, and
// Damage counted over every run of a file that the volume bitmap covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "memory_volume.h"
#include "sha256.h"
#include "ntfs/attributes.h"
#include "ntfs/fixups.h"
#include "ntfs/ntfs.h"
#include "ntfs/ntfs_layout.h"
#include "fixture_description.h"
#include "fixture_required.h"
#include "engine_context.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Captures the writer's files and the scan's progress; Escape can be pressed at a given pump.
class TNtfsHost : public TRecordingHost {
 public:
  std::map<std::string, TBytes> Files;
  std::vector<int> ScanPercents;
  int Pumps = 0;
  int EscapeAtPump = -1;
  TFileSystem* Engine = nullptr;
  bool DialogShown = false;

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
  std::unique_ptr<TTargetFile> CreateTarget(const std::string& Path) override {
    return std::make_unique<TTarget>(Files[Path]);
  }
  void DeleteTarget(const std::string& Path) override { Files.erase(Path); }
  bool HostProgress(int) override { return false; }
  void BeginScanDialog(TFileSystem& AEngine, const std::string&, const std::string&) override {
    Engine = &AEngine;
    DialogShown = true;
  }
  void EndScanDialog() override { DialogShown = false; }
  std::string Text(int Id) override {
    switch (Id) {
      case 350: return "## Broken Links";
      case 351: return "#%s - Orphan";
      case 354: return "Rescan this disk";
      default: return TRecordingHost::Text(Id);
    }
  }
  void SetProgressPercent(int Percent) override {
    if (DialogShown) ScanPercents.push_back(Percent);
  }
  void ProcessProgressMessages() override {
    if (DialogShown && ++Pumps == EscapeAtPump) Engine->SetCancelled(true);
  }
};

TFileRec* Child(TFileRec* Folder, const std::string& Name) {
  for (TFileRec* c = Folder->FirstChild; c != nullptr; c = c->NextSibling)
    if (c->Name == Name) return c;
  return nullptr;
}

// Every entry under Folder, each reached once; false when the walk meets an entry again.
bool Walk(TFileRec* Folder, std::set<TFileRec*>& Seen, const std::function<void(TFileRec*)>& Visit) {
  for (TFileRec* c = Folder->FirstChild; c != nullptr; c = c->NextSibling) {
    if (!Seen.insert(c).second) return false;
    if (c->Parent != Folder) return false;
    Visit(c);
    if (c->IsFolder() && !Walk(c, Seen, Visit)) return false;
  }
  return true;
}

std::string FullPath(const TFileRec* e) {
  std::string p;
  for (; e != nullptr && e->Parent != nullptr; e = e->Parent) p = "\\" + e->Name + p;
  return p;
}

class NtfsEngineTest : public testing::Test {
 protected:
  TVolumeSlot Slot;
  TNtfsHost Host;
  TBytes Image;
  void SetUp() override {
    if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
    Image = ReadFile(FixturesFolder() + "ntfs.img");
    ASSERT_FALSE(Image.empty());
    SetTestHost(&Host);
  }
  void TearDown() override { SetTestHost(nullptr); }
  std::unique_ptr<TNTFS> Engine() {
    TVolumeSlot::Next() = Image;
    auto e = std::make_unique<TNTFS>(19, TestVolume(19), TestContext());
    EXPECT_TRUE(e->Valid);
    return e;
  }
  std::unique_ptr<TNTFS> Scanned() {
    auto e = Engine();
    EXPECT_TRUE(e->ScanPath("S:\\", TScanMode::Rescan));
    return e;
  }
  // Byte offset in the image of the value of the first attribute of Type in MFT record Index,
  // or of the attribute itself for a non-resident one.
  size_t AttributeAt(TNTFS& e, uint32_t Index, uint32_t Type, bool& NonResident) {
    const size_t Start = static_cast<size_t>(e.MftSector + Index * e.SectorsPerRecord) * 512;
    TBytes Record(Image.begin() + Start, Image.begin() + Start + e.BytesPerRecord);
    EXPECT_TRUE(ApplyFixups(Record.data(), Record.size()));
    TAttribute Found;
    EXPECT_TRUE(FindAttribute(Record.data(), Record.size(), Type, Found));
    NonResident = Found.NonResident;
    return Start + (NonResident ? Found.Offset : static_cast<size_t>(Found.Value.Bytes() - Record.data()));
  }
  void Put64(size_t At, uint64_t v) {
    for (int i = 0; i < 8; ++i) Image[At + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // The parent reference in the $FILE_NAME of MFT record Index.
  uint64_t ParentReference(TNTFS& e, uint32_t Index) {
    bool NonResident = false;
    const size_t At = AttributeAt(e, Index, NtfsType::FileName, NonResident);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | Image[At + NtfsFileName::ParentReference + i];
    return v;
  }
  // The folder an orphan of missing parent record Parent is filed in.
  static std::string OrphanFolderName(uint32_t Parent) {
    char Name[32];
    snprintf(Name, sizeof(Name), "#%08u - Orphan", Parent);
    return Name;
  }
  // MFT record Index with its update sequence undone, and written back with it redone.
  TBytes RecordAt(TNTFS& e, uint32_t Index) {
    const size_t Start = static_cast<size_t>(e.MftSector + Index * e.SectorsPerRecord) * 512;
    TBytes Record(Image.begin() + Start, Image.begin() + Start + e.BytesPerRecord);
    EXPECT_TRUE(ApplyFixups(Record.data(), Record.size()));
    return Record;
  }
  void StoreRecord(TNTFS& e, uint32_t Index, TBytes Record) {
    const size_t Usa = Record[4] | Record[5] << 8, Count = Record[6] | Record[7] << 8;
    for (size_t i = 1; i < Count; ++i) {
      Record[Usa + 2 * i] = Record[i * 512 - 2];
      Record[Usa + 2 * i + 1] = Record[i * 512 - 1];
      Record[i * 512 - 2] = Record[Usa];
      Record[i * 512 - 1] = Record[Usa + 1];
    }
    const size_t Start = static_cast<size_t>(e.MftSector + Index * e.SectorsPerRecord) * 512;
    std::copy(Record.begin(), Record.end(), Image.begin() + Start);
  }
  uint16_t Sequence(TNTFS& e, uint32_t Index) {
    const size_t Start = static_cast<size_t>(e.MftSector + Index * e.SectorsPerRecord) * 512;
    return static_cast<uint16_t>(Image[Start + 0x10] | (Image[Start + 0x11] << 8));
  }
};

}  // namespace

TEST_F(NtfsEngineTest, TreeHoldsEveryErasedItemAndRecoveryMatchesItsHash) {
  auto e = Scanned();
  const auto Described = ReadDescription(FixturesFolder() + "ntfs.erased");
  ASSERT_GE(Described.size(), 10u);
  std::set<std::string> Layouts, Flags;
  for (const TDescribed& d : Described) {
    SCOPED_TRACE(d.Path);
    Flags.insert(d.Flags.begin(), d.Flags.end());
    // The folders along the path, then the entry of that record (same names are made unique).
    TFileRec* Folder = &e->Root;
    const std::string Inner = d.Path.substr(1);
    size_t From = 0;
    if (d.Flags.count("orphan") != 0) {
      // Its folder's record now belongs to an existing file: the folder is gone from the tree,
      // and the entry is filed by the record number its parent reference names.
      const uint64_t Parent = ParentReference(*e, d.Location);
      EXPECT_NE(Parent >> 48, Sequence(*e, static_cast<uint32_t>(Parent & 0xFFFFFFFFFFFF)));
      Folder = Child(&e->Root, "## Broken Links");
      ASSERT_NE(Folder, nullptr);
      Folder = Child(Folder, OrphanFolderName(static_cast<uint32_t>(Parent & 0xFFFFFFFFFFFF)));
      ASSERT_NE(Folder, nullptr);
      From = Inner.rfind('\\') + 1;
    }
    for (size_t Slash; (Slash = Inner.find('\\', From)) != std::string::npos; From = Slash + 1) {
      Folder = Child(Folder, Inner.substr(From, Slash - From));
      ASSERT_NE(Folder, nullptr);
      ASSERT_TRUE(Folder->IsFolder());
    }
    const std::string Name = Inner.substr(From);
    TFileRec* Found = nullptr;
    for (TFileRec* c = Folder->FirstChild; c != nullptr; c = c->NextSibling)
      if (c->Location == d.Location && c->Name.compare(0, Name.find('.'), Name.substr(0, Name.find('.'))) == 0) Found = c;
    ASSERT_NE(Found, nullptr);
    EXPECT_EQ(Found->Erased, 1);
    EXPECT_EQ(Found->IsFolder(), d.Kind == "folder");
    if (d.Kind == "folder") {
      EXPECT_EQ(Found->Kind, TEntryKind::Found);
      EXPECT_FALSE(Found->DamageKnown) << "no damage is measured for a folder";
      continue;
    }
    EXPECT_EQ(Found->Size, d.Size);
    EXPECT_EQ(Found->SizeText(), std::to_string(d.Size));
    if (!d.Intact) continue;
    Layouts.insert(d.Layout);
    const std::string Target = "D:\\OUT\\" + Found->Name;
    Host.Files.clear();
    const bool Written = e->RecoverEntry(*Found, Target, true);
    EXPECT_EQ(e->Outcome, TRecoveryOutcome::Written);
    if (d.Size == 0) continue;  // an empty file is not kept
    ASSERT_TRUE(Written);
    ASSERT_EQ(Host.Files.count(Target), 1u);
    EXPECT_EQ(Sha256(Host.Files[Target]), d.Sha);
  }
  for (const char* Layout : {"resident", "contiguous", "fragmented", "sparse", "compressed"})
    EXPECT_EQ(Layouts.count(Layout), 1u) << Layout;
  for (const char* Flag : {"attribute-list", "orphan"}) EXPECT_EQ(Flags.count(Flag), 1u) << Flag;
}

// The file behind an $ATTRIBUTE_LIST: its base record holds the first runs only, the rest lie in
// extension records. Read whole while they are its own; once one of them names another base
// record (reused), the data ends where the file's own records end.
TEST_F(NtfsEngineTest, AttributeListFileReadsOnThroughItsExtensionRecords) {
  const TDescribed* Listed = nullptr;
  const auto Described = ReadDescription(FixturesFolder() + "ntfs.erased");
  for (const TDescribed& d : Described)
    if (d.Flags.count("attribute-list") != 0) Listed = &d;
  ASSERT_NE(Listed, nullptr);
  TRecoveryOutcome Outcome = TRecoveryOutcome::Skipped;
  uint8_t Damage = 0;
  auto Recover = [&](TNTFS& e, TBytes& Out) {
    std::set<TFileRec*> Seen;
    TFileRec* Found = nullptr;
    Walk(&e.Root, Seen, [&](TFileRec* r) {
      if (r->Location == Listed->Location && !r->IsFolder()) Found = r;
    });
    ASSERT_NE(Found, nullptr);
    EXPECT_EQ(FullPath(Found), Listed->Path);
    Damage = Found->Damage;
    Host.Files.clear();
    ASSERT_TRUE(e.RecoverEntry(*Found, "D:\\OUT\\L", true));
    Out = Host.Files["D:\\OUT\\L"];
    Outcome = e.Outcome;
  };
  auto e = Scanned();
  // The base record's own runs end well before the file does.
  bool NonResident = false;
  const size_t At = AttributeAt(*e, Listed->Location, NtfsType::Data, NonResident);
  ASSERT_TRUE(NonResident);
  uint64_t LastVcn = 0;
  for (int i = 7; i >= 0; --i) LastVcn = LastVcn << 8 | Image[At + NtfsAttribute::LastVcn + i];
  ASSERT_LT((LastVcn + 1) * e->BytesPerCluster, Listed->Size);
  // The extension records are known from their base reference, after the scan.
  ASSERT_EQ(e->Extensions.count(Listed->Location), 1u);
  const std::vector<uint32_t> Extensions = e->Extensions[Listed->Location];
  ASSERT_GE(Extensions.size(), 2u);
  TBytes Whole;
  Recover(*e, Whole);
  ASSERT_EQ(Whole.size(), Listed->Size);
  EXPECT_EQ(Sha256(Whole), Listed->Sha);
  EXPECT_EQ(Outcome, TRecoveryOutcome::Written);

  // Each extension record with runs in turn taken by another file: the data ends at its first VCN.
  // The file comes back as far as that, the host hears of a read error, not of success, and the
  // clusters past it count as in use.
  const TBytes Original = Image;
  size_t Cut = 0;
  for (uint32_t x : Extensions) {
    SCOPED_TRACE(x);
    Image = Original;
    uint64_t FirstVcn = UINT64_MAX;
    {
      const size_t Start = static_cast<size_t>(e->MftSector + x * e->SectorsPerRecord) * 512;
      TBytes Record(Image.begin() + Start, Image.begin() + Start + e->BytesPerRecord);
      ASSERT_TRUE(ApplyFixups(Record.data(), Record.size()));
      TAttribute Data;
      // The record with the name only: without it the file is not listed at all.
      if (!FindAttribute(Record.data(), Record.size(), NtfsType::Data, Data)) continue;
      FirstVcn = Data.StartingVcn;
      Put64(Start + NtfsRecord::BaseRecord, 16);  // another base record
    }
    auto Patched = Scanned();
    TBytes Bytes;
    Recover(*Patched, Bytes);
    const size_t Kept = static_cast<size_t>(FirstVcn * e->BytesPerCluster);
    ASSERT_EQ(Bytes.size(), Kept);
    EXPECT_TRUE(std::equal(Bytes.begin(), Bytes.end(), Whole.begin()));
    EXPECT_EQ(Outcome, TRecoveryOutcome::ReadError);
    const uint64_t Clusters = (Listed->Size + e->BytesPerCluster - 1) / e->BytesPerCluster;
    EXPECT_GE(Damage, (Clusters - FirstVcn) * 100 / Clusters);
    ++Cut;
  }
  EXPECT_GE(Cut, 1u);
}

TEST_F(NtfsEngineTest, ExistingFilesAreNotListedAndEveryFolderEndsWithTheRescanEntry) {
  auto e = Scanned();
  std::set<std::string> Present;
  for (const TDescribed& d : ReadDescription(FixturesFolder() + "ntfs.present"))
    if (d.Kind == "file") Present.insert(d.Path);
  ASSERT_FALSE(Present.empty());
  std::set<TFileRec*> Seen;
  int Folders = 0;
  auto CheckFolder = [&](TFileRec* f) {
    ++Folders;
    TFileRec* Last = f->FirstChild;
    while (Last != nullptr && Last->NextSibling != nullptr) Last = Last->NextSibling;
    ASSERT_NE(Last, nullptr) << FullPath(f);
    EXPECT_EQ(Last->Name, " :: Rescan this disk ::") << FullPath(f);
    EXPECT_EQ(Last->Kind, TEntryKind::Rescan);
    for (TFileRec* c = f->FirstChild; c != Last; c = c->NextSibling) EXPECT_NE(c->Kind, TEntryKind::Rescan);
  };
  CheckFolder(&e->Root);
  ASSERT_TRUE(Walk(&e->Root, Seen, [&](TFileRec* c) {
    EXPECT_EQ(Present.count(FullPath(c)), 0u) << FullPath(c);
    if (c->IsFolder()) {
      CheckFolder(c);
      // The broken-links folder and its orphan folders are the plugin's own.
      const bool Own = FullPath(c).rfind("\\## Broken Links", 0) == 0;
      EXPECT_EQ(c->Kind == TEntryKind::BrokenLinks || c->Kind == TEntryKind::Orphan, Own) << FullPath(c);
      EXPECT_FALSE(c->DamageKnown) << FullPath(c);
    }
  }));
  EXPECT_EQ(static_cast<int32_t>(Seen.size()), e->Entries.Count());
  EXPECT_GE(Folders, 8);
  // The broken-links folder holds the described orphans and nothing else.
  std::set<uint32_t> Orphans, Filed;
  for (const TDescribed& d : ReadDescription(FixturesFolder() + "ntfs.erased"))
    if (d.Flags.count("orphan") != 0) Orphans.insert(d.Location);
  TFileRec* Broken = Child(&e->Root, "## Broken Links");
  ASSERT_NE(Broken, nullptr);
  for (TFileRec* o = Broken->FirstChild; o != nullptr; o = o->NextSibling)
    for (TFileRec* c = o->FirstChild; c != nullptr; c = c->NextSibling)
      if (c->Kind != TEntryKind::Rescan) Filed.insert(c->Location);
  EXPECT_EQ(Filed, Orphans);
  // A second listing keeps the tree; a rescan builds it again.
  TFileRec* Docs = Child(&e->Root, "Docs");
  EXPECT_TRUE(e->ScanPath("S:\\DOCS\\", TScanMode::KeepTree));
  EXPECT_EQ(Child(&e->Root, "Docs"), Docs);
  EXPECT_TRUE(e->ScanPath("S:\\", TScanMode::Rescan));
  EXPECT_NE(Child(&e->Root, "Docs"), nullptr);
  EXPECT_EQ(static_cast<int32_t>(Seen.size()), e->Entries.Count());
}

// Parent references patched to form a circle: the tree stays a tree, one member of the circle
// is filed as an orphan, and what lies below the circle is still reached.
TEST_F(NtfsEngineTest, ParentReferencesInACircleEndAsAnOrphan) {
  struct TCase {
    std::string From, To;  // the folder From is given the parent To
    std::string Below;     // a file below the circle
  } Cases[] = {{"\\Old stuff", "\\Old stuff", "Inner file.txt"},
               {"\\Projects", "\\Projects\\2023\\Reports\\Q2", "Draft notes.txt"}};
  const TBytes Original = Image;
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.From);
    Image = Original;
    std::set<uint32_t> Circle;  // the folders from To up to From
    uint32_t FromRecord = 0, ToRecord = 0;
    uint16_t ToSequence = 0;
    {
      auto e = Scanned();
      std::set<TFileRec*> Seen;
      Walk(&e->Root, Seen, [&](TFileRec* r) {
        if (FullPath(r) == c.From) FromRecord = r->Location;
        if (FullPath(r) == c.To) {
          ToRecord = r->Location;
          ToSequence = r->Sequence;
          for (TFileRec* u = r; u != &e->Root; u = u->Parent) {
            Circle.insert(u->Location);
            if (FullPath(u) == c.From) break;
          }
        }
      });
      ASSERT_NE(FromRecord, 0u);
      ASSERT_NE(ToRecord, 0u);
      bool NonResident = false;
      const size_t Value = AttributeAt(*e, FromRecord, NtfsType::FileName, NonResident);
      ASSERT_FALSE(NonResident);
      Put64(Value, ToRecord | static_cast<uint64_t>(ToSequence) << 48);
    }
    auto e = Scanned();
    std::set<TFileRec*> Seen;
    bool BelowFound = false;
    ASSERT_TRUE(Walk(&e->Root, Seen, [&](TFileRec* r) {
      BelowFound |= r->Name == c.Below && FullPath(r).rfind("\\## Broken Links\\#", 0) == 0;
    }));
    EXPECT_TRUE(BelowFound);
    EXPECT_EQ(static_cast<int32_t>(Seen.size()), e->Entries.Count());
    for (TFileRec* r = e->Root.FirstChild; r != nullptr; r = r->NextSibling) EXPECT_EQ(Circle.count(r->Location), 0u);
    TFileRec* Broken = Child(&e->Root, "## Broken Links");
    ASSERT_NE(Broken, nullptr);
    EXPECT_EQ(Broken->Kind, TEntryKind::BrokenLinks);
    // Besides the image's own orphans, one orphan folder holds the one member of the circle cut
    // loose, and only it.
    int Holding = 0;
    for (TFileRec* Orphan = Broken->FirstChild; Orphan != nullptr; Orphan = Orphan->NextSibling) {
      if (Orphan->FirstChild == nullptr || Circle.count(Orphan->FirstChild->Location) == 0) continue;
      ++Holding;
      ASSERT_NE(Orphan->FirstChild->NextSibling, nullptr);
      EXPECT_EQ(Orphan->FirstChild->NextSibling->Kind, TEntryKind::Rescan);
      EXPECT_EQ(Orphan->Name, OrphanFolderName(Orphan->Location));
      EXPECT_EQ(Orphan->Kind, TEntryKind::Orphan);
    }
    EXPECT_EQ(Holding, 1);
  }
}

// Record 0 or record 6 claims a data size unlike the volume's: the scan stays bounded, its
// progress stays between 0 and 100.
TEST_F(NtfsEngineTest, MftAndBitmapSizesOutOfProportion) {
  struct TCase {
    const char* Name;
    uint32_t Record;
    uint64_t DataSize;
  } Cases[] = {{"MFT below one record", 0, 512}, {"MFT of a TiB", 0, uint64_t{1} << 40}, {"bitmap of a TiB", 6, uint64_t{1} << 40}};
  const TBytes Original = Image;
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    Image = Original;
    {
      auto e = Engine();
      bool NonResident = false;
      const size_t At = AttributeAt(*e, c.Record, NtfsType::Data, NonResident);
      ASSERT_TRUE(NonResident);
      Put64(At + NtfsAttribute::DataSize, c.DataSize);
    }
    Host.ScanPercents.clear();
    auto e = Scanned();
    ASSERT_TRUE(e->Scanned);
    ASSERT_NE(e->VolumeBitmap, nullptr);
    EXPECT_EQ(e->VolumeBitmap->BitCount, e->VolumeClusters);
    EXPECT_EQ(e->MftRecordCount, c.Record == 0 ? static_cast<uint32_t>(c.DataSize / 1024) : e->MftRecordCount);
    ASSERT_FALSE(Host.ScanPercents.empty());
    for (int p : Host.ScanPercents) {
      EXPECT_GE(p, 0);
      EXPECT_LE(p, 100);
    }
    if (c.DataSize < 1024) {
      // Every record lies past the MFT's size: all count as erased, with their sequence numbers
      // as they stand, so the erased ones lose their folders to "## Broken Links".
      // After the dialog's opening 0.
      for (size_t k = 1; k < Host.ScanPercents.size(); ++k) EXPECT_EQ(Host.ScanPercents[k], 100);
      std::set<TFileRec*> Seen;
      bool ReadmeListed = false;
      ASSERT_TRUE(Walk(&e->Root, Seen, [&](TFileRec* r) { ReadmeListed |= r->Name == "README.TXT" && r->Erased; }));
      EXPECT_TRUE(ReadmeListed);
      EXPECT_NE(Child(&e->Root, "## Broken Links"), nullptr);
      continue;
    }
    // The erased files are still found where they were.
    ASSERT_NE(Child(&e->Root, "Old stuff"), nullptr);
    EXPECT_NE(Child(Child(&e->Root, "Old stuff"), "Tiny.txt"), nullptr);
  }
}

// Escape pressed at a pump of the progress dialog: the scan stops at that pump, before the
// record it was about to read, and the tree holds what the records before it gave, browsable.
TEST_F(NtfsEngineTest, EscapeStopsTheScanWithinTwentyRecordsAndLeavesATree) {
  const auto Described = ReadDescription(FixturesFolder() + "ntfs.erased");
  // The scan pumps once before the MFT and then every 20 records.
  for (int Pump : {3, 6}) {
    SCOPED_TRACE(Pump);
    const uint32_t Stop = 20 * static_cast<uint32_t>(Pump - 2);
    Host.ScanPercents.clear();
    Host.Pumps = 0;
    Host.EscapeAtPump = Pump;
    auto e = Scanned();
    EXPECT_TRUE(e->Scanned);
    const int Records = static_cast<int>(Host.ScanPercents.size()) - 1;
    EXPECT_LE(Records, static_cast<int>(Stop) + 1);
    EXPECT_GE(Records, static_cast<int>(Stop));
    std::set<uint32_t> Found;
    std::set<TFileRec*> Seen;
    ASSERT_TRUE(Walk(&e->Root, Seen, [&](TFileRec* r) {
      if (r->Kind == TEntryKind::Found) Found.insert(r->Location);
      EXPECT_FALSE(r->Name.empty());
      if (r->IsFolder()) {
        TFileRec* Last = r->FirstChild;
        while (Last != nullptr && Last->NextSibling != nullptr) Last = Last->NextSibling;
        ASSERT_NE(Last, nullptr);
        EXPECT_EQ(Last->Kind, TEntryKind::Rescan) << FullPath(r);
      }
    }));
    EXPECT_EQ(static_cast<int32_t>(Seen.size()), e->Entries.Count());
    ASSERT_NE(e->Root.FirstChild, nullptr);
    for (uint32_t l : Found) EXPECT_LT(l, Stop);
    size_t Before = 0;
    for (const TDescribed& d : Described)
      if (d.Location < Stop) {
        ++Before;
        EXPECT_EQ(Found.count(d.Location), 1u) << d.Path;
      }
    if (Pump == 6) {
      EXPECT_GE(Before, 3u);
    }
  }
  // The next scan starts afresh and finds everything.
  Host.EscapeAtPump = -1;
  auto e = Scanned();
  EXPECT_TRUE(e->ScanPath("S:\\", TScanMode::Rescan));
  EXPECT_NE(Child(&e->Root, "Old stuff"), nullptr);
  EXPECT_NE(Child(Child(&e->Root, "Old stuff"), "Tiny.txt"), nullptr);
}

// Damage: the share of a file's stored clusters that existing data now holds, over every run of
// the file, those its extension records hold too, and over the clusters the volume bitmap covers
// only (past the volume's end or past a short $Bitmap they count for nothing). The cluster map
// agrees and never reads the bitmap past its end.
TEST_F(NtfsEngineTest, DamageCountsEveryRunTheBitmapCovers) {
  uint32_t Fragmented = 0, Listed = 0;
  for (const TDescribed& d : ReadDescription(FixturesFolder() + "ntfs.erased")) {
    if (d.Layout == "fragmented") Fragmented = d.Location;
    if (d.Flags.count("attribute-list") != 0) Listed = d.Location;
  }
  ASSERT_NE(Fragmented, 0u);
  ASSERT_NE(Listed, 0u);
  // Stored clusters of the unnamed $DATA of a record, in run order.
  auto Stored = [&](TNTFS& e, uint32_t Index) {
    std::vector<uint64_t> Out;
    TBytes r = RecordAt(e, Index);
    TAttribute a;
    if (!FindAttribute(r.data(), r.size(), NtfsType::Data, a) || !a.NonResident) return Out;
    for (const TRun& Run : DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), e.VolumeClusters, a.StartingVcn).Runs)
      for (uint64_t c = 0; !Run.Sparse && c < Run.Length; ++c) Out.push_back(Run.Lcn + c);
    return Out;
  };
  std::vector<uint64_t> Frag, Own, More;
  uint64_t BitmapLcn = 0;
  {
    auto e = Scanned();
    Frag = Stored(*e, Fragmented);
    Own = Stored(*e, Listed);
    ASSERT_EQ(e->Extensions.count(Listed), 1u);
    for (uint32_t x : e->Extensions[Listed]) {
      const std::vector<uint64_t> c = Stored(*e, x);
      More.insert(More.end(), c.begin(), c.end());
    }
    TBytes r = RecordAt(*e, 6);
    TAttribute a;
    ASSERT_TRUE(FindAttribute(r.data(), r.size(), NtfsType::Data, a));
    const TRunList Runs = DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), e->VolumeClusters);
    ASSERT_EQ(Runs.Runs.size(), 1u);  // mkntfs writes the small bitmap in one piece
    BitmapLcn = Runs.Runs[0].Lcn;
  }
  ASSERT_EQ(Frag.size(), 6u);
  ASSERT_FALSE(Own.empty());
  ASSERT_FALSE(More.empty());
  std::vector<uint64_t> Listed2 = Own;
  Listed2.insert(Listed2.end(), More.begin(), More.end());
  const uint64_t Short = Frag[3] / 8 * 8;  // a bitmap of this many bits ends before Frag[3]
  ASSERT_GT(Short, Frag[2]);
  struct TCase {
    const char* Name;
    uint32_t Record;
    std::vector<uint64_t> Clusters;  // the file's stored clusters, in run order
    std::vector<uint64_t> InUse;
    uint64_t BitmapBits;   // 0: as written
    bool LastRunOutside;   // the last run moved past the volume's end
    int Damage;
  } Cases[] = {
      {"3 of 6 in use", Fragmented, Frag, {Frag[0], Frag[2], Frag[4]}, 0, false, 50},
      {"1 of 6 in use", Fragmented, Frag, {Frag[5]}, 0, false, 16},
      {"all in use", Fragmented, Frag, Frag, 0, false, 100},
      {"extension runs in use", Listed, Listed2, More, 0, false, static_cast<int>(More.size() * 100 / Listed2.size())},
      {"base runs in use", Listed, Listed2, Own, 0, false, static_cast<int>(Own.size() * 100 / Listed2.size())},
      {"bitmap ends inside the runs", Fragmented, Frag, {Frag[0], Frag[3], Frag[4], Frag[5]}, Short, false, 33},
      {"last run past the volume", Fragmented, Frag, {Frag[0], Frag[1]}, 0, true, 40},
  };
  const TBytes Original = Image;
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    Image = Original;
    uint64_t Bits = 0;
    {
      auto e = Engine();
      Bits = c.BitmapBits != 0 ? c.BitmapBits : e->VolumeClusters;
      for (uint64_t k : c.InUse) Image[BitmapLcn * e->BytesPerCluster + k / 8] |= static_cast<uint8_t>(1u << (k % 8));
      if (c.BitmapBits != 0) {
        bool NonResident = false;
        Put64(AttributeAt(*e, 6, NtfsType::Data, NonResident) + NtfsAttribute::DataSize, c.BitmapBits / 8);
      }
      if (c.LastRunOutside) {
        TBytes r = RecordAt(*e, c.Record);
        TAttribute a;
        ASSERT_TRUE(FindAttribute(r.data(), r.size(), NtfsType::Data, a));
        // The runs written again, the last one's offset made 0x7000 clusters on from the one before.
        const TRunList Runs = DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), e->VolumeClusters);
        TBytes Encoded;
        int64_t Previous = 0;
        for (size_t k = 0; k < Runs.Runs.size(); ++k) {
          ASSERT_FALSE(Runs.Runs[k].Sparse);
          ASSERT_LT(Runs.Runs[k].Length, 128u);
          const int64_t Delta = k + 1 == Runs.Runs.size() ? 0x7000 : static_cast<int64_t>(Runs.Runs[k].Lcn) - Previous;
          Previous += Delta;
          size_t n = 1;
          while (Delta >= (int64_t{1} << (8 * n - 1)) || Delta < -(int64_t{1} << (8 * n - 1))) ++n;
          Encoded.push_back(static_cast<uint8_t>(n << 4 | 1));
          Encoded.push_back(static_cast<uint8_t>(Runs.Runs[k].Length));
          for (size_t b = 0; b < n; ++b) Encoded.push_back(static_cast<uint8_t>(static_cast<uint64_t>(Delta) >> (8 * b)));
        }
        Encoded.push_back(0);
        const size_t RunsAt = a.Offset + (r[a.Offset + 0x20] | r[a.Offset + 0x21] << 8);
        ASSERT_LE(Encoded.size(), a.Offset + a.Length - RunsAt);
        std::copy(Encoded.begin(), Encoded.end(), r.begin() + RunsAt);
        StoreRecord(*e, c.Record, r);
      }
    }
    auto e = Scanned();
    ASSERT_EQ(e->VolumeBitmap->BitCount, Bits);
    TFileRec* Found = nullptr;
    std::set<TFileRec*> Seen;
    Walk(&e->Root, Seen, [&](TFileRec* r) {
      if (r->Location == c.Record && !r->IsFolder()) Found = r;
    });
    ASSERT_NE(Found, nullptr);
    EXPECT_EQ(Found->Damage, c.Damage);
    if (c.Damage == 100) continue;
    // The map: bit j for the j-th stored cluster, set when the bitmap covers it and it is in use.
    e->OpenVolume();
    ASSERT_TRUE(e->BeginRead(*Found));
    TMapKind Kind = TMapKind::None;
    uint32_t Count = 0;
    const std::unique_ptr<TBitsMap> Map = e->GetClusterMap(*Found, Kind, Count);
    EXPECT_EQ(Kind, TMapKind::PerCluster);
    ASSERT_NE(Map, nullptr);
    EXPECT_EQ(Count, (Found->Size + e->BytesPerCluster - 1) / e->BytesPerCluster);
    for (size_t j = 0; j < c.Clusters.size() && j < Count; ++j) {
      const bool Used = std::count(c.InUse.begin(), c.InUse.end(), c.Clusters[j]) != 0 && c.Clusters[j] < Bits &&
                        !(c.LastRunOutside && j + 1 == c.Clusters.size());
      EXPECT_EQ(Map->GetBit(static_cast<uint32_t>(j)), Used) << j;
    }
    if (c.LastRunOutside) {
      // That cluster cannot be read; the ones before it can.
      std::vector<uint8_t> Buffer(e->BytesPerCluster);
      EXPECT_TRUE(e->ReadCluster(*Found, 4, Buffer.data()));
      EXPECT_FALSE(e->ReadCluster(*Found, 5, Buffer.data()));
    }
    e->EndRead(*Found);
    e->CloseVolume();
  }
}

// The MFT's own $DATA split by hand: record 0 keeps its first 8 clusters and lists, in an
// $ATTRIBUTE_LIST, an extension record that holds the rest. The scan follows it and finds
// everything it finds on the whole image; an extension that names another base, or a list
// entry that leaves a gap, ends the MFT after the 8 clusters (32 records).
TEST_F(NtfsEngineTest, MftDataGoesOnInAnExtensionRecord) {
  auto Listing = [&]() {
    auto e = Scanned();
    std::set<std::pair<std::string, uint32_t>> Out;
    std::set<TFileRec*> Seen;
    Walk(&e->Root, Seen, [&](TFileRec* r) { Out.insert({FullPath(r), r->Location}); });
    return Out;
  };
  const auto Whole = Listing();
  uint32_t Highest = 0;
  for (const auto& w : Whole)
    if (w.second != NoLocation) Highest = std::max(Highest, w.second);
  const TBytes Original = Image;
  constexpr uint32_t Extension = 20;
  struct TCase {
    const char* Name;
    uint64_t BaseOfExtension;  // sequence of record 0 in the top 16 bits, or another base
    uint64_t ListedVcn;        // where the list says the extension's runs start
    bool Whole;
  } Cases[] = {{"followed", 1ull << 48, 8, true}, {"another base", (1ull << 48) | 9, 8, false}, {"a gap", 1ull << 48, 9, false}};
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    Image = Original;
    {
      auto e = Engine();
      TBytes Zero = RecordAt(*e, 0);
      TAttribute Data;
      ASSERT_TRUE(FindAttribute(Zero.data(), Zero.size(), NtfsType::Data, Data));
      ASSERT_TRUE(Data.NonResident);
      const uint64_t Clusters = Data.LastVcn + 1;
      const TRunList Runs = DecodeRunList(Data.RunList.Bytes(), Data.RunList.Length(), e->VolumeClusters);
      ASSERT_EQ(Runs.Runs.size(), 1u);  // mkntfs lays it out in one piece
      ASSERT_GT(Clusters, 16u);
      ASSERT_LT(Runs.Runs[0].Lcn + Clusters, 256u);
      ASSERT_EQ(Sequence(*e, 0), 1);
      // Record 0: runs for the first 8 clusters only.
      const size_t At = Data.Offset, RunsAt = At + (Zero[At + 0x20] | Zero[At + 0x21] << 8);
      const uint8_t Head[] = {0x11, 8, static_cast<uint8_t>(Runs.Runs[0].Lcn), 0};
      std::copy(std::begin(Head), std::end(Head), Zero.begin() + RunsAt);
      Zero[At + NtfsAttribute::LastVcn] = 7;
      // An $ATTRIBUTE_LIST put where the end marker was: VCN 0 here, VCN ListedVcn in record 20.
      const size_t InUse = Zero[0x18] | Zero[0x19] << 8, End = InUse - 8;
      ASSERT_EQ(Zero[End], 0xFF);
      TBytes List(0x58, 0);
      List[0] = 0x20, List[4] = 0x58, List[0x10] = 0x40, List[0x14] = 0x18;
      for (int k = 0; k < 2; ++k) {
        uint8_t* En = List.data() + 0x18 + 0x20 * k;
        En[0] = 0x80, En[4] = 0x20, En[7] = 0x1A;
        const uint64_t Vcn = k == 0 ? 0 : c.ListedVcn, Ref = k == 0 ? 1ull << 48 : (1ull << 48) | Extension;
        for (int b = 0; b < 8; ++b) En[8 + b] = static_cast<uint8_t>(Vcn >> (8 * b)), En[0x10 + b] = static_cast<uint8_t>(Ref >> (8 * b));
      }
      ASSERT_LT(End + List.size() + 8, 1024u);
      std::copy(List.begin(), List.end(), Zero.begin() + End);
      std::fill(Zero.begin() + End + List.size(), Zero.begin() + End + List.size() + 8, 0xFF);
      const size_t NewInUse = InUse + List.size();
      Zero[0x18] = static_cast<uint8_t>(NewInUse), Zero[0x19] = static_cast<uint8_t>(NewInUse >> 8);
      StoreRecord(*e, 0, Zero);
      // Record 20: an extension of record 0 with the runs from cluster 8 on.
      TBytes x(1024, 0);
      const uint8_t Header[] = {'F', 'I', 'L', 'E', 0x30, 0, 3, 0};
      std::copy(std::begin(Header), std::end(Header), x.begin());
      x[0x30] = 1;               // update sequence number
      x[0x10] = 1;               // sequence
      x[0x14] = 0x38;            // first attribute
      x[0x16] = 1;               // in use
      x[0x18] = 0x38 + 0x48 + 8;
      x[0x1D] = 4;               // 1024 bytes allocated
      for (int b = 0; b < 8; ++b) x[0x20 + b] = static_cast<uint8_t>(c.BaseOfExtension >> (8 * b));
      uint8_t* a = x.data() + 0x38;
      a[0] = 0x80, a[4] = 0x48, a[8] = 1, a[0x0A] = 0x40, a[0x10] = 8, a[0x18] = static_cast<uint8_t>(Clusters - 1), a[0x20] = 0x40;
      const uint64_t Size = Data.DataSize;
      for (int b = 0; b < 8; ++b) a[0x28 + b] = a[0x30 + b] = a[0x38 + b] = static_cast<uint8_t>(Size >> (8 * b));
      const uint8_t Tail[] = {0x11, static_cast<uint8_t>(Clusters - 8), static_cast<uint8_t>(Runs.Runs[0].Lcn + 8), 0};
      std::copy(std::begin(Tail), std::end(Tail), a + 0x40);
      std::fill(a + 0x48, a + 0x50, 0xFF);
      StoreRecord(*e, Extension, x);
    }
    const auto Got = Listing();
    if (c.Whole) {
      EXPECT_EQ(Got, Whole);
      continue;
    }
    // Records past the first 32 are not reached.
    uint32_t GotHighest = 0;
    for (const auto& g : Got)
      if (g.second != NoLocation && g.second < 1000) GotHighest = std::max(GotHighest, g.second);
    EXPECT_LT(GotHighest, 32u);
    EXPECT_GT(Highest, 32u);
  }
}

TEST(NtfsScanPercent, RoundsHalvesToEvenAndStaysWithinAHundred) {
  struct {
    uint64_t Index;
    uint32_t Count;
    int Percent;
  } Cases[] = {{0, 0, 100}, {5, 0, 100}, {1, 200, 0}, {3, 200, 2}, {5, 200, 2}, {7, 200, 4}, {199, 200, 100}, {300, 200, 100}, {1, 3, 33}, {2, 3, 67}};
  for (const auto& c : Cases) EXPECT_EQ(TNTFS::ScanPercent(c.Index, c.Count), c.Percent) << c.Index << "/" << c.Count;
}

// The exFAT engine: the images of tests/fixtures/make-exfat-images are listed as The Sleuth Kit
// lists them (names, sizes, times) and every erased file comes back byte for byte; damaged copies
// of one of them (boot regions, entry sets, chains, folder sizes) open or are refused as they
// should, and never make the engine read without bound; a file past 4 GiB, a short valid data
// length and stamps with UTC offsets (tests/fixtures/make-exfat-big-images).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "disk/dos_time.h"
#include "disk/image_volume.h"
#include "disk/partition_table.h"
#include "disk_target_host.h"
#include "engine/tree_walk.h"
#include "engine_context.h"
#include "exfat/exfat.h"
#include "fixture_description.h"
#include "fixture_required.h"
#include "memory_volume.h"
#include "settings/text_ids.h"
#include "sha256.h"

namespace {

// What fls says of one erased item: its kind, size and its modification and creation times
// ("2023-05-17 10:20:30").
struct TFlsItem {
  bool Folder = false;
  uint64_t Size = 0;
  std::string Modified, Created;
};

std::map<std::string, TFlsItem> FlsItems(const std::string& File) {
  std::map<std::string, TFlsItem> Items;
  std::ifstream In(File);
  std::string Line;
  while (std::getline(In, Line)) {
    std::vector<std::string> f;
    std::stringstream s(Line);
    for (std::string Field; std::getline(s, Field, '\t');) f.push_back(Field);
    if (f.size() < 7 || f[1].rfind("$OrphanFiles", 0) == 0) continue;
    std::string Path = "\\" + f[1];
    for (char& c : Path)
      if (c == '/') c = '\\';
    TFlsItem Item;
    Item.Folder = Line[0] == 'd';
    Item.Size = std::stoull(f[6]);
    Item.Modified = f[2].substr(0, 19);
    Item.Created = f[5].substr(0, 19);
    Items[Path] = Item;
  }
  return Items;
}

std::string DosText(uint16_t Date, uint16_t Time) {
  const TDosDate d = DecodeDosDate(Date);
  const TDosTime t = DecodeDosTime(Time);
  char Text[32];
  snprintf(Text, sizeof(Text), "%04d-%02d-%02d %02d:%02d:%02d", d.Year, d.Month, d.Day, t.Hour, t.Minute,
           t.Second);
  return Text;
}

// Every item below the root, by its ANSI path ("\Docs\contig.bin"), but for the folder of
// files found by content, which is the carver's.
std::map<std::string, TFileRec*> ListAll(TExFat& Engine) {
  std::map<std::string, TFileRec*> Listed;
  TTreeWalkLimits Limits{6};
  Limits.EnterContentFolder = false;
  WalkTree(
      Engine, "Q:\\",
      [&](const std::string& Folder, TFileRec& c) {
        if (c.Kind != TEntryKind::ContentFolder) Listed[Folder.substr(2) + c.Name] = &c;
        return Listed.size() <= 200;
      },
      Limits);
  return Listed;
}

class ExFatImages : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(ExFatImages, ListsWhatTheSleuthKitListsAndRecoversEveryErasedFile) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  const std::string Base = FixturesFolder() + GetParam();
  std::map<std::string, std::string> Keys;
  const std::vector<TDescribed> Described = ReadDescription(Base + ".erased", &Keys);
  if (Described.empty()) FIXTURE_MISSING("no " << Base << ".erased: run tests/fixtures/make-exfat-images");
  const std::map<std::string, TFlsItem> Fls = FlsItems(Base + ".fls");
  ASSERT_FALSE(Fls.empty());

  TCaptureHost Host;
  THostScope Scope(&Host);
  TExFat Engine(17, std::make_unique<TImageVolume>(Base + ".img"), TestContext());
  ASSERT_TRUE(Engine.Valid) << testing::PrintToString(Host.Messages);
  EXPECT_TRUE(Host.Messages.empty()) << testing::PrintToString(Host.Messages);
  EXPECT_FALSE(Engine.FromBackup);
  EXPECT_EQ(std::to_string(Engine.BytesPerSector), Keys["sector"]);
  EXPECT_EQ(std::to_string(Engine.BytesPerCluster), Keys["cluster"]);

  const std::map<std::string, TFileRec*> Listed = ListAll(Engine);
  EXPECT_TRUE(Engine.BitmapKnown);
  // The Unicode names: the test compares the UTF-8 path of each erased item.
  std::map<std::string, TFileRec*> Erased;
  for (const auto& [Path, Rec] : Listed) {
    if (!Rec->Erased) continue;
    std::string Unicode;
    for (const TFileRec* r = Rec; r != nullptr && r->Parent != nullptr; r = r->Parent)
      Unicode = "\\" + std::string(r->UnicodeName()) + Unicode;
    Erased[Unicode] = Rec;
  }
  std::set<std::string> ErasedPaths, FlsPaths;
  for (const auto& e : Erased) ErasedPaths.insert(e.first);
  for (const auto& e : Fls) FlsPaths.insert(e.first);
  EXPECT_EQ(ErasedPaths, FlsPaths);
  for (const auto& [Path, Item] : Fls) {
    SCOPED_TRACE(Path);
    auto Found = Erased.find(Path);
    if (Found == Erased.end()) continue;
    const TFileRec& Rec = *Found->second;
    EXPECT_EQ(Rec.IsFolder(), Item.Folder);
    if (!Item.Folder) {
      EXPECT_EQ(Rec.Size, Item.Size);
    }
    // The stamps are UTC (exfat-fuse writes offset 0, valid). The Sleuth Kit shows the creation
    // time in its two-second steps, without the hundredths that the entry keeps apart.
    EXPECT_EQ(DosText(Rec.WriteDate, Rec.WriteTime), Item.Modified);
    EXPECT_EQ(DosText(Rec.CreateDate, Rec.CreateTime), Item.Created);
    EXPECT_LE(Rec.CreateTimeFine, 199);
  }

  size_t Recovered = 0;
  for (const TDescribed& d : Described) {
    SCOPED_TRACE(d.Path);
    auto Found = Erased.find(d.Path);
    ASSERT_NE(Found, Erased.end()) << "not listed";
    TFileRec& Rec = *Found->second;
    EXPECT_EQ(Rec.Location, d.Location);
    if (d.Kind != "file") continue;
    Engine.AnalyzeEntry(Rec);
    // The Windows way leaves the checksum of the live set, which holds with the in-use bits back,
    // and the chain of a fragmented file. exfat-fuse clears the chain: the run from the first
    // cluster holds the live file that split it, which smart mode steps over.
    if (d.Layout == "fragmented" && !d.Flagged("windows"))
      EXPECT_GT(Rec.Damage, 0);
    else
      EXPECT_EQ(Rec.Damage, 0);
    TFileRec Entry = Rec;
    Host.Data.clear();
    Engine.RecoverEntry(Entry, "D:\\out.bin", true);
    EXPECT_EQ(Engine.Outcome, TRecoveryOutcome::Written);
    EXPECT_EQ(Sha256(Host.Data), d.Sha) << Host.Data.size() << " bytes";
    ++Recovered;
  }
  EXPECT_EQ(Recovered, 10u);
  Engine.ClearTree();
}

INSTANTIATE_TEST_SUITE_P(Images, ExFatImages, testing::Values("exfat4k", "exfat32k", "exfat1m", "exfat4ks"));

namespace {

// Damaged copies of exfat4k.img: its bytes in memory, changed by the case.
struct TImageCopy {
  std::vector<uint8_t> Bytes;
  uint32_t Sector = 512;
  bool Load() {
    Bytes = ReadFile(FixturesFolder() + "exfat4k.img");
    return !Bytes.empty();
  }
  // The checksum sector of the region at sector First, made right again.
  void Reseal(size_t First) {
    const uint32_t Sum = ExFatBootChecksum(Bytes.data() + First * Sector, Sector);
    for (size_t At = (First + ExFatBoot::ChecksumSector) * Sector; At < (First + 12) * Sector; At += 4)
      Put32(Bytes, At, Sum);
  }
  // Both regions' field at Offset, resealed.
  void SetBoth32(size_t Offset, uint32_t Value) {
    for (size_t First : {size_t{0}, size_t{ExFatBoot::BackupRegion}}) {
      Put32(Bytes, First * Sector + Offset, Value);
      Reseal(First);
    }
  }
  // The File entry of the set whose first name entry begins with Name (ASCII).
  size_t SetOf(const std::string& Name) const {
    std::vector<uint8_t> Units;
    for (char c : Name) {
      Units.push_back(static_cast<uint8_t>(c));
      Units.push_back(0);
    }
    for (size_t At = 0; At + 32 <= Bytes.size(); At += 32)
      if ((Bytes[At] & 0x7F) == 0x41 && std::equal(Units.begin(), Units.end(), Bytes.begin() + At + 2))
        return At - 64;
    return 0;
  }
  std::unique_ptr<TVolume> Volume() const {
    auto v = std::make_unique<TMemoryVolume>();
    v->Bytes = Bytes;
    return v;
  }
};

uint32_t FatEntry(const std::vector<uint8_t>& b, uint32_t Cluster) {
  const size_t Fat = TByteReader(b.data(), b.size()).U32(ExFatBoot::FatOffset) * size_t{512};
  return TByteReader(b.data(), b.size()).U32(Fat + 4 * size_t{Cluster});
}

struct TDamage {
  const char* Name;
  void (*Apply)(TImageCopy&);
  bool Opens;
  const char* Message;  // what the host is told ("" nothing)
};

const TDamage Damages[] = {
    {"main checksum bad, backup good", [](TImageCopy& i) { i.Bytes[512 + 7] ^= 0x40; }, true, "401:621"},
    {"main boot sector gone, backup good", [](TImageCopy& i) { std::fill(i.Bytes.begin(), i.Bytes.begin() + 512, 0); },
     true, "401:621"},
    {"both checksums bad",
     [](TImageCopy& i) {
       i.Bytes[512 + 7] ^= 0x40;
       i.Bytes[13 * 512 + 7] ^= 0x40;
     },
     false, "401:620"},
    {"sector shift 13 in both",
     [](TImageCopy& i) {
       for (size_t First : {size_t{0}, size_t{12}}) {
         i.Bytes[First * 512 + ExFatBoot::BytesPerSectorShift] = 13;
         i.Reseal(First);
       }
     },
     false, "401:620"},
    {"clusters of 64 MiB in both",
     [](TImageCopy& i) {
       for (size_t First : {size_t{0}, size_t{12}}) {
         i.Bytes[First * 512 + ExFatBoot::SectorsPerClusterShift] = 17;
         i.Reseal(First);
       }
     },
     false, "401:620"},
    {"cluster count beyond the volume length", [](TImageCopy& i) { i.SetBoth32(ExFatBoot::ClusterCount, 0x00F00000); },
     false, "401:620"},
    {"cluster count and volume length beyond the image",
     [](TImageCopy& i) {
       for (size_t First : {size_t{0}, size_t{12}}) {
         Put32(i.Bytes, First * 512 + ExFatBoot::VolumeLength, 0x40000000);
         Put32(i.Bytes, First * 512 + ExFatBoot::FatLength, 0x8000);
         i.Reseal(First);
       }
       // The larger FAT runs into the heap.
       i.SetBoth32(ExFatBoot::ClusterCount, 0x03000000);
     },
     false, "401:620"},
};

class ExFatDamagedBoot : public testing::TestWithParam<TDamage> {};

}  // namespace

TEST_P(ExFatDamagedBoot, OpensFromTheBackupOrIsRefusedWithItsMessage) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  TImageCopy Image;
  if (!Image.Load()) FIXTURE_MISSING("no exfat4k.img: run tests/fixtures/make-exfat-images");
  GetParam().Apply(Image);
  TRecordingHost Host;
  THostScope Scope(&Host);
  TExFat Engine(17, Image.Volume(), TestContext());
  EXPECT_EQ(Engine.Valid, GetParam().Opens);
  ASSERT_EQ(Host.Messages.size(), 1u) << testing::PrintToString(Host.Messages);
  EXPECT_EQ(Host.Messages[0], GetParam().Message);
  if (!GetParam().Opens) {
    EXPECT_FALSE(Engine.ScanPath("Q:\\", TScanMode::KeepTree));
    return;
  }
  EXPECT_TRUE(Engine.FromBackup);
  const std::map<std::string, TFileRec*> Listed = ListAll(Engine);
  EXPECT_EQ(Listed.count("\\Docs\\contig.bin"), 1u);
  EXPECT_EQ(Listed.count("\\Old\\PHOTO.JPG"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExFatDamagedBoot, testing::ValuesIn(Damages),
                         [](const testing::TestParamInfo<TDamage>& i) {
                           std::string n;
                           for (const char* p = i.param.Name; *p; ++p) n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

TEST(ExFatDamagedSets, ASetCutShortOrWithTooLongANameIsListedAsDamaged) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  TImageCopy Image;
  if (!Image.Load()) FIXTURE_MISSING("no exfat4k.img: run tests/fixtures/make-exfat-images");
  const size_t Contig = Image.SetOf("contig.bin"), Letter = Image.SetOf("Letter to Anna");
  ASSERT_NE(Contig, 0u);
  ASSERT_NE(Letter, 0u);
  // contig.bin claims 255 secondaries: the set ends at the next File entry, its checksum fails.
  Image.Bytes[Contig + ExFatFile::SecondaryCount] = 255;
  // The letter's name claims 200 units; its two name entries hold 18 and padding.
  Image.Bytes[Letter + 32 + ExFatStream::NameLength] = 200;
  TRecordingHost Host;
  THostScope Scope(&Host);
  TExFat Engine(17, Image.Volume(), TestContext());
  ASSERT_TRUE(Engine.Valid);
  const std::map<std::string, TFileRec*> Listed = ListAll(Engine);
  ASSERT_EQ(Listed.count("\\Docs\\contig.bin"), 1u);
  ASSERT_EQ(Listed.count("\\Old\\Letter to Anna.txt"), 1u) << "the name ends where its units do";
  for (TFileRec* Rec : {Listed.at("\\Docs\\contig.bin"), Listed.at("\\Old\\Letter to Anna.txt")}) {
    Engine.AnalyzeEntry(*Rec);
    EXPECT_EQ(Rec->Damage, 100) << Rec->Name;
  }
  // The sets after them are read as before.
  EXPECT_EQ(Listed.count("\\Docs\\frag.bin"), 1u);
  EXPECT_EQ(Listed.count("\\Old\\PHOTO.JPG"), 1u);
  EXPECT_EQ(Listed.at("\\Docs\\frag.bin")->Damage, 0);
}

TEST(ExFatDamagedChains, ACyclicChainAndAFolderClaiming4GiBStayBounded) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  TImageCopy Image;
  if (!Image.Load()) FIXTURE_MISSING("no exfat4k.img: run tests/fixtures/make-exfat-images");
  const size_t Frag = Image.SetOf("Windows frag"), Docs = Image.SetOf("Docs"), Old = Image.SetOf("Old");
  ASSERT_NE(Frag, 0u);
  ASSERT_NE(Docs, 0u);
  ASSERT_NE(Old, 0u);
  const TByteReader Bytes(Image.Bytes.data(), Image.Bytes.size());
  // The Windows-erased file's kept chain, three clusters, made to lead back to its first.
  const uint32_t First = Bytes.U32(Frag + 32 + ExFatStream::FirstCluster);
  uint32_t Last = First;
  for (int k = 0; k < 2; ++k) Last = FatEntry(Image.Bytes, Last);
  ASSERT_EQ(FatEntry(Image.Bytes, Last), ExFatTable::EndOfChain);
  const size_t Fat = Bytes.U32(ExFatBoot::FatOffset) * size_t{512};
  Put32(Image.Bytes, Fat + 4 * size_t{Last}, First);
  // The live folder \Docs claims 4 GiB and no FAT chain; the erased \Old likewise.
  for (const size_t Set : {Docs, Old}) {
    Put32(Image.Bytes, Set + 32 + ExFatStream::DataLength + 4, 1);
    Image.Bytes[Set + 32 + ExFatStream::Flags] |= ExFatStream::NoFatChain;
  }
  TCaptureHost Host;
  THostScope Scope(&Host);
  TExFat Engine(17, Image.Volume(), TestContext());
  ASSERT_TRUE(Engine.Valid);
  EXPECT_FALSE(Engine.ChainIntact(First, 3, false));
  const std::map<std::string, TFileRec*> Listed = ListAll(Engine);
  // A folder larger than the heap is none: neither is listed, nor anything in them.
  EXPECT_EQ(Listed.count("\\Docs"), 0u);
  EXPECT_EQ(Listed.count("\\Old"), 0u);
  EXPECT_TRUE(Listed.empty()) << Listed.begin()->first;
  // The cyclic chain's file, filed by hand in the root: its run is read instead, as far as its size.
  auto* Rec = new TFileRec;
  Rec->Name = Rec->UpperName = "CYCLIC.BIN";
  Rec->Location = First;
  Rec->Size = 3 * uint64_t{Engine.BytesPerCluster};
  Rec->Erased = 1;
  Rec->Parent = &Engine.Root;
  Engine.Entries.AddUniqueChild(Rec);
  Engine.RecoverEntry(*Rec, "D:\\out.bin", true);
  EXPECT_EQ(Host.Data.size(), Rec->Size);
  Engine.ClearTree();
}

TEST(ExFatRecognition, ItsBootSectorNamesExFatAndHoldsNoPartitionTable) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  TImageCopy Image;
  if (!Image.Load()) FIXTURE_MISSING("no exfat4k.img: run tests/fixtures/make-exfat-images");
  EXPECT_EQ(FileSystemOfBootSector(TByteReader(Image.Bytes.data(), 512)), "exFAT");
  const TPartitionTable Table = ReadPartitionTable(
      [&](uint64_t Offset, size_t Bytes, void* Buffer) {
        if (Offset > Image.Bytes.size() || Bytes > Image.Bytes.size() - Offset) return false;
        memcpy(Buffer, Image.Bytes.data() + Offset, Bytes);
        return true;
      },
      Image.Bytes.size());
  EXPECT_EQ(Table.Scheme, TPartitionScheme::None);
  // Without its name it is no exFAT boot sector.
  Image.Bytes[3] = 'X';
  EXPECT_NE(FileSystemOfBootSector(TByteReader(Image.Bytes.data(), 512)), "exFAT");
}

// tests/fixtures/make-exfat-big-images: an erased file of 5 GiB that exfat-fuse wrote whole (one
// run, its valid data length its size) listed with its 64-bit size and recovered byte for byte;
// a file whose valid data length is short of its size, whose clusters past it still hold data:
// zeros come back there, skipped over on the target as a hole; and stamps with UTC offsets,
// listed in UTC.
TEST(ExFatBigImage, FilesPast4GiBShortValidLengthsAndUtcOffsets) {
  if (FixturesFolder().empty()) FIXTURE_MISSING("QUENRITH_FIXTURES is not set");
  const std::string Base = FixturesFolder() + "exfat-big";
  std::map<std::string, std::string> Keys;
  const std::vector<TDescribed> Described = ReadDescription(Base + ".erased", &Keys);
  if (Described.empty()) FIXTURE_MISSING("no " << Base << ".erased: run tests/fixtures/make-exfat-big-images");
  const std::map<std::string, TFlsItem> Fls = FlsItems(Base + ".fls");

  TDiskTargetHost Host;
  Host.TempPath = testing::TempDir() + "quenrith-exfat-big-" + std::to_string(getpid());
  THostScope Scope(&Host);
  TExFat Engine(17, std::make_unique<TImageVolume>(Base + ".img"), TestContext());
  ASSERT_TRUE(Engine.Valid);
  ASSERT_EQ(std::to_string(Engine.BytesPerCluster), Keys["cluster"]);
  const std::map<std::string, TFileRec*> Listed = ListAll(Engine);
  const uint64_t Cluster = Engine.BytesPerCluster;
  ASSERT_EQ(Described.size(), 3u);
  for (const TDescribed& d : Described) {
    SCOPED_TRACE(d.Path);
    auto Found = Listed.find(d.Path);
    ASSERT_NE(Found, Listed.end()) << "not listed";
    TFileRec& Rec = *Found->second;
    EXPECT_TRUE(Rec.Erased);
    EXPECT_EQ(Rec.Size, d.Size);
    ASSERT_EQ(Fls.count(d.Path), 1u);
    EXPECT_EQ(Rec.Size, Fls.at(d.Path).Size);
    EXPECT_EQ(Rec.SizeText(), std::to_string(d.Size));
    EXPECT_EQ(Rec.Location, d.Location);
    Engine.AnalyzeEntry(Rec);
    EXPECT_EQ(Rec.Damage, 0);
    const TExFat::TStream* Stream = Engine.StreamOf(Rec);
    ASSERT_NE(Stream, nullptr);
    TFileRec Entry = Rec;
    EXPECT_TRUE(Engine.RecoverEntry(Entry, "out.bin", true));
    EXPECT_EQ(Engine.Outcome, TRecoveryOutcome::Written);
    EXPECT_EQ(Host.Size, d.Size);
    EXPECT_EQ(StreamedSha256(Host.TempPath), d.Sha);
    unlink(Host.TempPath.c_str());
    if (d.Path == "\\big5g.bin") {
      EXPECT_GT(d.Size, uint64_t{5} << 30);
      EXPECT_TRUE(Stream->NoFatChain);
      // exfat-fuse wrote its zeros: nothing of it is past its valid data length.
      EXPECT_EQ(Stream->ValidLength, d.Size);
      EXPECT_EQ(Host.Skipped, 0u);
    } else if (d.Path == "\\vdl.bin") {
      const uint64_t Valid = std::stoull(Keys["vdl-valid-length"]);
      EXPECT_EQ(Stream->ValidLength, Valid);
      ASSERT_LT(Valid, d.Size);
      // Every cluster wholly past it but the last, which gives the file its size, is a hole.
      const uint64_t Clusters = (d.Size + Cluster - 1) / Cluster;
      EXPECT_EQ(Host.Skipped, (Clusters - (Valid + Cluster - 1) / Cluster - 1) * Cluster);
    } else {
      // The stamps are local times with their offsets; The Sleuth Kit shows them as they are.
      EXPECT_EQ(DosText(Rec.WriteDate, Rec.WriteTime), Keys["utc-write"]);
      EXPECT_EQ(DosText(Rec.CreateDate, Rec.CreateTime), Keys["utc-create"]);
      EXPECT_EQ(DosText(Rec.AccessDate, Rec.AccessTime), Keys["utc-access"]);
      EXPECT_NE(Fls.at(d.Path).Modified, Keys["utc-write"]);
    }
  }
  Engine.ClearTree();
}

// The NTFS parsers on the fixture image made by mkntfs and ntfs-3g: the boot sector, the MFT's
// own runs, and every erased record the description names (its name, its runs and its bytes),
// checked against the description and against The Sleuth Kit's fsstat and istat.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "memory_volume.h"
#include "sha256.h"
#include "ntfs/attributes.h"
#include "ntfs/boot_sector.h"
#include "ntfs/fixups.h"
#include "ntfs/lznt1.h"
#include "ntfs/ntfs_layout.h"
#include "ntfs/run_list.h"
#include "fixture_description.h"
#include "fixture_required.h"
#include "command_output.h"

namespace {

using TBytes = std::vector<uint8_t>;


std::string Ascii(const std::u16string& s) {
  std::string Out;
  for (char16_t c : s) Out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return Out;
}

bool HaveTsk() { return system("command -v istat >/dev/null 2>&1 && command -v fsstat >/dev/null 2>&1") == 0; }

struct TImage {
  std::string Path;
  TBytes Bytes;
  std::map<std::string, std::string> Keys;  // "# KEY VALUE" lines
  std::vector<TDescribed> Erased;  // those with the erased items' fields
  TNtfsBootSector Boot;
  TRunList Mft;
  uint64_t MftSize = 0;
};

// The image and its description, read under the fixture folder's lock so that a rebuild running
// at the same time is not seen half-done.
const TImage* LoadImage() {
  static TImage Image;
  static bool Loaded = false;
  if (Loaded) return Image.Bytes.empty() ? nullptr : &Image;
  Loaded = true;
  const std::string Folder = FixturesFolder();
  if (Folder.empty()) return nullptr;
  const int Lock = open((Folder + ".lock").c_str(), O_RDONLY);
  if (Lock >= 0) flock(Lock, LOCK_SH);
  Image.Path = Folder + "ntfs.img";
  Image.Bytes = ReadFile(Image.Path);
  for (const TDescribed& d : ReadDescription(Folder + "ntfs.erased", &Image.Keys))
    if (d.Detailed) Image.Erased.push_back(d);
  if (Lock >= 0) close(Lock);
  return Image.Bytes.empty() ? nullptr : &Image;
}

// Bytes [Offset, Offset + Size) of the image, or nothing when they lie outside it.
TBytes Slice(const TImage& Image, uint64_t Offset, uint64_t Size) {
  if (Offset > Image.Bytes.size() || Size > Image.Bytes.size() - Offset) return {};
  return TBytes(Image.Bytes.begin() + Offset, Image.Bytes.begin() + Offset + Size);
}

// The stream that Runs describe, Size bytes of it, sparse clusters and those past the
// initialized size as zeros.
TBytes ReadStream(const TImage& Image, const TRunList& Runs, uint64_t Size, uint64_t Initialized) {
  const uint32_t Cluster = Image.Boot.BytesPerCluster;
  TBytes Out;
  for (const TRun& r : Runs.Runs) {
    if (r.Sparse) Out.resize(Out.size() + r.Length * Cluster, 0);
    else {
      const TBytes b = Slice(Image, r.Lcn * Cluster, r.Length * Cluster);
      if (b.empty()) return {};
      Out.insert(Out.end(), b.begin(), b.end());
    }
    if (Out.size() >= Size) break;
  }
  if (Out.size() < Size) return {};
  Out.resize(Size);
  if (Initialized < Size) std::fill(Out.begin() + Initialized, Out.end(), 0);
  return Out;
}

// A compressed stream unit by unit: a unit with all its clusters stored holds plain data, one
// with none holds zeros, one with some holds LZNT1 chunks in its stored clusters. The last unit
// may be shorter than the others.
TBytes ReadCompressed(const TImage& Image, const TRunList& Runs, uint16_t UnitShift, uint64_t Size) {
  const uint32_t Cluster = Image.Boot.BytesPerCluster;
  const uint64_t UnitClusters = uint64_t{1} << UnitShift;
  TBytes Out;
  for (uint64_t First = 0; First < Runs.Clusters(); First += UnitClusters) {
    TBytes Stored;
    uint64_t Count = 0;
    for (uint64_t v = First; v < First + UnitClusters && v < Runs.Clusters(); ++v, ++Count) {
      const TRun* r = FindRun(Runs, v);
      if (r == nullptr || r->Sparse) continue;
      const TBytes b = Slice(Image, (r->Lcn + (v - r->Vcn)) * Cluster, Cluster);
      Stored.insert(Stored.end(), b.begin(), b.end());
    }
    TBytes Unit(UnitClusters * Cluster, 0);
    if (Stored.size() == Count * Cluster) std::copy(Stored.begin(), Stored.end(), Unit.begin());
    else if (!Stored.empty()) DecompressUnit(Stored.data(), Stored.size(), Unit.data(), Unit.size());
    Out.insert(Out.end(), Unit.begin(), Unit.end());
  }
  if (Out.size() < Size) return {};
  Out.resize(Size);
  return Out;
}

TBytes ReadRecord(const TImage& Image, uint64_t Index) {
  const uint32_t Size = Image.Boot.BytesPerRecord, Cluster = Image.Boot.BytesPerCluster;
  TBytes Record;
  for (uint64_t At = Index * Size; Record.size() < Size;) {
    const TRun* r = FindRun(Image.Mft, At / Cluster);
    if (r == nullptr || r->Sparse) return {};
    const uint64_t InCluster = At % Cluster, Take = std::min<uint64_t>(Cluster - InCluster, Size - Record.size());
    const TBytes b = Slice(Image, (r->Lcn + (At / Cluster - r->Vcn)) * Cluster + InCluster, Take);
    if (b.empty()) return {};
    Record.insert(Record.end(), b.begin(), b.end());
    At += Take;
  }
  if (!ApplyFixups(Record.data(), Record.size())) return {};
  return Record;
}

// The runs istat prints for the unnamed $DATA attribute of record Index: (Lcn or -1, length).
std::vector<std::pair<int64_t, uint64_t>> TskRuns(const std::string& Path, uint64_t Index) {
  std::vector<std::pair<int64_t, uint64_t>> Runs;
  std::stringstream s(CommandOutput("istat -r '" + Path + "' " + std::to_string(Index)));
  std::string Line;
  bool In = false;
  const std::regex RunLine("\\s+Starting address: (X|\\d+), length: (\\d+).*");
  while (std::getline(s, Line)) {
    std::smatch m;
    if (Line.rfind("Type: ", 0) == 0) In = Line.rfind("Type: $DATA (128-", 0) == 0 && Line.find("Name: N/A") != std::string::npos;
    else if (In && std::regex_match(Line, m, RunLine))
      Runs.emplace_back(m[1] == "X" ? -1 : std::stoll(m[1]), std::stoull(m[2]));
  }
  return Runs;
}

// istat stops at the clusters that Size needs, where the runs of a compressed file go on to
// the end of its last unit.
std::vector<std::pair<int64_t, uint64_t>> OurRuns(const TRunList& List, uint64_t Size = ~0ull, uint32_t Cluster = 1) {
  std::vector<std::pair<int64_t, uint64_t>> Runs;
  uint64_t Left = Size / Cluster + (Size % Cluster != 0);
  for (const TRun& r : List.Runs) {
    if (Left == 0) break;
    Runs.emplace_back(r.Sparse ? -1 : static_cast<int64_t>(r.Lcn), std::min(r.Length, Left));
    Left -= Runs.back().second;
  }
  return Runs;
}

class NtfsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Image = LoadImage();
    if (Image == nullptr) FIXTURE_MISSING("QUENRITH_FIXTURES holds no ntfs.img");
    ASSERT_TRUE(ParseNtfsBootSector(Image->Bytes.data(), Image->Bytes.size(), Boot));
    Mutable().Boot = Boot;
    // $MFT's own $DATA says where every record lies, record 0 included.
    TBytes Zero = Slice(*Image, Boot.MftCluster * Boot.BytesPerCluster, Boot.BytesPerRecord);
    ASSERT_TRUE(ApplyFixups(Zero.data(), Zero.size()));
    TAttribute Data;
    ASSERT_TRUE(FindAttribute(Zero.data(), Zero.size(), NtfsType::Data, Data));
    ASSERT_TRUE(Data.NonResident);
    Mutable().Mft = DecodeRunList(Data.RunList.Bytes(), Data.RunList.Length(), Boot.TotalClusters);
    Mutable().MftSize = Data.DataSize;
  }
  TImage& Mutable() { return const_cast<TImage&>(*Image); }
  const TImage* Image = nullptr;
  TNtfsBootSector Boot;
};

TEST_F(NtfsFixture, BootSectorAgreesWithTheDescriptionAndFsstat) {
  EXPECT_EQ(Boot.BytesPerCluster, std::stoul(Image->Keys.at("cluster")));
  char Serial[17];
  snprintf(Serial, sizeof Serial, "%016llX", static_cast<unsigned long long>(Boot.SerialNumber));
  EXPECT_EQ(Serial, Image->Keys.at("serial64"));
  EXPECT_LE(Boot.TotalSectors * Boot.BytesPerSector, Image->Bytes.size());
  if (!HaveTsk()) FIXTURE_MISSING("The Sleuth Kit is not installed");
  const std::string Fs = CommandOutput("fsstat '" + Image->Path + "'");
  auto Field = [&](const char* Name) {
    std::smatch m;
    const bool Found = std::regex_search(Fs, m, std::regex(std::string(Name) + ":? *(\\d+)( - (\\d+))?"));
    EXPECT_TRUE(Found) << Name;
    // For a range, its last value.
    return !Found ? 0ull : std::stoull(m[3].matched ? m[3].str() : m[1].str());
  };
  EXPECT_EQ(Boot.MftCluster, Field("First Cluster of MFT"));
  EXPECT_EQ(Boot.MftMirrorCluster, Field("First Cluster of MFT Mirror"));
  EXPECT_EQ(Boot.BytesPerRecord, Field("Size of MFT Entries"));
  EXPECT_EQ(Boot.BytesPerIndexRecord, Field("Size of Index Records"));
  EXPECT_EQ(Boot.BytesPerSector, Field("Sector Size"));
  EXPECT_EQ(Boot.TotalSectors, Field("Total Sector Range") + 1);
  EXPECT_EQ(Boot.TotalClusters, Field("Total Cluster Range") + 1);
  // fsstat's record range ends with a folder of its own for orphans, one past the MFT's records.
  EXPECT_EQ(Image->MftSize / Boot.BytesPerRecord, Field("\nRange"));
}

TEST_F(NtfsFixture, MftRunsAgreeWithIstat) {
  ASSERT_TRUE(Image->Mft.Valid());
  EXPECT_EQ(Image->Mft.OutsideClusters, 0u);
  EXPECT_GE(Image->Mft.Clusters() * Boot.BytesPerCluster, Image->MftSize);
  // Record 0 read through its own runs is the record read from the MFT's first cluster.
  const TBytes Zero = ReadRecord(*Image, 0);
  ASSERT_FALSE(Zero.empty());
  TFileNameValue Name;
  TAttribute Fn;
  ASSERT_TRUE(FindAttribute(Zero.data(), Zero.size(), NtfsType::FileName, Fn));
  ASSERT_TRUE(ParseFileName(Fn.Value, Name));
  EXPECT_EQ(Name.Name, u"$MFT");
  if (!HaveTsk()) FIXTURE_MISSING("The Sleuth Kit is not installed");
  EXPECT_EQ(OurRuns(Image->Mft), TskRuns(Image->Path, 0));
}

TEST_F(NtfsFixture, ErasedRecordsHoldTheirNamesRunsAndBytes) {
  ASSERT_FALSE(Image->Erased.empty());
  const bool Tsk = HaveTsk();
  int Layouts = 0;
  for (const TDescribed& e : Image->Erased) {
    SCOPED_TRACE(e.Path + " record " + std::to_string(e.Location));
    // Its name and most of its runs lie in extension records: the engine's tests read it.
    if (e.Flagged("attribute-list")) continue;
    const TBytes r = ReadRecord(*Image, e.Location);
    ASSERT_FALSE(r.empty());
    TRecordHeader Header;
    ASSERT_TRUE(ParseRecordHeader(r.data(), r.size(), Header));
    EXPECT_FALSE(Header.InUse());
    EXPECT_EQ(Header.IsDirectory(), e.Kind == "folder");

    // Its name, and its parent's name along the described path.
    std::vector<std::u16string> Names;
    uint64_t Parent = 0;
    ASSERT_TRUE(WalkAttributes(r.data(), r.size(), [&](const TAttribute& a) {
      TFileNameValue f;
      if (a.Type == NtfsType::FileName && ParseFileName(a.Value, f)) {
        Names.push_back(f.Name);
        Parent = f.ParentReference & NtfsReference::RecordMask;
      }
      return true;
    }));
    const size_t Slash = e.Path.rfind('\\');
    ASSERT_FALSE(Names.empty());
    EXPECT_EQ(Ascii(Names.back()), e.Path.substr(Slash + 1));
    const TBytes p = ReadRecord(*Image, Parent);
    TAttribute PFn;
    TFileNameValue PName;
    ASSERT_TRUE(FindAttribute(p.data(), p.size(), NtfsType::FileName, PFn));
    ASSERT_TRUE(ParseFileName(PFn.Value, PName));
    const std::string Folder = e.Path.substr(0, Slash);
    // An orphan's folder record now holds another file: its name is not the folder's.
    if (e.Flagged("orphan"))
      EXPECT_NE(Ascii(PName.Name), Folder.substr(Folder.rfind('\\') + 1));
    else
      EXPECT_EQ(Ascii(PName.Name), Slash == 0 ? "." : Folder.substr(Folder.rfind('\\') + 1));

    if (e.Kind == "folder") {
      // A folder's index root is the named "$I30".
      bool Root = false;
      WalkAttributes(r.data(), r.size(), [&](const TAttribute& a) {
        Root |= a.Type == NtfsType::IndexRoot && !a.NonResident && a.Named();
        return true;
      });
      EXPECT_TRUE(Root);
      continue;
    }
    TAttribute Data;
    ASSERT_TRUE(FindAttribute(r.data(), r.size(), NtfsType::Data, Data));
    TBytes Bytes;
    if (e.Layout == "resident" || e.Layout == "empty") {
      ASSERT_FALSE(Data.NonResident);
      Bytes.assign(Data.Value.Bytes(), Data.Value.Bytes() + Data.Value.Length());
    } else {
      ASSERT_TRUE(Data.NonResident);
      EXPECT_EQ(Data.DataSize, e.Size);
      const TRunList Runs = DecodeRunList(Data.RunList.Bytes(), Data.RunList.Length(), Boot.TotalClusters, Data.StartingVcn);
      ASSERT_TRUE(Runs.Valid());
      EXPECT_EQ(Runs.OutsideClusters, 0u);
      EXPECT_EQ(Runs.Clusters(), Data.LastVcn + 1);
      if (Tsk) {
        EXPECT_EQ(OurRuns(Runs, Data.DataSize, Boot.BytesPerCluster), TskRuns(Image->Path, e.Location));
      }
      bool Sparse = false;
      for (const TRun& Run : Runs.Runs) Sparse |= Run.Sparse;
      if (e.Layout == "compressed") {
        ++Layouts;
        ASSERT_NE(Data.CompressionUnit, 0);
        EXPECT_NE(Data.Flags & NtfsAttribute::FlagCompressed, 0);
        EXPECT_TRUE(Sparse);  // units that compressed leave sparse clusters behind them
        Bytes = ReadCompressed(*Image, Runs, Data.CompressionUnit, Data.DataSize);
      } else {
        // ntfs-3g gives sparse files a compression unit too: only the flag tells compressed
        // data from plain data with holes.
        EXPECT_EQ(Data.Flags & NtfsAttribute::FlagCompressed, 0);
        if (e.Layout == "sparse") {
          ++Layouts;
          EXPECT_TRUE(Sparse);
          EXPECT_NE(Data.Flags & NtfsAttribute::FlagSparse, 0);
        }
        if (e.Layout == "fragmented") {
          ++Layouts;
          EXPECT_GT(Runs.Runs.size(), 1u);
        }
        Bytes = ReadStream(*Image, Runs, Data.DataSize, Data.InitializedSize);
      }
    }
    EXPECT_EQ(Bytes.size(), e.Size);
    EXPECT_EQ(Sha256(Bytes), e.Sha);
  }
  EXPECT_GE(Layouts, 3);  // the compressed, sparse and fragmented files were all met
}

}  // namespace

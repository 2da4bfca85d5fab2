// The carving scan over a volume in memory, with formats made up for it: "TSTF" and its kin (a
// 12-byte header: the tag, the file's length, a checksum of the rest), whose joins over clusters
// in use the checksum proves, and "TRL<", which ends at ">END" or where another file starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "carve/carve_formats.h"
#include "carve/carve_scan.h"
#include "heap_meter.h"

namespace {

// --- the made-up formats -----------------------------------------------------------------

uint32_t Checksum(const uint8_t* Bytes, size_t Count, uint32_t Hash = 2166136261u) {
  for (size_t i = 0; i < Count; ++i) Hash = (Hash ^ Bytes[i]) * 16777619u;
  return Hash;
}

size_t LastHeaderSize = 0;

template <char A, char B, char C, char D>
bool TagHeader(const uint8_t* Bytes, size_t Size) {
  LastHeaderSize = Size;
  uint32_t Length;
  memcpy(&Length, Bytes + 4, 4);
  return Size >= 512 && Bytes[0] == A && Bytes[1] == B && Bytes[2] == C && Bytes[3] == D && Length >= 12;
}

// The whole file there and its checksum right: complete; longer than the input: its first part.
TCarveMeasure MeasureTagged(TCarveInput& In) {
  TCarveMeasure M;
  uint32_t Length, Sum;
  if (!CarveU32LE(In, 4, Length) || !CarveU32LE(In, 8, Sum) || Length < 12) return M;
  M.Found = true;
  M.End = TCarveEnd::SizeField;
  if (Length > In.Size()) {
    M.Length = In.Size();
    M.End = TCarveEnd::MaxSize;
    return M;
  }
  uint8_t Piece[4096];
  uint32_t Hash = 2166136261u;
  for (uint64_t At = 12; At < Length;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof Piece, Length - At));
    if (!In.Read(At, Piece, n)) return TCarveMeasure();
    Hash = Checksum(Piece, n, Hash);
    At += n;
  }
  if (Hash != Sum) return TCarveMeasure();
  M.Complete = true;
  M.Length = Length;
  return M;
}

const TCarveFormat TstFormat = {"tst", 1 << 20, true, TagHeader<'T', 'S', 'T', 'F'>, MeasureTagged};
const TCarveFormat TsuFormat = {"tsu", 1 << 20, false, TagHeader<'T', 'S', 'T', 'U'>, MeasureTagged};  // joins unchecked
const TCarveFormat TscFormat = {"tsc", 2048, true, TagHeader<'T', 'S', 'T', 'C'>, MeasureTagged};      // capped small

bool TrailerHeader(const uint8_t* Bytes, size_t Size) { return Size >= 512 && memcmp(Bytes, "TRL<", 4) == 0; }

// Ends after ">END"; cut where another file starts or the input ends.
TCarveMeasure MeasureTrailer(TCarveInput& In) {
  TCarveMeasure M;
  M.Found = true;
  M.Extension = "trx";
  M.DosDate = 0x5A21;
  M.DosTime = 0x6B10;
  const uint32_t B = In.ClusterBytes();
  std::vector<uint8_t> Cluster(B + 3);
  size_t Carry = 0;
  for (uint64_t At = 0; At < In.Size(); At += B) {
    if (At > 0 && In.StartsFile(At)) {
      M.Length = At;
      M.End = TCarveEnd::Walk;
      return M;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(B, In.Size() - At));
    if (!In.Read(At, Cluster.data() + Carry, n)) return TCarveMeasure();
    for (size_t i = 0; i + 4 <= Carry + n; ++i)
      if (memcmp(Cluster.data() + i, ">END", 4) == 0) {
        M.Complete = true;
        M.Length = At - Carry + i + 4;
        M.End = TCarveEnd::Trailer;
        return M;
      }
    const size_t Keep = std::min<size_t>(3, Carry + n);
    memmove(Cluster.data(), Cluster.data() + Carry + n - Keep, Keep);
    Carry = Keep;
  }
  M.Length = In.Size();
  M.End = TCarveEnd::MaxSize;
  return M;
}

const TCarveFormat TrailerFormat = {"trl", 1 << 20, false, TrailerHeader, MeasureTrailer};

// A format with a fault: it claims the "TSTF" files with a length of 0 or past the input.
bool BuggyPastEnd = false;
TCarveMeasure MeasureBuggy(TCarveInput& In) {
  TCarveMeasure M;
  M.Found = M.Complete = true;
  M.Length = BuggyPastEnd ? In.Size() + 1 : 0;
  return M;
}
const TCarveFormat BuggyFormat = {"bug", 1 << 20, true, TagHeader<'T', 'S', 'T', 'F'>, MeasureBuggy};

const TCarveFormat* const TestFormats[] = {&TstFormat, &TsuFormat, &TscFormat, &TrailerFormat};
const TCarveFormatTable TestTable = {TestFormats, 4};

// A file of the tagged formats: Tag, its length, the checksum, then bytes made from Seed.
std::vector<uint8_t> Tagged(const char* Tag, uint32_t Length, uint32_t Seed = 1) {
  std::vector<uint8_t> F(Length);
  for (uint32_t i = 12; i < Length; ++i) F[i] = static_cast<uint8_t>((i * 7 + Seed * 13 + (i >> 8)) | 1);
  memcpy(F.data(), Tag, 4);
  memcpy(F.data() + 4, &Length, 4);
  return F;
}
void Seal(std::vector<uint8_t>& F) {
  const uint32_t Sum = Checksum(F.data() + 12, F.size() - 12);
  memcpy(F.data() + 8, &Sum, 4);
}
std::vector<uint8_t> Sealed(const char* Tag, uint32_t Length, uint32_t Seed = 1) {
  std::vector<uint8_t> F = Tagged(Tag, Length, Seed);
  Seal(F);
  return F;
}

// --- the volume --------------------------------------------------------------------------

class TTestDisk : public TCarveDisk {
 public:
  TTestDisk(uint32_t ClusterBytes, uint32_t Clusters) : B(ClusterBytes), Count(Clusters) {
    Data.assign(static_cast<size_t>(B) * Count, 0);
    Used.assign(Count, false);
  }
  uint32_t BytesPerCluster() const override { return B; }
  uint32_t FirstCluster() const override { return 2; }
  uint32_t EndCluster() const override { return 2 + Count; }
  bool ReadUsage(uint32_t First, uint32_t N, uint8_t* Bits) override {
    EXPECT_GE(First, 2u);
    EXPECT_LE(static_cast<uint64_t>(First) + N, 2ull + Count);
    for (uint32_t c : UsageFails)
      if (c >= First && c - First < N) return false;
    memset(Bits, 0, (N + 7) / 8);
    for (uint32_t i = 0; i < N; ++i)
      if (IsUsed(First + i)) Bits[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    return true;
  }
  bool ReadClusters(uint32_t First, uint32_t N, uint8_t* Buffer) override {
    EXPECT_GE(First, 2u);
    EXPECT_LE(static_cast<uint64_t>(First) + N, 2ull + Count);
    ++ReadCalls;
    BytesRead += static_cast<uint64_t>(N) * B;
    for (uint32_t i = 0; i < N; ++i) {
      if (Bad.count(First + i)) return false;
      Fill(First + i, Buffer + static_cast<size_t>(i) * B);
    }
    return true;
  }

  virtual bool IsUsed(uint32_t Cluster) const { return Used[Cluster - 2]; }
  virtual void Fill(uint32_t Cluster, uint8_t* Out) const {
    memcpy(Out, Data.data() + static_cast<size_t>(Cluster - 2) * B, B);
  }
  // Writes File over the clusters of Runs, in order.
  void Place(const std::vector<uint8_t>& File, const std::vector<TClusterRun>& Runs) {
    size_t At = 0;
    for (const TClusterRun& r : Runs)
      for (uint32_t c = r.First; c < r.First + r.Count && At < File.size(); ++c) {
        const size_t n = std::min<size_t>(B, File.size() - At);
        memcpy(Data.data() + static_cast<size_t>(c - 2) * B, File.data() + At, n);
        At += n;
      }
    ASSERT_EQ(At, File.size());
  }
  void Use(uint32_t First, uint32_t N) {
    for (uint32_t c = First; c < First + N; ++c) Used[c - 2] = true;
  }
  // The bytes a carved file's runs give.
  std::vector<uint8_t> ReadBack(const TCarvedFile& F) const {
    std::vector<uint8_t> Out, Cluster(B);
    for (const TClusterRun& r : F.Runs)
      for (uint32_t c = r.First; c < r.First + r.Count; ++c) {
        Fill(c, Cluster.data());
        Out.insert(Out.end(), Cluster.begin(), Cluster.end());
      }
    EXPECT_GE(Out.size(), F.Size);
    EXPECT_LT(Out.size() - F.Size, B);  // no cluster more than the file needs
    Out.resize(std::min<size_t>(Out.size(), F.Size));
    return Out;
  }

  const uint32_t B, Count;
  std::vector<uint8_t> Data;
  std::vector<bool> Used;
  std::set<uint32_t> Bad, UsageFails;
  uint64_t ReadCalls = 0, BytesRead = 0;
};

struct TStep {
  uint64_t Done, Total, Found;
};
class TRecordingProgress : public TCarveProgress {
 public:
  bool Step(uint64_t Done, uint64_t Total, uint64_t Found) override {
    Steps.push_back({Done, Total, Found});
    return !(StopAtFound && Found >= StopAtFound);
  }
  std::vector<TStep> Steps;
  uint64_t StopAtFound = 0;  // 0: never stops
};

TCarveResult Carve(TTestDisk& Disk, const TCarveOptions& Options = TCarveOptions(),
                   const TCarveFormatTable& Table = TestTable) {
  TRecordingProgress Progress;
  return CarveVolume(Disk, Options, Progress, Table);
}

std::vector<TClusterRun> Runs(std::initializer_list<TClusterRun> R) { return R; }
bool SameRuns(const std::vector<TClusterRun>& A, const std::vector<TClusterRun>& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (A[i].First != B[i].First || A[i].Count != B[i].Count) return false;
  return true;
}
std::string Describe(const std::vector<TClusterRun>& R) {
  std::string s;
  for (const TClusterRun& r : R) s += std::to_string(r.First) + "+" + std::to_string(r.Count) + " ";
  return s;
}

// --- tests -------------------------------------------------------------------------------

TEST(CarveScan, FindsFilesWithTheirExactClustersAtEachClusterSize) {
  for (uint32_t B : {512u, 4096u, 8192u}) {
    SCOPED_TRACE(B);
    TTestDisk Disk(B, 64);
    const std::vector<uint8_t> A = Sealed("TSTF", B * 2 + B / 2, 1), C = Sealed("TSTF", 12 + B, 2);
    Disk.Place(A, {{5, 3}});
    Disk.Place(C, {{8, 2}});  // right after the first one's last cluster
    const TCarveResult R = Carve(Disk);
    ASSERT_EQ(R.Files.size(), 2u);
    EXPECT_EQ(LastHeaderSize, std::min<size_t>(B, 4096));
    EXPECT_FALSE(R.Stopped);
    EXPECT_EQ(R.ClustersRead, 64u);
    const TCarvedFile& F = R.Files[0];
    EXPECT_EQ(F.Format, &TstFormat);
    EXPECT_EQ(F.Extension, "tst");
    EXPECT_EQ(F.StartCluster, 5u);
    EXPECT_EQ(F.Size, A.size());
    EXPECT_TRUE(F.Complete);
    EXPECT_EQ(F.End, TCarveEnd::SizeField);
    EXPECT_TRUE(SameRuns(F.Runs, Runs({{5, 3}}))) << Describe(F.Runs);
    EXPECT_EQ(Disk.ReadBack(F), A);
    EXPECT_EQ(R.Files[1].StartCluster, 8u);
    EXPECT_TRUE(SameRuns(R.Files[1].Runs, Runs({{8, 2}}))) << Describe(R.Files[1].Runs);
    EXPECT_EQ(Disk.ReadBack(R.Files[1]), C);
  }
}

TEST(CarveScan, NoFileStartsAtAnExcludedCluster) {
  const struct {
    std::vector<uint32_t> Excluded;
    bool Found;
  } Cases[] = {{{}, true}, {{5}, false}, {{3, 9, 40}, true}, {{2, 5, 7}, false}, {{9, 5, 3}, false}};
  for (const auto& Case : Cases) {
    TTestDisk Disk(512, 64);
    Disk.Place(Sealed("TSTF", 1500), {{5, 3}});
    TCarveOptions Options;
    Options.Excluded = Case.Excluded;
    const TCarveResult R = Carve(Disk, Options);
    ASSERT_EQ(R.Files.size(), Case.Found ? 1u : 0u);
    if (Case.Found) {
      EXPECT_EQ(R.Files[0].StartCluster, 5u);
    }
  }
}

TEST(CarveScan, FilesStartOnlyAtTheBoundariesOfFreeClusters) {
  TTestDisk Disk(512, 64);
  Disk.Place(Sealed("TSTF", 700, 1), {{5, 2}});
  Disk.Use(5, 2);  // a file in use
  std::vector<uint8_t> Mid(100, 0x55);
  const std::vector<uint8_t> Inner = Sealed("TSTF", 700, 2);
  Mid.insert(Mid.end(), Inner.begin(), Inner.end());
  Disk.Place(Mid, {{10, 2}});  // a header in the middle of a cluster
  const std::vector<uint8_t> Real = Sealed("TSTF", 700, 3);
  Disk.Place(Real, {{20, 2}});
  const TCarveResult R = Carve(Disk);
  ASSERT_EQ(R.Files.size(), 1u);
  EXPECT_EQ(R.Files[0].StartCluster, 20u);
  EXPECT_EQ(Disk.ReadBack(R.Files[0]), Real);
  EXPECT_EQ(R.ClustersRead, 62u);
}

TEST(CarveScan, JoinsOverClustersInUseOnlyWhereTheFormatChecksTheJoin) {
  // The file's clusters (its first run at 10), the clusters in use between them, and what the
  // scan makes of it.
  const struct {
    const char* Name;
    const char* Tag;
    uint32_t Length;
    std::vector<TClusterRun> Placed, InUse, Expected;
    bool Complete;
  } Cases[] = {
      {"one gap", "TSTF", 4 * 512 + 100, {{10, 2}, {14, 3}}, {{12, 2}}, {{10, 2}, {14, 3}}, true},
      {"three gaps", "TSTF", 6 * 512, {{10, 2}, {13, 1}, {15, 1}, {19, 2}}, {{12, 1}, {14, 1}, {16, 3}},
       {{10, 2}, {13, 1}, {15, 1}, {19, 2}}, true},
      {"unchecked", "TSTU", 4 * 512 + 100, {{10, 2}, {14, 3}}, {{12, 2}}, {{10, 2}}, false},
      // Only its first part is there: the join does not prove, the first part stays.
      {"wrong join", "TSTF", 4 * 512 + 100, {{10, 2}}, {{12, 2}}, {{10, 2}}, false},
      {"gap too long", "TSTF", 4 * 512 + 100, {{10, 2}, {4109, 3}}, {{12, 4097}}, {{10, 2}}, false},
      {"longest gap", "TSTF", 4 * 512 + 100, {{10, 2}, {4108, 3}}, {{12, 4096}}, {{10, 2}, {4108, 3}}, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTestDisk Disk(512, 5000);
    std::vector<uint8_t> File = Sealed(Case.Tag, Case.Length);
    if (Case.Placed.size() == 1) File.resize(Case.Placed[0].Count * 512);
    Disk.Place(File, Case.Placed);
    for (const TClusterRun& r : Case.InUse) Disk.Use(r.First, r.Count);
    const TCarveResult R = Carve(Disk);
    ASSERT_EQ(R.Files.size(), 1u);
    const TCarvedFile& F = R.Files[0];
    EXPECT_EQ(F.StartCluster, 10u);
    EXPECT_EQ(F.Complete, Case.Complete);
    EXPECT_TRUE(SameRuns(F.Runs, Case.Expected)) << Describe(F.Runs);
    const std::vector<uint8_t> Back = Disk.ReadBack(F);
    if (Case.Complete) {
      EXPECT_EQ(F.Size, Case.Length);
      EXPECT_EQ(Back, Sealed(Case.Tag, Case.Length));
    } else {
      EXPECT_EQ(F.Size, 2 * 512u);
      EXPECT_EQ(F.End, TCarveEnd::MaxSize);
      EXPECT_TRUE(std::equal(Back.begin(), Back.end(), File.begin()));
    }
  }
}

TEST(CarveScan, AFileIsCutAtTheVolumeEndAndAtItsFormatsCap) {
  const struct {
    const char* Name;
    const char* Tag;
    uint32_t Start, Length, Size;
    bool UseAfter;  // the cluster after the cut is in use: still no join
  } Cases[] = {
      {"volume end", "TSTF", 61, 10 * 512, 5 * 512, false},  // clusters 61..65 are the last
      {"cap", "TSTC", 20, 4096, 2048, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTestDisk Disk(512, 64);
    std::vector<uint8_t> File = Sealed(Case.Tag, Case.Length);
    File.resize(std::min<size_t>(File.size(), (66 - Case.Start) * 512));
    Disk.Place(File, {{Case.Start, 66 - Case.Start}});
    if (Case.UseAfter) Disk.Use(Case.Start + Case.Size / 512, 1);
    const TCarveResult R = Carve(Disk);
    ASSERT_EQ(R.Files.size(), 1u);
    const TCarvedFile& F = R.Files[0];
    EXPECT_EQ(F.StartCluster, Case.Start);
    EXPECT_FALSE(F.Complete);
    EXPECT_EQ(F.Size, Case.Size);
    EXPECT_TRUE(SameRuns(F.Runs, Runs({{Case.Start, Case.Size / 512}}))) << Describe(F.Runs);
  }
}

TEST(CarveScan, AFileCutShortTakesNoClusterThatStartsAnotherFile) {
  // A file in two pieces with another file between them: the first piece alone cannot be proved
  // whole (TSTU joins are unchecked, and it claims more than its piece), so it ends where the
  // other file starts, and that file is found whole. Whole files keep their length over headers.
  TTestDisk Disk(512, 64);
  std::vector<uint8_t> Outer = Sealed("TSTU", 20 * 512, 3);
  Outer.resize(6 * 512);
  Disk.Place(Outer, {{10, 6}});
  Disk.Place(Sealed("TSTF", 4 * 512, 4), {{16, 4}});
  Disk.Use(20, 1);  // where the first piece's free run ends: it reaches past the middle file
  std::vector<uint8_t> Holder = Sealed("TSTF", 8 * 512, 5);
  memcpy(Holder.data() + 3 * 512, "TSTF", 4);  // a header inside a whole file: data, not a start
  Seal(Holder);
  Disk.Place(Holder, {{40, 8}});
  const TCarveResult R = Carve(Disk);
  ASSERT_EQ(R.Files.size(), 3u);
  EXPECT_EQ(R.Files[0].StartCluster, 10u);
  EXPECT_FALSE(R.Files[0].Complete);
  EXPECT_EQ(R.Files[0].Size, 6u * 512);
  EXPECT_EQ(R.Files[1].StartCluster, 16u);
  EXPECT_TRUE(R.Files[1].Complete);
  EXPECT_EQ(R.Files[1].Size, 4u * 512);
  EXPECT_EQ(R.Files[2].StartCluster, 40u);
  EXPECT_TRUE(R.Files[2].Complete);
  EXPECT_EQ(R.Files[2].Size, 8u * 512);
}

TEST(CarveScan, TheClustersOfAJoinedFilesLaterRunsStartNoFile) {
  for (bool ExcludeOuter : {false, true}) {
    SCOPED_TRACE(ExcludeOuter);
    TTestDisk Disk(512, 64);
    // The outer file's clusters 14.. begin with a whole inner file of its own.
    std::vector<uint8_t> Outer = Tagged("TSTF", 5 * 512);
    const std::vector<uint8_t> Inner = Sealed("TSTF", 512, 9);
    memcpy(Outer.data() + 2 * 512, Inner.data(), Inner.size());
    Seal(Outer);
    Disk.Place(Outer, {{10, 2}, {14, 3}});
    Disk.Use(12, 2);
    TCarveOptions Options;
    if (ExcludeOuter) Options.Excluded = {10};
    const TCarveResult R = Carve(Disk, Options);
    ASSERT_EQ(R.Files.size(), 1u);
    // Without the outer file, the inner one is there to find: the scan passes over it only
    // because it is part of the outer one.
    EXPECT_EQ(R.Files[0].StartCluster, ExcludeOuter ? 14u : 10u);
    EXPECT_EQ(Disk.ReadBack(R.Files[0]), ExcludeOuter ? Inner : Outer);
  }
}

TEST(CarveScan, ATrailerFormatEndsWhereTheNextFileStarts) {
  const auto Trailed = [](size_t Length, size_t EndAt) {
    std::vector<uint8_t> F(Length, 'x');
    memcpy(F.data(), "TRL<", 4);
    if (EndAt) memcpy(F.data() + EndAt, ">END", 4);
    return F;
  };
  const struct {
    const char* Name;
    std::function<void(TTestDisk&)> Make;
    std::vector<uint32_t> Starts;
    uint64_t Size;
    bool Complete;
    TCarveEnd End;
  } Cases[] = {
      {"own trailer across clusters", [&](TTestDisk& D) { D.Place(Trailed(2048, 510), {{10, 4}}); }, {10}, 514, true,
       TCarveEnd::Trailer},
      {"another format", [&](TTestDisk& D) {
         D.Place(Trailed(3 * 512, 0), {{10, 3}});
         D.Place(Sealed("TSTF", 600), {{13, 2}});
       }, {10, 13}, 3 * 512, false, TCarveEnd::Walk},
      {"its own format", [&](TTestDisk& D) {
         D.Place(Trailed(2 * 512, 0), {{10, 2}});
         D.Place(Trailed(512, 50), {{12, 1}});
       }, {10, 12}, 2 * 512, false, TCarveEnd::Walk},
      {"a header inside a cluster", [&](TTestDisk& D) {
         std::vector<uint8_t> F = Trailed(4 * 512, 3 * 512 + 20);
         memcpy(F.data() + 700, "TRL<", 4);
         D.Place(F, {{10, 4}});
       }, {10}, 3 * 512 + 24, true, TCarveEnd::Trailer},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTestDisk Disk(512, 64);
    Case.Make(Disk);
    const TCarveResult R = Carve(Disk);
    ASSERT_EQ(R.Files.size(), Case.Starts.size());
    for (size_t i = 0; i < Case.Starts.size(); ++i) EXPECT_EQ(R.Files[i].StartCluster, Case.Starts[i]);
    const TCarvedFile& F = R.Files[0];
    EXPECT_EQ(F.Format, &TrailerFormat);
    EXPECT_EQ(F.Size, Case.Size);
    EXPECT_EQ(F.Complete, Case.Complete);
    EXPECT_EQ(F.End, Case.End);
    EXPECT_EQ(F.Extension, "trx");
    EXPECT_EQ(F.DosDate, 0x5A21);
    EXPECT_EQ(F.DosTime, 0x6B10);
  }
}

TEST(CarveScan, ALengthOfZeroOrPastTheInputFromAFormatIsNoFile) {
  const TCarveFormat* const Formats[] = {&BuggyFormat, &TstFormat};
  for (bool PastEnd : {false, true}) {
    SCOPED_TRACE(PastEnd);
    BuggyPastEnd = PastEnd;
    TTestDisk Disk(512, 64);
    Disk.Place(Sealed("TSTF", 1500), {{5, 3}});
    const TCarveResult R = Carve(Disk, TCarveOptions(), {Formats, 2});
    ASSERT_EQ(R.Files.size(), 1u);
    EXPECT_EQ(R.Files[0].Format, &TstFormat);  // the next format of the table takes the start
    EXPECT_EQ(R.Files[0].Size, 1500u);
    const TCarveResult Alone = Carve(Disk, TCarveOptions(), {Formats, 1});
    EXPECT_TRUE(Alone.Files.empty());
  }
}

TEST(CarveScan, TheProgressHearsOfTheScanAndCanStopIt) {
  TTestDisk Disk(512, 5000);
  Disk.Place(Sealed("TSTF", 700, 1), {{5, 2}});
  Disk.Place(Sealed("TSTF", 700, 2), {{4000, 2}});
  Disk.Use(1000, 1500);
  TRecordingProgress Progress;
  TCarveResult R = CarveVolume(Disk, TCarveOptions(), Progress, TestTable);
  ASSERT_EQ(R.Files.size(), 2u);
  EXPECT_FALSE(R.Stopped);
  ASSERT_GE(Progress.Steps.size(), 5u);
  uint64_t Before = 0;
  for (const TStep& s : Progress.Steps) {
    EXPECT_EQ(s.Total, 5000u);
    EXPECT_GE(s.Done, Before);
    EXPECT_LE(s.Done - Before, 1002u);  // a file's clusters are passed at once
    Before = s.Done;
  }
  EXPECT_EQ(Progress.Steps.back().Done, 5000u);
  EXPECT_EQ(Progress.Steps.back().Found, 2u);

  TRecordingProgress Stopping;
  Stopping.StopAtFound = 1;
  R = CarveVolume(Disk, TCarveOptions(), Stopping, TestTable);
  ASSERT_EQ(R.Files.size(), 1u);
  EXPECT_EQ(R.Files[0].StartCluster, 5u);
  EXPECT_TRUE(R.Stopped);
  EXPECT_LE(Stopping.Steps.back().Done, 1000u);  // stopped at the first step that saw a file
  EXPECT_LT(R.ClustersRead, 1100u);
}

TEST(CarveScan, TheScanStopsAfterMaxFiles) {
  for (uint64_t Max : {0u, 2u, 3u, 4u}) {
    SCOPED_TRACE(Max);
    TTestDisk Disk(512, 64);
    for (uint32_t i = 0; i < 3; ++i) Disk.Place(Sealed("TSTF", 700, i), {{5 + 10 * i, 2}});
    TCarveOptions Options;
    Options.MaxFiles = Max;
    const TCarveResult R = Carve(Disk, Options);
    EXPECT_EQ(R.Files.size(), std::min<uint64_t>(Max, 3));
    EXPECT_EQ(R.Stopped, Max <= 3);
    for (size_t i = 0; i < R.Files.size(); ++i) EXPECT_EQ(R.Files[i].StartCluster, 5 + 10 * i);
  }
}

TEST(CarveScan, UnreadableClustersAndUnknownUsageCountAsInUse) {
  TTestDisk Disk(512, 64);
  Disk.Place(Sealed("TSTF", 700, 1), {{20, 2}});
  Disk.Bad.insert(20);  // its header does not read
  const std::vector<uint8_t> Good = Sealed("TSTF", 700, 2);
  Disk.Place(Good, {{30, 2}});
  Disk.Place(Sealed("TSTF", 1500, 3), {{40, 3}});
  Disk.Bad.insert(41);  // its middle does not read
  TCarveResult R = Carve(Disk);
  ASSERT_EQ(R.Files.size(), 1u);
  EXPECT_EQ(R.Files[0].StartCluster, 30u);
  EXPECT_EQ(Disk.ReadBack(R.Files[0]), Good);
  EXPECT_EQ(R.ClustersRead, 62u);

  Disk.UsageFails.insert(30);  // the one window of usage there is
  Disk.ReadCalls = 0;
  R = Carve(Disk);
  EXPECT_TRUE(R.Files.empty());
  EXPECT_EQ(R.ClustersRead, 0u);
  EXPECT_EQ(Disk.ReadCalls, 0u);
}

// 200,000 clusters made as they are read, a file every 1000 clusters and clusters in use
// between them: found in one pass with a heap that does not grow with the volume.
class TLargeDisk : public TTestDisk {
 public:
  TLargeDisk() : TTestDisk(512, 0), Clusters(200000) {}
  uint32_t EndCluster() const override { return 2 + Clusters; }
  bool ReadUsage(uint32_t First, uint32_t N, uint8_t* Bits) override {
    memset(Bits, 0, (N + 7) / 8);
    for (uint32_t i = 0; i < N; ++i)
      if (IsUsed(First + i)) Bits[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    return true;
  }
  bool ReadClusters(uint32_t First, uint32_t N, uint8_t* Buffer) override {
    EXPECT_LE(static_cast<uint64_t>(First) + N, 2ull + Clusters);
    ++ReadCalls;
    BytesRead += static_cast<uint64_t>(N) * 512;
    for (uint32_t i = 0; i < N; ++i) Fill(First + i, Buffer + static_cast<size_t>(i) * 512);
    return true;
  }
  bool IsUsed(uint32_t Cluster) const override { return Cluster % 1000 >= 600 && Cluster % 1000 < 650; }
  void Fill(uint32_t Cluster, uint8_t* Out) const override {
    const uint32_t Offset = Cluster % 1000;
    if (Offset >= 7 && Offset < 10) {
      memcpy(Out, File.data() + (Offset - 7) * 512, 512);
      return;
    }
    for (int i = 0; i < 512; ++i) Out[i] = static_cast<uint8_t>(Cluster * 31 + i);
    Out[0] = 'x';
  }
  const uint32_t Clusters;
  const std::vector<uint8_t> File = [] {
    std::vector<uint8_t> F = Sealed("TSTF", 1400);
    F.resize(1536);
    return F;
  }();
};

TEST(CarveScan, ALargeVolumeScansInBoundedMemory) {
  TLargeDisk Disk;
  TRecordingProgress Progress;
  uint64_t Peak;
  TCarveResult R;
  {
    THeapMeter Meter;
    R = CarveVolume(Disk, TCarveOptions(), Progress, TestTable);
    Peak = Meter.PeakBytes();
  }
  ASSERT_EQ(R.Files.size(), 200u);
  for (size_t i = 0; i < R.Files.size(); ++i) {
    EXPECT_EQ(R.Files[i].StartCluster, 1000 * i + 7);
    EXPECT_TRUE(R.Files[i].Complete);
    EXPECT_EQ(R.Files[i].Size, 1400u);
  }
  EXPECT_EQ(R.ClustersRead, 200000u - 200 * 50);
  EXPECT_LT(Peak, 4u << 20) << "peak heap " << Peak;
  // The free clusters are read about once: in pieces, not cluster by cluster.
  EXPECT_LE(Disk.BytesRead, 2 * 512ull * R.ClustersRead) << Disk.BytesRead;
  EXPECT_LT(Disk.ReadCalls, 2000u) << Disk.ReadCalls;
  std::printf("large volume: %llu bytes read for %llu free bytes, %llu reads, peak heap %llu\n",
              static_cast<unsigned long long>(Disk.BytesRead), static_cast<unsigned long long>(R.ClustersRead * 512),
              static_cast<unsigned long long>(Disk.ReadCalls), static_cast<unsigned long long>(Peak));
}

// A format that reads its whole input, 64 KiB at a time, and takes all of it.
bool LongHeader(const uint8_t* Bytes, size_t Size) { return Size >= 512 && memcmp(Bytes, "LONG", 4) == 0; }
TCarveMeasure MeasureLong(TCarveInput& In) {
  std::vector<uint8_t> Piece(64 << 10);
  for (uint64_t At = 0; At < In.Size(); At += Piece.size())
    if (!In.Read(At, Piece.data(), std::min<uint64_t>(Piece.size(), In.Size() - At))) return TCarveMeasure();
  TCarveMeasure M;
  M.Found = true;
  M.Length = In.Size();
  M.End = TCarveEnd::MaxSize;
  return M;
}
const TCarveFormat LongFormat = {"long", 1ull << 30, false, LongHeader, MeasureLong};

// 100 MB free, one long file from the first cluster on.
class TStreamDisk : public TLargeDisk {
 public:
  bool IsUsed(uint32_t) const override { return false; }
  void Fill(uint32_t Cluster, uint8_t* Out) const override {
    memset(Out, static_cast<int>(Cluster), 512);
    if (Cluster == 2) memcpy(Out, "LONG", 4);
  }
};

TEST(CarveScan, TheProgressHearsOfALongMeasureAndCanStopIt) {
  const TCarveFormat* const Formats[] = {&LongFormat};
  for (bool Stop : {false, true}) {
    SCOPED_TRACE(Stop);
    TStreamDisk Disk;
    TRecordingProgress Progress;
    struct TStopAtOnce : TRecordingProgress {
      bool Step(uint64_t Done, uint64_t Total, uint64_t Found) override {
        TRecordingProgress::Step(Done, Total, Found);
        return false;
      }
    } Stopping;
    TCarveProgress& P = Stop ? static_cast<TCarveProgress&>(Stopping) : Progress;
    const TCarveResult R = CarveVolume(Disk, TCarveOptions(), P, {Formats, 1});
    const std::vector<TStep>& Steps = Stop ? Stopping.Steps : Progress.Steps;
    ASSERT_FALSE(Steps.empty());
    EXPECT_EQ(Steps.front().Done, 0u);  // heard of while the first cluster's candidate was read
    if (Stop) {
      EXPECT_TRUE(R.Stopped);
      EXPECT_TRUE(R.Files.empty());  // a candidate whose reads were stopped is not taken
      EXPECT_EQ(Steps.size(), 1u);
      EXPECT_LT(Disk.BytesRead, 80ull << 20);
    } else {
      EXPECT_FALSE(R.Stopped);
      ASSERT_EQ(R.Files.size(), 1u);
      EXPECT_EQ(R.Files[0].Size, 200000ull * 512);
      EXPECT_TRUE(SameRuns(R.Files[0].Runs, Runs({{2, 200000}})));
      EXPECT_EQ(R.ClustersRead, 200000u);
    }
  }
}

TEST(CarveScan, TheRealTableScansAVolume) {
  TTestDisk Disk(4096, 32);
  TRecordingProgress Progress;
  const TCarveResult R = CarveVolume(Disk, TCarveOptions(), Progress);
  EXPECT_FALSE(R.Stopped);
  EXPECT_EQ(R.ClustersRead, 32u);
  for (const TCarvedFile& F : R.Files) {
    EXPECT_GT(F.Size, 0u);
    (void)Disk.ReadBack(F);
  }
}

}  // namespace

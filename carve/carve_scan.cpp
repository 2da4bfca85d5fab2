// The carving scan. One pass over the volume's clusters in order: the in-use bits a window at a
// time, the free clusters in pieces of about 1 MiB, and at each free cluster that may start a file
// the header checks of the table on the bytes in that piece. A format whose header accepts is
// given a candidate (TCandidate): the free clusters from there on, read through a cache of four
// blocks, so that memory stays what it is at the start whatever the volume or the file.
#include "carve_scan.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "carve_formats.h"

namespace {

constexpr uint32_t UsageWindowClusters = 65536;  // 8 KiB of bits
constexpr size_t ScanPieceBytes = 1 << 20;      // the free clusters are read in pieces of this
constexpr size_t CacheBlockBytes = 256 << 10;   // a candidate's reads go through blocks of this
constexpr int CacheBlockCount = 4;
constexpr size_t HeaderBytes = 4096;  // a header check sees at most so much of its first cluster
// A join over clusters in use: at most so many gaps, each at most so many clusters and bytes.
constexpr uint32_t MaxJoinGaps = 16;
constexpr uint32_t MaxGapClusters = 4096;
constexpr uint64_t MaxGapBytes = 64 << 20;
// The progress hears of the scan after so many clusters, or so many bytes read.
constexpr uint32_t StepClusters = 1000;
constexpr uint64_t StepBytes = 64 << 20;

// Which clusters are in use, read from the disk a window at a time. A window the disk cannot
// tell counts as in use.
class TUsage {
 public:
  TUsage(TCarveDisk& ADisk, uint8_t* ABits) : Disk(ADisk), Bits(ABits) {
    First = Disk.FirstCluster();
    End = Disk.EndCluster();
  }
  bool Free(uint32_t Cluster) {
    if (Cluster < WindowFirst || Cluster >= WindowEnd) Load(Cluster);
    const uint32_t i = Cluster - WindowFirst;
    return !((Bits[i >> 3] >> (i & 7)) & 1);
  }
  // The first cluster from From on, below Limit, that is in use; Limit when there is none.
  uint32_t FreeUntil(uint32_t From, uint32_t Limit) {
    uint32_t c = From;
    while (c < Limit) {
      if (c < WindowFirst || c >= WindowEnd) Load(c);
      const uint32_t i = c - WindowFirst;
      if ((i & 7) == 0 && c + 8 <= WindowEnd && c + 8 <= Limit && Bits[i >> 3] == 0) {
        c += 8;
        continue;
      }
      if ((Bits[i >> 3] >> (i & 7)) & 1) return c;
      ++c;
    }
    return Limit;
  }
  // The first free cluster from From on, below Limit; Limit when there is none.
  uint32_t UsedUntil(uint32_t From, uint32_t Limit) {
    uint32_t c = From;
    while (c < Limit) {
      if (c < WindowFirst || c >= WindowEnd) Load(c);
      const uint32_t i = c - WindowFirst;
      if ((i & 7) == 0 && c + 8 <= WindowEnd && c + 8 <= Limit && Bits[i >> 3] == 0xFF) {
        c += 8;
        continue;
      }
      if (!((Bits[i >> 3] >> (i & 7)) & 1)) return c;
      ++c;
    }
    return Limit;
  }

 private:
  void Load(uint32_t Cluster) {
    WindowFirst = First + (Cluster - First) / UsageWindowClusters * UsageWindowClusters;
    const uint32_t Count = std::min<uint32_t>(UsageWindowClusters, End - WindowFirst);
    WindowEnd = WindowFirst + Count;
    if (!Disk.ReadUsage(WindowFirst, Count, Bits)) memset(Bits, 0xFF, (Count + 7) / 8);
  }

  TCarveDisk& Disk;
  uint8_t* Bits;
  uint32_t First = 0, End = 0;
  uint32_t WindowFirst = 0, WindowEnd = 0;
};

class TScanner;

// A candidate's bytes: its runs of clusters strung together, read through the scanner's cache.
class TCandidate final : public TCarveInput {
 public:
  explicit TCandidate(TScanner& AScanner) : Scanner(AScanner) {}
  void Set(const TClusterRun* ARuns, size_t ACount, uint64_t ABytes);
  uint64_t Size() const override { return Bytes; }
  bool Read(uint64_t Offset, void* Buffer, size_t Count) override;
  uint32_t ClusterBytes() const override;
  bool StartsFile(uint64_t Offset) override;

 private:
  // The disk cluster that holds the byte at Offset (below Bytes).
  uint32_t ClusterAt(uint64_t Offset, size_t& Run, uint64_t& Within);

  TScanner& Scanner;
  TClusterRun Runs[MaxJoinGaps + 1];
  uint64_t RunOffset[MaxJoinGaps + 1] = {};
  size_t RunCount = 0;
  size_t LastRun = 0;
  uint64_t Bytes = 0;
};

class TScanner {
 public:
  TScanner(TCarveDisk& ADisk, const TCarveOptions& AOptions, TCarveProgress& AProgress, const TCarveFormatTable& AFormats,
           TCarveResult& AResult)
      : Disk(ADisk), Options(AOptions), Progress(AProgress), Formats(AFormats), Result(AResult), Candidate(*this) {}

  void Run();

 private:
  friend class TCandidate;
  // Clusters of a block: not read yet, read, or unreadable.
  enum : uint8_t { Unread = 0, Good = 1, Bad = 2 };
  struct TBlock {
    uint32_t First = 0;  // its first cluster; the block holds BlockClusters from there
    bool Used = false;
    uint64_t Stamp = 0;
    uint8_t* Data = nullptr;
    uint8_t* State = nullptr;  // per cluster
  };

  bool Allocate();
  // Asked in ascending order of Cluster: a cursor walks the sorted list.
  bool Excluded(uint32_t Cluster) {
    const std::vector<uint32_t>& List = *ExcludedList;
    while (ExcludedAt < List.size() && List[ExcludedAt] < Cluster) ++ExcludedAt;
    return ExcludedAt < List.size() && List[ExcludedAt] == Cluster;
  }
  // Whether Cluster belongs to a later run of a file already taken.
  bool Taken(uint32_t Cluster) const;
  // The first cluster at or after From that a later run of a taken file holds; UINT32_MAX: none.
  uint32_t NextTaken(uint32_t From) const;
  // Free by the usage bits and not a taken file's: the clusters a candidate strings together.
  uint32_t FreeRunEnd(uint32_t From, uint32_t Limit);
  uint32_t GapEnd(uint32_t From, uint32_t Limit);
  // Reads Count clusters from First into Buffer, one by one when the whole read fails; State gets
  // Good or Bad for each.
  void ReadPiece(uint32_t First, uint32_t Count, uint8_t* Buffer, uint8_t* State);
  TBlock* Block(uint32_t Cluster);
  // The bytes of Cluster, from the scan's piece or through the cache, and in Avail how many
  // clusters from it on (1 .. Want) follow there read; nullptr when Cluster does not read.
  const uint8_t* Span(uint32_t Cluster, uint32_t Want, uint32_t& Avail);
  bool StartsAt(const uint8_t* Bytes) const;
  void NoteRead(uint64_t Bytes);
  void Step(uint32_t At);
  // Tries the formats at Cluster, whose first bytes are Bytes; the clusters its file's first run
  // holds when one is taken, else 0.
  uint32_t TryStart(uint32_t Cluster, const uint8_t* Bytes);
  bool Valid(const TCarveMeasure& M) const { return M.Found && M.Length > 0 && M.Length <= Candidate.Size(); }
  void Accept(uint32_t Cluster, const TCarveFormat& Format, const TCarveMeasure& M, const TClusterRun* Runs,
              size_t RunCount);

  TCarveDisk& Disk;
  const TCarveOptions& Options;
  TCarveProgress& Progress;
  const TCarveFormatTable& Formats;
  TCarveResult& Result;
  TCandidate Candidate;

  uint32_t B = 0, First = 0, End = 0;
  uint64_t Total = 0;
  size_t HeaderSize = 0;
  std::vector<uint32_t> SortedExcluded;
  const std::vector<uint32_t>* ExcludedList = nullptr;
  size_t ExcludedAt = 0;
  std::vector<TClusterRun> TakenRuns;  // later runs of taken files, by first cluster

  // The piece of free clusters the scan is in.
  std::vector<uint8_t> Piece, PieceState;
  uint32_t PieceClusters = 0;
  uint32_t PieceFirst = 0, PieceCount = 0;

  std::vector<uint8_t> UsageBits, LookBits;
  TUsage* LookUsage = nullptr;
  // [VerifiedFirst, VerifiedEnd): free by the usage bits, as the last candidate found.
  uint32_t VerifiedFirst = 0, VerifiedEnd = 0;

  std::vector<uint8_t> CacheData, CacheState;
  TBlock Blocks[CacheBlockCount];
  uint32_t BlockClusters = 0;
  uint64_t Clock = 0;
  TBlock* LastBlock = nullptr;

  uint32_t At = 0;  // where the scan is, for the progress
  uint32_t LastStepAt = 0;
  uint64_t ReadSinceStep = 0;
  bool Stopping = false;
};

void TCandidate::Set(const TClusterRun* ARuns, size_t ACount, uint64_t ABytes) {
  RunCount = ACount;
  uint64_t Offset = 0;
  for (size_t i = 0; i < ACount; ++i) {
    Runs[i] = ARuns[i];
    RunOffset[i] = Offset;
    Offset += static_cast<uint64_t>(ARuns[i].Count) * Scanner.B;
  }
  Bytes = std::min(ABytes, Offset);
  LastRun = 0;
}

uint32_t TCandidate::ClusterBytes() const { return Scanner.B; }

uint32_t TCandidate::ClusterAt(uint64_t Offset, size_t& Run, uint64_t& Within) {
  size_t r = LastRun;
  if (Offset < RunOffset[r]) r = 0;
  while (r + 1 < RunCount && Offset >= RunOffset[r + 1]) ++r;
  LastRun = r;
  Run = r;
  const uint64_t In = Offset - RunOffset[r];
  Within = In % Scanner.B;
  return Runs[r].First + static_cast<uint32_t>(In / Scanner.B);
}

bool TCandidate::Read(uint64_t Offset, void* Buffer, size_t Count) {
  if (Scanner.Stopping || Offset > Bytes || Count > Bytes - Offset) return false;
  uint8_t* Out = static_cast<uint8_t*>(Buffer);
  const uint32_t B = Scanner.B;
  while (Count > 0) {
    size_t Run;
    uint64_t Within;
    const uint32_t Cluster = ClusterAt(Offset, Run, Within);
    const uint32_t RunLeft = Runs[Run].First + Runs[Run].Count - Cluster;
    const uint32_t Want = static_cast<uint32_t>(std::min<uint64_t>(RunLeft, (Within + Count - 1) / B + 1));
    uint32_t Avail;
    const uint8_t* Data = Scanner.Span(Cluster, Want, Avail);
    if (Data == nullptr) return false;
    const size_t N = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(Avail) * B - Within, Count));
    memcpy(Out, Data + Within, N);
    Out += N;
    Offset += N;
    Count -= N;
  }
  return true;
}

bool TCandidate::StartsFile(uint64_t Offset) {
  if (Scanner.Stopping || Offset == 0 || Offset >= Bytes || Offset % Scanner.B != 0) return false;
  size_t Run;
  uint64_t Within;
  uint32_t Avail;
  const uint8_t* Data = Scanner.Span(ClusterAt(Offset, Run, Within), 1, Avail);
  return Data != nullptr && Scanner.StartsAt(Data);
}

bool TScanner::Allocate() {
  // A small volume needs no more than it has.
  PieceClusters = static_cast<uint32_t>(std::min<uint64_t>(std::max<size_t>(1, ScanPieceBytes / B), Total));
  BlockClusters = static_cast<uint32_t>(std::min<uint64_t>(std::max<size_t>(1, CacheBlockBytes / B), Total));
  try {
    Piece.resize(static_cast<size_t>(PieceClusters) * B);
    PieceState.resize(PieceClusters);
    CacheData.resize(static_cast<size_t>(BlockClusters) * B * CacheBlockCount);
    CacheState.resize(static_cast<size_t>(BlockClusters) * CacheBlockCount);
    UsageBits.resize(UsageWindowClusters / 8);
    LookBits.resize(UsageWindowClusters / 8);
    if (!std::is_sorted(Options.Excluded.begin(), Options.Excluded.end())) {
      SortedExcluded = Options.Excluded;
      std::sort(SortedExcluded.begin(), SortedExcluded.end());
      ExcludedList = &SortedExcluded;
    } else {
      ExcludedList = &Options.Excluded;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int i = 0; i < CacheBlockCount; ++i) {
    Blocks[i].Data = CacheData.data() + static_cast<size_t>(i) * BlockClusters * B;
    Blocks[i].State = CacheState.data() + static_cast<size_t>(i) * BlockClusters;
  }
  return true;
}

bool TScanner::Taken(uint32_t Cluster) const {
  auto It = std::upper_bound(TakenRuns.begin(), TakenRuns.end(), Cluster,
                             [](uint32_t c, const TClusterRun& r) { return c < r.First; });
  if (It == TakenRuns.begin()) return false;
  --It;
  return Cluster - It->First < It->Count;
}

uint32_t TScanner::NextTaken(uint32_t From) const {
  auto It = std::upper_bound(TakenRuns.begin(), TakenRuns.end(), From,
                             [](uint32_t c, const TClusterRun& r) { return c < r.First; });
  if (It != TakenRuns.begin() && From - (It - 1)->First < (It - 1)->Count) return From;
  return It == TakenRuns.end() ? UINT32_MAX : It->First;
}

uint32_t TScanner::FreeRunEnd(uint32_t From, uint32_t Limit) {
  // Candidates close together share their free space: what was found free stays known, so
  // that the bits are read once however many candidates start in the same free run.
  uint32_t End;
  if (VerifiedFirst <= From && From <= VerifiedEnd) {
    End = VerifiedEnd >= Limit ? Limit : LookUsage->FreeUntil(VerifiedEnd, Limit);
    if (End > VerifiedEnd) VerifiedEnd = End;
  } else {
    End = LookUsage->FreeUntil(From, Limit);
    VerifiedFirst = From;
    VerifiedEnd = End;
  }
  return std::min(End, std::max(From, NextTaken(From)));
}

uint32_t TScanner::GapEnd(uint32_t From, uint32_t Limit) {
  uint32_t c = From;
  while (c < Limit) {
    c = LookUsage->UsedUntil(c, Limit);
    if (c >= Limit || !Taken(c)) return c;
    ++c;
  }
  return Limit;
}

void TScanner::NoteRead(uint64_t Bytes) {
  ReadSinceStep += Bytes;
  if (ReadSinceStep >= StepBytes) Step(At);
}

void TScanner::Step(uint32_t Where) {
  LastStepAt = Where;
  ReadSinceStep = 0;
  if (!Progress.Step(Where - First, Total, Result.Files.size())) {
    Stopping = true;
    Result.Stopped = true;
  }
}

void TScanner::ReadPiece(uint32_t From, uint32_t Count, uint8_t* Buffer, uint8_t* State) {
  NoteRead(static_cast<uint64_t>(Count) * B);
  if (Disk.ReadClusters(From, Count, Buffer)) {
    memset(State, Good, Count);
    return;
  }
  for (uint32_t i = 0; i < Count; ++i)
    State[i] = Disk.ReadClusters(From + i, 1, Buffer + static_cast<size_t>(i) * B) ? Good : Bad;
}

TScanner::TBlock* TScanner::Block(uint32_t Cluster) {
  const uint32_t Key = First + (Cluster - First) / BlockClusters * BlockClusters;
  if (LastBlock != nullptr && LastBlock->First == Key) return LastBlock;
  TBlock* Victim = &Blocks[0];
  for (TBlock& b : Blocks) {
    if (b.Used && b.First == Key) {
      b.Stamp = ++Clock;
      return LastBlock = &b;
    }
    if (!b.Used || (Victim->Used && b.Stamp < Victim->Stamp)) Victim = &b;
  }
  Victim->Used = true;
  Victim->First = Key;
  Victim->Stamp = ++Clock;
  memset(Victim->State, Unread, BlockClusters);
  return LastBlock = Victim;
}

const uint8_t* TScanner::Span(uint32_t Cluster, uint32_t Want, uint32_t& Avail) {
  Avail = 0;
  if (Cluster < First || Cluster >= End) return nullptr;
  if (Cluster >= PieceFirst && Cluster - PieceFirst < PieceCount) {
    // In the piece the scan holds: no copy, no read.
    const uint32_t p = Cluster - PieceFirst;
    const uint32_t Most = std::min(Want, PieceCount - p);
    while (Avail < Most && PieceState[p + Avail] == Good) ++Avail;
    return Avail == 0 ? nullptr : Piece.data() + static_cast<size_t>(p) * B;
  }
  TBlock& b = *Block(Cluster);
  const uint32_t i = Cluster - b.First;
  const uint32_t Count = std::min(BlockClusters, End - b.First);
  if (b.State[i] == Unread) {
    // From here to the block's end, or to what it or the piece holds already.
    uint32_t n = 1;
    while (i + n < Count && b.State[i + n] == Unread && !(Cluster + n >= PieceFirst && Cluster + n - PieceFirst < PieceCount))
      ++n;
    ReadPiece(Cluster, n, b.Data + static_cast<size_t>(i) * B, b.State + i);
  }
  const uint32_t Most = std::min(Want, Count - i);
  while (Avail < Most && b.State[i + Avail] == Good) ++Avail;
  return Avail == 0 ? nullptr : b.Data + static_cast<size_t>(i) * B;
}

bool TScanner::StartsAt(const uint8_t* Bytes) const {
  for (size_t i = 0; i < Formats.Count; ++i) {
    const TCarveFormat* f = Formats.Formats[i];
    if (f != nullptr && f->Header(Bytes, HeaderSize)) return true;
  }
  return false;
}

void TScanner::Accept(uint32_t Cluster, const TCarveFormat& Format, const TCarveMeasure& M, const TClusterRun* Runs,
                      size_t RunCount) {
  TCarvedFile File;
  File.Format = &Format;
  File.Extension = M.Extension.empty() ? std::string(Format.Extension) : M.Extension;
  File.StartCluster = Cluster;
  File.Size = M.Length;
  File.End = M.End;
  File.Complete = M.Complete;
  File.DosDate = M.DosDate;
  File.DosTime = M.DosTime;
  // Only the clusters that hold the file's bytes.
  uint64_t Left = M.Length / B + (M.Length % B != 0);
  for (size_t i = 0; i < RunCount && Left > 0; ++i) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(Runs[i].Count, Left));
    File.Runs.push_back({Runs[i].First, n});
    Left -= n;
  }
  for (size_t i = 1; i < File.Runs.size(); ++i) {
    const TClusterRun& r = File.Runs[i];
    TakenRuns.insert(std::upper_bound(TakenRuns.begin(), TakenRuns.end(), r.First,
                                      [](uint32_t c, const TClusterRun& t) { return c < t.First; }),
                     r);
  }
  Result.Files.push_back(std::move(File));
}

uint32_t TScanner::TryStart(uint32_t Cluster, const uint8_t* Bytes) {
  for (size_t i = 0; i < Formats.Count && !Stopping; ++i) {
    const TCarveFormat* f = Formats.Formats[i];
    if (f == nullptr || !f->Header(Bytes, HeaderSize)) continue;
    // Pass 1: the free clusters from here on, up to the format's cap and the volume's end.
    const uint64_t Cap = std::min<uint64_t>(f->MaxSize / B + (f->MaxSize % B != 0), End - Cluster);
    if (Cap == 0) continue;
    const uint32_t Limit = Cluster + static_cast<uint32_t>(Cap);
    const uint32_t RunEnd = FreeRunEnd(Cluster, Limit);
    if (RunEnd <= Cluster) continue;
    TClusterRun Runs[MaxJoinGaps + 1];
    Runs[0] = {Cluster, RunEnd - Cluster};
    Candidate.Set(Runs, 1, f->MaxSize);
    const TCarveMeasure M = f->Measure(Candidate);
    if (Stopping || !Valid(M)) continue;
    const uint64_t Used = M.Length / B + (M.Length % B != 0);
    if (!M.Complete && f->CheckedJoin && Used == Runs[0].Count && RunEnd < Limit) {
      // Pass 2: the file went on past the clusters now in use; string the free clusters after
      // them, over at most MaxJoinGaps short gaps, and let the format prove the join.
      const uint32_t GapLimit = static_cast<uint32_t>(std::min<uint64_t>(MaxGapClusters, std::max<uint64_t>(1, MaxGapBytes / B)));
      size_t Count = 1;
      uint64_t Clusters = Runs[0].Count;
      uint32_t c = RunEnd;
      while (Count <= MaxJoinGaps && Clusters < Cap && c < End) {
        const uint32_t Free = GapEnd(c, std::min<uint64_t>(End, static_cast<uint64_t>(c) + GapLimit + 1));
        if (Free >= End || Free - c > GapLimit) break;
        const uint32_t Next = FreeRunEnd(Free, static_cast<uint32_t>(std::min<uint64_t>(End, Free + (Cap - Clusters))));
        if (Next <= Free) break;
        Runs[Count++] = {Free, Next - Free};
        Clusters += Next - Free;
        c = Next;
      }
      if (Count > 1) {
        Candidate.Set(Runs, Count, f->MaxSize);
        const TCarveMeasure Joined = f->Measure(Candidate);
        if (!Stopping && Valid(Joined) && Joined.Complete) {
          Accept(Cluster, *f, Joined, Runs, Count);
          return Result.Files.back().Runs[0].Count;
        }
      }
      // A stop asked for while joining keeps the first answer.
    }
    TCarveMeasure Kept = M;
    if (!Kept.Complete && Used > 1) {
      // Nothing proves where a file cut short ends: it takes no cluster that starts another
      // file, which is then found on its own (a file in two pieces with another between them).
      Candidate.Set(Runs, 1, f->MaxSize);
      for (uint64_t k = 1; k < Used && !Stopping; ++k)
        if (Candidate.StartsFile(k * B)) {
          Kept.Length = k * B;
          break;
        }
    }
    Accept(Cluster, *f, Kept, Runs, 1);
    return Result.Files.back().Runs[0].Count;
  }
  return 0;
}

void TScanner::Run() {
  B = Disk.BytesPerCluster();
  First = Disk.FirstCluster();
  End = Disk.EndCluster();
  if (End <= First || B < 512) return;
  Total = End - First;
  HeaderSize = std::min<size_t>(B, HeaderBytes);
  if (!Allocate()) {
    Result.Stopped = true;
    return;
  }
  TUsage Main(Disk, UsageBits.data()), Look(Disk, LookBits.data());
  LookUsage = &Look;
  LastStepAt = At = First;
  if (Result.Files.size() >= Options.MaxFiles) Result.Stopped = Stopping = true;
  uint32_t Pos = First;
  while (Pos < End && !Stopping) {
    At = Pos;
    if (Pos - LastStepAt >= StepClusters) {
      Step(Pos);
      if (Stopping) break;
    }
    // Over the clusters in use, a progress step's worth at a time.
    const uint32_t Near = static_cast<uint32_t>(
        std::min<uint64_t>(End, std::max<uint64_t>(Pos + 1ull, static_cast<uint64_t>(LastStepAt) + StepClusters)));
    Pos = Main.UsedUntil(Pos, Near);
    if (Pos >= Near) continue;
    const uint32_t Taken = NextTaken(Pos);
    if (Taken == Pos) {
      ++Pos;
      continue;
    }
    // The piece: free clusters from Pos on, read at once.
    const uint32_t Limit = static_cast<uint32_t>(
        std::min<uint64_t>(std::min<uint64_t>(End, Taken), static_cast<uint64_t>(Pos) + PieceClusters));
    const uint32_t PieceEnd = Main.FreeUntil(Pos, Limit);
    PieceFirst = Pos;
    PieceCount = 0;  // the cache takes nothing from it while it is read
    ReadPiece(Pos, PieceEnd - Pos, Piece.data(), PieceState.data());
    PieceCount = PieceEnd - Pos;
    uint32_t c = Pos;
    while (c < PieceEnd && !Stopping) {
      At = c;
      if (c - LastStepAt >= StepClusters) {
        Step(c);
        if (Stopping) break;
      }
      const uint32_t p = c - PieceFirst;
      if (PieceState[p] != Good) {  // unreadable: as in use
        ++c;
        continue;
      }
      ++Result.ClustersRead;
      if (Excluded(c)) {
        ++c;
        continue;
      }
      const uint32_t Held = TryStart(c, Piece.data() + static_cast<size_t>(p) * B);
      if (Held == 0) {
        ++c;
        continue;
      }
      // The file's first run is looked at; the scan goes on after it.
      Result.ClustersRead += Held - 1;
      c += Held;
      if (Result.Files.size() >= Options.MaxFiles) Result.Stopped = Stopping = true;
    }
    Pos = std::max(c, std::max(PieceEnd, Pos + 1));
  }
  if (!Stopping) Progress.Step(Total, Total, Result.Files.size());
}

}  // namespace

TCarveResult CarveVolume(TCarveDisk& Disk, const TCarveOptions& Options, TCarveProgress& Progress,
                         const TCarveFormatTable& Formats) {
  TCarveResult Result;
  try {
    TScanner Scanner(Disk, Options, Progress, Formats, Result);
    Scanner.Run();
  } catch (...) {
    // Out of memory for a file's record, or a format that threw: what was found stands.
    Result.Stopped = true;
  }
  return Result;
}

TCarveResult CarveVolume(TCarveDisk& Disk, const TCarveOptions& Options, TCarveProgress& Progress) {
  return CarveVolume(Disk, Options, Progress, CarveFormats());
}

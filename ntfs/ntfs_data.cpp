// Reading an NTFS entry's data cluster by cluster: resident values, plain and sparse run lists,
// and compressed streams decompressed one unit at a time.
#include <algorithm>
#include <cstring>

#include "lznt1.h"
#include "ntfs.h"
#include "ntfs_layout.h"

namespace {

// A compression unit larger than this is not one NTFS writes; it is not allocated.
constexpr uint64_t MaxUnitBytes = 16u << 20;
// A cluster map holds at most this many cells (8 MiB); the clusters of a larger file past them
// show as free.
constexpr uint64_t MaxMapCells = uint64_t{1} << 26;

}  // namespace

void TNTFS::ClearData() {
  DataResident = false;
  DataReady = false;
  CompressionUnit = 0;
  UnitClusters = 0;
  CompressedSize = 0;
  ResidentData = nullptr;
  ResidentLength = 0;
  DataRuns = TRunList();
  UnitBuffer.clear();
  UnitBuffer.shrink_to_fit();
  UnitFirstVcn = 0;
  UnitLastVcn = 0;
  UnitLoaded = false;
}

bool TNTFS::BeginRead(TFileRec& Entry) {
  if (RecordBuffer.size() != BytesPerRecord || BytesPerRecord == 0) return false;
  std::fill(RecordBuffer.begin(), RecordBuffer.end(), 0);
  if (!ReadMftRecord(Entry.Location, RecordBuffer.data())) return false;
  if (!PrepareData(Entry, RecordBuffer.data())) return false;
  // A folder's stream is its index, which the extension records' $DATA does not continue.
  if (!DataResident && !Entry.IsFolder()) AddExtensionRuns(Entry);
  return true;
}

void TNTFS::AddExtensionRuns(const TFileRec& Entry) {
  auto Found = Extensions.find(Entry.Location);
  if (Found == Extensions.end()) return;
  const uint64_t Reference = Entry.Location | (static_cast<uint64_t>(Entry.Sequence) << NtfsReference::SequenceShift);
  std::vector<TRunList> Pieces;
  std::vector<uint8_t> Record(BytesPerRecord, 0);
  // One entry per record of the MFT at most: the scan adds each record once.
  for (uint32_t Index : Found->second) {
    if (!ReadMftRecord(Index, Record.data())) continue;
    uint64_t Base = 0;
    TRunList Runs;
    bool Seen = false;
    const bool Walked = WalkExtension(Record.data(), Base, [&](const TAttribute& a) {
      if (a.Type != NtfsType::Data || a.Named() || !a.NonResident) return true;
      Runs = DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), VolumeClusters, a.StartingVcn);
      Seen = true;
      return false;
    });
    // A record reused by another file names another base or sequence.
    if (Walked && Seen && Base == Reference && !Runs.Runs.empty()) Pieces.push_back(std::move(Runs));
  }
  std::sort(Pieces.begin(), Pieces.end(),
            [](const TRunList& a, const TRunList& b) { return a.Runs.front().Vcn < b.Runs.front().Vcn; });
  for (TRunList& p : Pieces) {
    // Data goes on only where the runs so far end; a gap means a record is gone.
    if (p.Runs.front().Vcn != DataRuns.Clusters()) {
      if (p.Runs.front().Vcn < DataRuns.Clusters()) continue;
      break;
    }
    DataRuns.Runs.insert(DataRuns.Runs.end(), p.Runs.begin(), p.Runs.end());
    DataRuns.OutsideClusters += p.OutsideClusters;
    if (!p.Valid()) break;
  }
}

bool TNTFS::PrepareData(TFileRec& Entry, uint8_t* Record) {
  (void)Entry;
  ClearData();
  bool DataSeen = false, Assigned = false;
  const bool Walked = WalkRecord(Record, [&](const TAttribute& a) {
    if (a.Type == NtfsType::Data && !a.Named() && !DataSeen) {
      DataSeen = true;
      Assigned = true;
      DataResident = !a.NonResident;
      if (a.NonResident) {
        // ntfs-3g gives sparse streams a compression unit too: only the flag makes one compressed.
        const bool Compressed = (a.Flags & NtfsAttribute::FlagCompressed) != 0 && a.CompressionUnit != 0;
        CompressionUnit = Compressed ? a.CompressionUnit : 0;
        if (Compressed) CompressedSize = static_cast<int64_t>(a.CompressedSize);
        DataRuns = DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), VolumeClusters, a.StartingVcn);
      } else {
        ResidentData = a.Value.Bytes();
        ResidentLength = static_cast<uint32_t>(a.Value.Length());
      }
    } else if (a.Type == NtfsType::IndexRoot && !a.NonResident && !DataSeen) {
      const uint32_t First = 0x10 + a.Value.U32(0x10);
      Assigned = true;
      DataResident = true;
      const TByteReader Entries = a.Value.Sub(First, a.Value.Length());
      ResidentData = Entries.Bytes() != nullptr && Entries.Length() != 0 ? Entries.Bytes() : nullptr;
      ResidentLength = static_cast<uint32_t>(Entries.Length());
    } else if (a.Type == NtfsType::IndexAllocation && a.NonResident && !DataSeen) {
      Assigned = true;
      DataResident = false;
      ResidentData = nullptr;
      ResidentLength = 0;
      DataRuns = DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), VolumeClusters, a.StartingVcn);
    }
    return true;
  });
  bool Result = Walked && Assigned;
  if (Result && CompressionUnit > 0) {
    const uint64_t Bytes = (CompressionUnit < 32 ? (uint64_t{1} << CompressionUnit) : ~uint64_t{0}) ;
    if (CompressionUnit >= 32 || Bytes * BytesPerCluster > MaxUnitBytes) {
      Result = false;
    } else {
      UnitClusters = static_cast<int32_t>(Bytes);
      UnitBuffer.assign(static_cast<size_t>(Bytes * BytesPerCluster), 0);
    }
  }
  if (!Result) ClearData();
  DataReady = Result;
  return Result;
}

bool TNTFS::ReadCluster(TFileRec& Entry, uint32_t Index, uint8_t* Buffer) {
  if (!DataReady) return false;
  if (DataResident) {
    const uint64_t Size = std::min<uint64_t>(Entry.Size, ResidentLength);
    const uint64_t From = static_cast<uint64_t>(Index) * BytesPerCluster;
    if (ResidentData != nullptr && From < Size)
      memcpy(Buffer, ResidentData + From, static_cast<size_t>(std::min<uint64_t>(Size, From + BytesPerCluster) - From));
    return true;
  }
  if (CompressionUnit == 0) {
    const TRun* Run = FindRun(DataRuns, Index);
    if (Run == nullptr) {
      // The runs of a whole stream cover its size: one that ends sooner has lost a part (an
      // extension record taken by another file). That part comes back as zeros, and the caller
      // is told it could not be read.
      memset(Buffer, 0, BytesPerCluster);
      return false;
    }
    if (Run->Sparse) {
      memset(Buffer, 0, BytesPerCluster);
      return true;
    }
    const uint64_t Position = Index - Run->Vcn;
    // A cluster beyond the volume's end is not there to read.
    if (Position >= Run->Inside()) return false;
    return ReadSectors((Run->Lcn + Position) * SectorsPerCluster, SectorsPerCluster, Buffer);
  }
  if (!UnitLoaded || Index < UnitFirstVcn || Index > UnitLastVcn) {
    if (!LoadCompressionUnit(Index)) return false;
  }
  memcpy(Buffer, UnitBuffer.data() + (Index - UnitFirstVcn) * BytesPerCluster, BytesPerCluster);
  return true;
}

bool TNTFS::LoadCompressionUnit(uint64_t Vcn) {
  UnitLoaded = false;
  if (UnitClusters <= 0 || UnitBuffer.size() != static_cast<size_t>(UnitClusters) * BytesPerCluster) return false;
  const uint64_t First = Vcn / static_cast<uint64_t>(UnitClusters) * static_cast<uint64_t>(UnitClusters);
  const uint64_t End = First + static_cast<uint64_t>(UnitClusters);
  std::fill(UnitBuffer.begin(), UnitBuffer.end(), 0);
  uint64_t Gathered = 0, Stored = 0;
  bool Reached = false;
  for (const TRun& r : DataRuns.Runs) {
    const uint64_t From = std::max(r.Vcn, First), To = std::min(r.Vcn + r.Length, End);
    if (From >= To) continue;
    Reached = true;
    const uint64_t Take = To - From;
    if (!r.Sparse) {
      const uint64_t Position = From - r.Vcn;
      // Stored clusters of the unit past the volume's end cannot be read.
      if (Position + Take > r.Inside()) return false;
      if (!ReadSectors((r.Lcn + Position) * SectorsPerCluster, static_cast<uint32_t>(Take * SectorsPerCluster),
                       UnitBuffer.data() + Stored * BytesPerCluster))
        return false;
      Stored += Take;
    }
    Gathered += Take;
  }
  if (!Reached) return false;
  if (Gathered == static_cast<uint64_t>(UnitClusters) && Stored > 0 && Stored < Gathered) {
    std::vector<uint8_t> Output(UnitBuffer.size(), 0);
    DecompressUnit(UnitBuffer.data(), static_cast<size_t>(Stored * BytesPerCluster), Output.data(), Output.size());
    UnitBuffer.swap(Output);
  }
  // All stored: plain data as read; none stored: zeros; a unit cut short by the runs' end: as read.
  UnitFirstVcn = First;
  UnitLastVcn = End - 1;
  UnitLoaded = true;
  return true;
}

void TNTFS::EndRead(TFileRec&) { ClearData(); }

uint64_t TNTFS::HoleClusters(const TFileRec&, uint64_t Index) const {
  // Compressed streams are read by units, whose sparse clusters belong to the unit's data.
  if (!DataReady || DataResident || CompressionUnit != 0) return 0;
  const TRun* Run = FindRun(DataRuns, Index);
  return Run != nullptr && Run->Sparse ? Run->Vcn + Run->Length - Index : 0;
}

uint64_t TNTFS::ReadableClusters(const TFileRec&) const {
  if (!DataReady) return 0;
  if (DataResident) return UINT64_MAX;
  const uint64_t Clusters = DataRuns.Clusters();
  // A compressed stream is read by whole units: a unit the runs end inside is read as far as
  // they go.
  if (CompressionUnit != 0 && UnitClusters > 0) {
    const uint64_t Unit = static_cast<uint64_t>(UnitClusters);
    return Clusters / Unit * Unit + (Clusters % Unit != 0 ? Unit : 0);
  }
  return Clusters;
}

std::unique_ptr<TBitsMap> TNTFS::GetClusterMap(const TFileRec& Entry, TMapKind& Kind, uint32_t& Count) {
  Kind = TMapKind::AllFree;
  const uint64_t Bytes = CompressionUnit != 0 ? static_cast<uint64_t>(std::max<int64_t>(CompressedSize, 0)) : Entry.Size;
  // The page counts clusters in 32 bits.
  Count = static_cast<uint32_t>(std::min<uint64_t>(ClustersForSize(Bytes), UINT32_MAX));
  if (Entry.Size == 0 || Count == 0) return nullptr;
  if (Entry.IsFolder()) {
    Kind = Entry.Erased == 0 ? TMapKind::AllUsed : TMapKind::AllFree;
    return nullptr;
  }
  if (DataResident) return nullptr;
  if (Entry.Damage == 0) return nullptr;
  if (Entry.Damage == 100) {
    Kind = TMapKind::AllUsed;
    return nullptr;
  }
  if (!DataReady) return nullptr;
  // One cell per stored cluster (sparse ones are not on the disk), then one for each cluster the
  // runs do not reach, which is in use as far as the file is concerned; never more cells than
  // the count, nor than the runs and that part give, nor than MaxMapCells.
  uint64_t Stored = 0;
  for (const TRun& r : DataRuns.Runs)
    if (!r.Sparse) Stored += r.Length;
  const uint64_t Missing = CompressionUnit != 0 ? 0 : ClustersPastRuns(Entry.Size, DataRuns.Clusters());
  const uint32_t Cells = static_cast<uint32_t>(std::min<uint64_t>({Count, Stored + Missing, MaxMapCells}));
  auto Map = std::make_unique<TBitsMap>(Cells);
  uint64_t j = 0;
  for (const TRun& r : DataRuns.Runs) {
    if (r.Sparse) continue;
    // Clusters past the volume's end are not in the bitmap: they show as free.
    const uint64_t Inside = std::min<uint64_t>(r.Inside(), Cells - j);
    for (uint64_t c = 0; c < Inside; ++c)
      if (VolumeBitmap != nullptr && r.Lcn + c < VolumeBitmap->BitCount &&
          VolumeBitmap->GetBit(static_cast<uint32_t>(r.Lcn + c)))
        Map->SetBit(static_cast<uint32_t>(j + c), true);
    j += std::min<uint64_t>(r.Length, Cells - j);
    if (j >= Cells) break;
  }
  for (; j < Cells; ++j) Map->SetBit(static_cast<uint32_t>(j), true);
  Kind = TMapKind::PerCluster;
  return Map;
}

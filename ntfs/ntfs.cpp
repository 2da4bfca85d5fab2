// The NTFS engine's foundation: the boot sector, the system records and the MFT's layout.
#include "ntfs.h"

#include <algorithm>
#include <cstring>

#include "../engine/byte_reader.h"
#include "../engine/engine_host.h"
#include "../settings/text_ids.h"
#include "fixups.h"
#include "ntfs_layout.h"

namespace {


// At most this many bytes go into one read, whatever the run's length or the sector size.
constexpr uint64_t MaxBytesPerRead = 1u << 20;
// An attribute list longer than this is not one NTFS writes (entries of at least 26 bytes for
// every record of a large MFT would not need it): it is not read.
constexpr uint64_t MaxListBytes = 1u << 20;
// The boot sector is read in one piece of this many bytes where the volume has them.
constexpr size_t MaxBootRead = 4096;

}  // namespace

TNTFS::TNTFS(uint8_t ADriveNumber, std::unique_ptr<TVolume> AVolume, const TEngineContext& Context)
    : TFileSystem(ADriveNumber, std::move(AVolume), Context) {
  FileSystemName = "NTFS";
  Valid = ReadBootSector();
  if (Valid) RecordBuffer.assign(BytesPerRecord, 0);
}

TNTFS::~TNTFS() { ClearData(); }

bool TNTFS::ReadBootSector() {
  if (!OpenVolume()) return false;
  // The boot sector is read as one sector of the largest size, so that the read is whole
  // sectors on a drive of 4096-byte sectors too; a volume smaller than that reads 512 bytes.
  std::vector<uint8_t> Sector(MaxBootRead, 0);
  BytesPerSector = static_cast<int32_t>(MaxBootRead);
  bool Read = ReadSectors(0, 1, Sector.data());
  if (!Read) {
    BytesPerSector = static_cast<int32_t>(NtfsBoot::Size);
    Read = ReadSectors(0, 1, Sector.data());
  }
  bool Result = false;
  if (Read) {
    std::copy_n(Sector.begin(), BootSector.size(), BootSector.begin());
    TNtfsBootSector Boot;
    const bool Accepted = ParseNtfsBootSector(Sector.data(), Sector.size(), Boot);
    if (!Accepted) {
      Host.Message(Host.Text(TXT_WARNING), Host.Text(TXT_NTFS_BOOT));
    } else {
      BytesPerSector = static_cast<int32_t>(Boot.BytesPerSector);
      SectorsPerCluster = Boot.SectorsPerCluster;
      BytesPerCluster = Boot.BytesPerCluster;
      BytesPerRecord = Boot.BytesPerRecord;
      SectorsPerRecord = Boot.SectorsPerRecord;
      BytesPerIndexRecord = Boot.BytesPerIndexRecord;
      MftSector = Boot.MftCluster * SectorsPerCluster;
      // Clusters past the device's end are none of the volume's, whatever the boot sector claims:
      // the bitmap and the run checks take the real size.
      VolumeClusters = std::min<uint64_t>(
          Boot.TotalClusters,
          ReadableSectors(*Volume, Boot.TotalClusters * SectorsPerCluster, Boot.BytesPerSector) / SectorsPerCluster);
      ClusterCount = static_cast<uint32_t>(std::min<uint64_t>(VolumeClusters, UINT32_MAX));
      NtfsVersion = 0;
      // A failed version read leaves the volume readable.
      ReadSystemRecord(3);
      Result = true;
    }
  }
  CloseVolume();
  return Result;
}

bool TNTFS::WalkRecord(uint8_t* Record, const TAttributeHandler& Handler) const {
  if (Record == nullptr || BytesPerRecord == 0) return false;
  TRecordHeader Header;
  if (!ParseRecordHeader(Record, BytesPerRecord, Header) || Header.IsExtension() ||
      Header.FirstAttribute > BytesPerRecord)
    return false;
  if (!ApplyFixups(Record, BytesPerRecord)) return false;
  return WalkAttributes(Record, BytesPerRecord, Handler);
}

bool TNTFS::ReadSystemRecord(uint8_t Index) {
  std::vector<uint8_t> Record(BytesPerRecord, 0);
  // Until record 0 has given the MFT's runs, the records are read from where it starts.
  const bool Read = MftRuns.empty() ? ReadSectors(Index * static_cast<uint64_t>(SectorsPerRecord) + MftSector,
                                                  SectorsPerRecord, Record.data())
                                    : ReadMftRecord(Index, Record.data());
  if (!Read) return false;
  bool DataSeen = false;
  TRecordHeader Header;
  ParseRecordHeader(Record.data(), Record.size(), Header);
  std::vector<uint8_t> List;
  TRunList ListRuns;
  uint64_t ListSize = 0;
  bool ListStored = false;
  uint64_t MftClusters = 0;  // clusters of the MFT's stream that MftRuns covers from VCN 0
  bool MftCut = false;       // MftRuns ends before the runs read so far do
  const bool Walked = WalkRecord(Record.data(), [&](const TAttribute& a) {
    if (a.Type == NtfsType::AttributeList && Index == 0 && List.empty() && !ListStored) {
      if (!a.NonResident) {
        List.assign(a.Value.Bytes(), a.Value.Bytes() + a.Value.Length());
      } else if (a.DataSize <= MaxListBytes) {
        ListRuns = DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), VolumeClusters);
        ListSize = a.DataSize;
        ListStored = true;
      }
      return true;
    }
    if (a.Type == NtfsType::VolumeInformation && Index == 3 && !a.NonResident) {
      const uint32_t Major = a.Value.U8(NtfsVolumeInfo::MajorVersion), Minor = a.Value.U8(NtfsVolumeInfo::MinorVersion);
      NtfsVersion = Major + 256 * Minor;
    } else if (a.Type == NtfsType::Data && a.NonResident && !a.Named() && !DataSeen && (Index == 0 || Index == 6)) {
      DataSeen = true;
      const TRunList Runs = DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), VolumeClusters);
      if (Index == 0) {
        MftRecordCount = static_cast<uint32_t>(std::min<uint64_t>(a.DataSize / BytesPerRecord, UINT32_MAX));
        MftRuns.clear();
        MftCut = !AddMftRuns(Runs, MftClusters);
      } else {
        // One bit per cluster of the volume, whatever size the stale or damaged record claims.
        const uint64_t Bits = std::min<uint64_t>(a.DataSize * 8, std::min<uint64_t>(VolumeClusters, UINT32_MAX));
        std::vector<uint8_t> Buffer;
        if (ReadWholeStream(Runs, Buffer, (Bits + 7) / 8)) {
          auto Map = std::make_unique<TBitsMap>(static_cast<uint32_t>(Bits));
          Map->Assign(Buffer.data());
          VolumeBitmap = std::move(Map);
        }
      }
    }
    return true;
  });
  if (!Walked || Index != 0 || MftCut || (List.empty() && !ListStored)) return Walked;
  if (ListStored && !ReadWholeStream(ListRuns, List, ListSize)) return Walked;
  FollowMftList(List, Header.SequenceNumber, MftClusters);
  return Walked;
}

bool TNTFS::AddMftRuns(const TRunList& Runs, uint64_t& Clusters) {
  if (MftRuns.empty()) MftSpans.clear();
  for (const TRun& r : Runs.Runs) {
    // Clusters outside the volume cannot be read: the MFT ends for the scan where they begin.
    if (r.Sparse || r.Inside() == 0) return false;
    // Nor can the MFT hold a cluster twice: a damaged list that names its clusters again would
    // list their records again, as often as it likes, however small the volume.
    const uint64_t End = r.Lcn + r.Inside();
    const auto After = MftSpans.lower_bound(r.Lcn);
    if ((After != MftSpans.end() && After->first < End) || (After != MftSpans.begin() && std::prev(After)->second > r.Lcn))
      return false;
    MftSpans.emplace(r.Lcn, End);
    MftRuns.push_back({MftSectors(), r.Inside() * SectorsPerCluster, r.Lcn * SectorsPerCluster});
    Clusters += r.Inside();
    if (r.Outside != 0) return false;
  }
  return Runs.Valid();
}

void TNTFS::FollowMftList(const std::vector<uint8_t>& List, uint16_t Sequence, uint64_t Clusters) {
  std::vector<TAttributeListEntry> Entries;
  // No more entries than the MFT has records; a damaged tail leaves the entries before it.
  ParseAttributeList(TByteReader(List.data(), List.size()), Entries, std::max<uint32_t>(MftRecordCount, 1));
  std::vector<TAttributeListEntry> Data;
  for (const TAttributeListEntry& e : Entries)
    if (e.Type == NtfsType::Data && e.Name.empty() && e.StartingVcn != 0 && (e.RecordReference & NtfsReference::RecordMask) != 0)
      Data.push_back(e);
  std::sort(Data.begin(), Data.end(),
            [](const TAttributeListEntry& a, const TAttributeListEntry& b) { return a.StartingVcn < b.StartingVcn; });
  const uint64_t Base = static_cast<uint64_t>(Sequence) << NtfsReference::SequenceShift;
  std::vector<uint8_t> Record(BytesPerRecord, 0);
  for (const TAttributeListEntry& e : Data) {
    // The MFT goes on only where it ends so far, from a record it already covers.
    if (e.StartingVcn != Clusters) break;
    const uint64_t Number = e.RecordReference & NtfsReference::RecordMask;
    if (Number >= MftRecordsCovered() || Number >= MftRecordCount) break;
    if (!ReadMftRecord(Number, Record.data())) break;
    uint64_t Owner = 0;
    TRunList Runs;
    bool Seen = false;
    const bool Walked = WalkExtension(Record.data(), Owner, [&](const TAttribute& a) {
      if (a.Type != NtfsType::Data || a.Named() || !a.NonResident || a.StartingVcn != Clusters) return true;
      Runs = DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), VolumeClusters, a.StartingVcn);
      Seen = true;
      return false;
    });
    // A record that is no longer the MFT's own ends it there.
    if (!Walked || !Seen || Owner != Base || Runs.Runs.empty()) break;
    if (!AddMftRuns(Runs, Clusters)) break;
  }
}

bool TNTFS::ReadWholeStream(const TRunList& Runs, std::vector<uint8_t>& Buffer, uint64_t Size) {
  Buffer.assign(static_cast<size_t>(Size), 0);
  std::vector<uint8_t> Piece;
  uint64_t At = 0;
  for (const TRun& r : Runs.Runs) {
    if (At >= Size) break;
    const uint64_t RunBytes = r.Length * BytesPerCluster;
    if (r.Sparse) {
      At += RunBytes;
      continue;
    }
    // Data past the volume's end is not there to read.
    if (r.Outside != 0 && At + r.Inside() * BytesPerCluster < Size) {
      Buffer.clear();
      return false;
    }
    const uint64_t RunStart = At;
    uint64_t Sector = r.Lcn * SectorsPerCluster;
    uint64_t Left = std::min<uint64_t>(r.Inside() * SectorsPerCluster,
                                       (Size - At + BytesPerSector - 1) / static_cast<uint64_t>(BytesPerSector));
    const uint64_t SectorsPerRead = std::max<uint64_t>(1, MaxBytesPerRead / static_cast<uint64_t>(BytesPerSector));
    while (Left > 0) {
      const uint64_t Count = std::min(Left, SectorsPerRead);
      Piece.assign(static_cast<size_t>(Count * BytesPerSector), 0);
      if (!ReadSectors(Sector, static_cast<uint32_t>(Count), Piece.data())) {
        Buffer.clear();
        return false;
      }
      const uint64_t Take = std::min<uint64_t>(Piece.size(), Size - At);
      memcpy(Buffer.data() + At, Piece.data(), static_cast<size_t>(Take));
      At += Take;
      Sector += Count;
      Left -= Count;
    }
    At = RunStart + RunBytes;
  }
  return true;
}

bool TNTFS::ReadMftSectors(uint64_t First, uint64_t Count, uint8_t* Buffer) {
  if (Count > MftSectors() || First > MftSectors() - Count) return false;
  // The run that holds sector First: the last that starts at or before it.
  auto Run = std::upper_bound(MftRuns.begin(), MftRuns.end(), First,
                              [](uint64_t s, const TMftRun& r) { return s < r.First; });
  if (Run == MftRuns.begin()) return false;
  --Run;
  while (Count > 0) {
    if (Run == MftRuns.end()) return false;
    const uint64_t Offset = First - Run->First;
    const uint64_t Take = std::min(Count, Run->Sectors - Offset);
    if (Take == 0 || !ReadSectors(Run->Sector + Offset, static_cast<uint32_t>(Take), Buffer)) return false;
    Buffer += Take * static_cast<uint64_t>(BytesPerSector);
    First += Take;
    Count -= Take;
    ++Run;
  }
  return true;
}

bool TNTFS::ReadMftRecord(uint64_t Index, uint8_t* Buffer) {
  if (SectorsPerRecord == 0 || Index >= MftRecordsCovered()) return false;
  return ReadMftSectors(Index * SectorsPerRecord, SectorsPerRecord, Buffer);
}

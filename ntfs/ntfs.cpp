// The NTFS engine's foundation: the boot sector, the system records and the MFT's layout.
#include "ntfs.h"

#include <algorithm>
#include <cstring>

#include "../engine/byte_reader.h"
#include "../engine/engine_host.h"
#include "fixups.h"
#include "ntfs_layout.h"

namespace {

constexpr int TextWarning = 401;
constexpr int TextBootRecord = 502;

// At most this many sectors go into one read, whatever the run's length.
constexpr uint64_t MaxSectorsPerRead = 2048;

}  // namespace

TNTFS::TNTFS(uint8_t ADriveNumber) : TFileSystem(ADriveNumber) {
  FileSystemName = "NTFS";
  Scanned = false;
  VolumeBitmap.reset();
  Valid = ReadBootSector();
  if (Valid) RecordBuffer.assign(BytesPerRecord, 0);
}

TNTFS::~TNTFS() { ClearData(); }

bool TNTFS::ReadBootSector() {
  BytesPerSector = 512;
  if (!OpenVolume()) return false;
  std::vector<uint8_t> Sector(NtfsBoot::Size, 0);
  bool Result = false;
  if (ReadSectors(0, 1, Sector.data())) {
    std::copy_n(Sector.begin(), BootSector.size(), BootSector.begin());
    TNtfsBootSector Boot;
    const bool Accepted = ParseNtfsBootSector(Sector.data(), Sector.size(), Boot);
    if (!Accepted) {
      EngineHost().Message(EngineHost().Text(TextWarning), EngineHost().Text(TextBootRecord));
    } else {
      BytesPerSector = static_cast<int32_t>(Boot.BytesPerSector);
      SectorsPerCluster = static_cast<uint8_t>(Boot.SectorsPerCluster);
      BytesPerCluster = Boot.BytesPerCluster;
      BytesPerRecord = Boot.BytesPerRecord;
      SectorsPerRecord = Boot.SectorsPerRecord;
      BytesPerIndexRecord = Boot.BytesPerIndexRecord;
      MftCluster = Boot.MftCluster;
      MftSector = MftCluster * SectorsPerCluster;
      VolumeClusters = Boot.TotalClusters;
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
  if (!ApplyFixups(Record, BytesPerRecord, static_cast<uint32_t>(BytesPerSector))) return false;
  return WalkAttributes(Record, BytesPerRecord, Handler);
}

bool TNTFS::ReadSystemRecord(uint8_t Index) {
  std::vector<uint8_t> Record(BytesPerRecord, 0);
  if (!ReadSectors(Index * static_cast<uint64_t>(SectorsPerRecord) + MftSector, SectorsPerRecord, Record.data()))
    return false;
  bool DataSeen = false;
  return WalkRecord(Record.data(), [&](const TAttribute& a) {
    if (a.Type == NtfsType::VolumeInformation && Index == 3 && !a.NonResident) {
      const uint32_t Major = a.Value.U8(NtfsVolumeInfo::MajorVersion), Minor = a.Value.U8(NtfsVolumeInfo::MinorVersion);
      NtfsVersion = Major + 256 * Minor;
    } else if (a.Type == NtfsType::Data && a.NonResident && !a.Named() && !DataSeen && (Index == 0 || Index == 6)) {
      DataSeen = true;
      const TRunList Runs = DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), VolumeClusters);
      if (Index == 0) {
        MftRecordCount = static_cast<uint32_t>(std::min<uint64_t>(a.DataSize / BytesPerRecord, UINT32_MAX));
        MftRuns.clear();
        for (const TRun& r : Runs.Runs) {
          // Clusters outside the volume cannot be read: the MFT ends for the scan where they begin.
          if (r.Sparse || r.Inside() == 0) break;
          MftRuns.push_back({r.Inside() * SectorsPerCluster / SectorsPerRecord, r.Lcn * SectorsPerCluster});
          if (r.Outside != 0) break;
        }
      } else {
        // One bit per cluster of the volume, whatever size the stale or damaged record claims.
        const uint64_t Bits = std::min<uint64_t>(a.DataSize * 8, std::min<uint64_t>(VolumeClusters, UINT32_MAX));
        std::vector<uint8_t> Buffer;
        if (ReadWholeStream(Runs, Buffer, (Bits + 7) / 8)) {
          auto Map = std::make_unique<TBitsMap>(static_cast<uint32_t>(Bits));
          for (uint64_t k = 0; k < Bits; ++k)
            if ((Buffer[k / 8] >> (k % 8)) & 1) Map->SetBit(static_cast<uint32_t>(k), true);
          VolumeBitmap = std::move(Map);
        }
      }
    }
    return true;
  });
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
    while (Left > 0) {
      const uint64_t Count = std::min(Left, MaxSectorsPerRead);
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

uint64_t TNTFS::RecordSector(uint32_t Index) const {
  uint64_t Before = 0;
  for (size_t i = 0; i < MftRuns.size(); ++i) {
    const TMftRun& r = MftRuns[i];
    if (Before + r.Records > Index || i + 1 == MftRuns.size())
      return r.Sector + (Index - Before) * static_cast<uint64_t>(SectorsPerRecord);
    Before += r.Records;
  }
  return MftSector + static_cast<uint64_t>(Index) * SectorsPerRecord;
}

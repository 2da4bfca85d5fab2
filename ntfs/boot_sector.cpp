#include "boot_sector.h"

#include "../engine/boot_geometry.h"
#include "../engine/byte_reader.h"
#include "ntfs_layout.h"

namespace {

constexpr uint32_t MaxRecordSize = 65536;

}  // namespace

uint32_t NtfsRecordSize(int8_t Field, uint32_t BytesPerCluster) {
  if (Field > 0) {
    const uint64_t Bytes = static_cast<uint64_t>(BytesPerCluster) * static_cast<uint64_t>(Field);
    return Bytes <= MaxRecordSize ? static_cast<uint32_t>(Bytes) : 0;
  }
  const int Shift = -static_cast<int>(Field);
  return Shift <= 16 ? (1u << Shift) : 0;
}

bool ParseNtfsBootSector(const uint8_t* Bytes, size_t Size, TNtfsBootSector& Boot) {
  Boot = TNtfsBootSector();
  const TByteReader b(Bytes, Size);
  if (!b.Has(0, NtfsBoot::Size)) return false;
  Boot.BytesPerSector = b.U16(NtfsBoot::BytesPerSector);
  Boot.SectorsPerCluster = b.U8(NtfsBoot::SectorsPerCluster);
  Boot.BytesPerCluster = Boot.BytesPerSector * Boot.SectorsPerCluster;
  Boot.SectorsPerTrack = b.U16(NtfsBoot::SectorsPerTrack);
  Boot.NumberOfHeads = b.U16(NtfsBoot::NumberOfHeads);
  Boot.TotalSectors = b.U64(NtfsBoot::TotalSectors);
  Boot.MftCluster = b.U64(NtfsBoot::MftCluster);
  Boot.MftMirrorCluster = b.U64(NtfsBoot::MftMirrorCluster);
  // Only the low byte of these 32-bit fields is defined; the rest is padding.
  Boot.ClustersPerRecord = static_cast<int8_t>(b.U8(NtfsBoot::ClustersPerRecord));
  Boot.ClustersPerIndex = static_cast<int8_t>(b.U8(NtfsBoot::ClustersPerIndex));
  Boot.BytesPerRecord = NtfsRecordSize(Boot.ClustersPerRecord, Boot.BytesPerCluster);
  Boot.BytesPerIndexRecord = NtfsRecordSize(Boot.ClustersPerIndex, Boot.BytesPerCluster);
  Boot.SerialNumber = b.U64(NtfsBoot::SerialNumber);
  if (Boot.BytesPerSector == 0 || Boot.SectorsPerCluster == 0) return false;
  Boot.TotalClusters = Boot.TotalSectors / Boot.SectorsPerCluster;
  Boot.SectorsPerRecord = Boot.BytesPerRecord / Boot.BytesPerSector;
  if (!EitherGeometryFieldLegal(Boot.BytesPerSector, Boot.SectorsPerCluster)) return false;
  // A record smaller than a sector cannot be read or protected by the update sequence.
  return Boot.SectorsPerRecord != 0;
}

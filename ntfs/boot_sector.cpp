#include "boot_sector.h"

#include "../engine/boot_geometry.h"
#include "../engine/byte_reader.h"
#include "ntfs_layout.h"

namespace {

constexpr uint32_t MaxRecordSize = 65536;
// The largest count the raw byte holds as it is; above it the byte is a negative shift.
constexpr uint8_t LargestPlainCount = 0x80;

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

uint32_t NtfsSectorsPerCluster(uint8_t Field, uint32_t BytesPerSector) {
  uint32_t Count = Field;
  if (Field > LargestPlainCount) {
    const uint32_t Shift = 256u - Field;
    if (Shift >= 32) return 0;
    Count = 1u << Shift;
  }
  if (static_cast<uint64_t>(Count) * BytesPerSector > MaxNtfsClusterBytes) return 0;
  return Count;
}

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
  Boot.SectorsPerClusterField = b.U8(NtfsBoot::SectorsPerCluster);
  Boot.SectorsPerCluster = NtfsSectorsPerCluster(Boot.SectorsPerClusterField, Boot.BytesPerSector);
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
  // Either field may be odd, not both; a count the byte encodes as a shift is a power of two.
  if (!LegalBytesPerSector(Boot.BytesPerSector) && !PowerOfTwo(Boot.SectorsPerCluster)) return false;
  // A record smaller than a sector cannot be read or protected by the update sequence.
  return Boot.SectorsPerRecord != 0;
}

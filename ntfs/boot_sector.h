// The NTFS boot sector parsed into values, with the derived geometry.
#pragma once

#include <cstddef>
#include <cstdint>

struct TNtfsBootSector {
  uint32_t BytesPerSector = 0;
  uint8_t SectorsPerClusterField = 0;  // raw byte: <= 0x80 sectors, above 2^(256 - v) sectors
  uint32_t SectorsPerCluster = 0;      // decoded; 0 when the field gives no usable count
  uint32_t BytesPerCluster = 0;
  uint16_t SectorsPerTrack = 0;
  uint16_t NumberOfHeads = 0;
  uint64_t TotalSectors = 0;
  uint64_t TotalClusters = 0;  // TotalSectors div SectorsPerCluster
  uint64_t MftCluster = 0;
  uint64_t MftMirrorCluster = 0;
  int8_t ClustersPerRecord = 0;  // raw field: > 0 clusters, <= 0 n gives 2^-n bytes
  int8_t ClustersPerIndex = 0;
  uint32_t BytesPerRecord = 0;       // 0 when the field gives no usable size
  uint32_t BytesPerIndexRecord = 0;  // likewise
  uint32_t SectorsPerRecord = 0;
  uint64_t SerialNumber = 0;
};

// The largest cluster the engine reads: 2 MiB, the largest Windows formats. Every buffer of
// one cluster is bounded by it.
constexpr uint32_t MaxNtfsClusterBytes = 2u << 20;

// Sectors per cluster that the boot sector's byte gives: up to 0x80 the count itself; above,
// Windows stores clusters of 128 KiB and more as 2^(256 - v) sectors (0xF4: 4096 sectors).
// 0 when the count would not fit 32 bits or the cluster of BytesPerSector-byte sectors would
// exceed MaxNtfsClusterBytes.
uint32_t NtfsSectorsPerCluster(uint8_t Field, uint32_t BytesPerSector);

// Size in bytes that a clusters-per-record field gives, or 0 when it is outside what a volume
// can hold (records and index blocks are at most 64 KiB).
uint32_t NtfsRecordSize(int8_t Field, uint32_t BytesPerCluster);

// Fills Boot from Size bytes of sector 0 and tells whether the volume can be read as NTFS:
// bytes per sector one of 512 to 4096 or sectors per cluster a power of two (either suffices),
// neither of them 0, a cluster of at most MaxNtfsClusterBytes, and an MFT record size of at
// least one sector.
bool ParseNtfsBootSector(const uint8_t* Bytes, size_t Size, TNtfsBootSector& Boot);

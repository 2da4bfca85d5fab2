// On-disk layout of FAT volumes: the boot sector's BIOS parameter block and the 32-byte
// directory entries (short and long-name forms). Offsets as the FAT standard gives them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace FatBoot {
constexpr size_t Size = 512;
constexpr size_t MaxSectorBytes = 4096;    // the largest sector a boot sector may give
constexpr size_t BytesPerSector = 11;     // 16-bit
constexpr size_t SectorsPerCluster = 13;  // 8-bit
constexpr size_t ReservedSectors = 14;    // 16-bit
constexpr size_t NumberOfFats = 16;       // 8-bit
constexpr size_t RootEntries = 17;        // 16-bit
constexpr size_t TotalSectors16 = 19;     // 16-bit
constexpr size_t FatSize16 = 22;          // 16-bit
constexpr size_t SectorsPerTrack = 24;    // 16-bit
constexpr size_t NumberOfHeads = 26;      // 16-bit
constexpr size_t TotalSectors32 = 32;     // 32-bit
constexpr size_t FatSize32 = 36;          // 32-bit
constexpr size_t RootCluster = 44;        // 32-bit
}  // namespace FatBoot

namespace FatDirEntry {
constexpr size_t Size = 32;
constexpr size_t Name = 0;              // 8 bytes, OEM, space-padded
constexpr size_t Extension = 8;         // 3 bytes
constexpr size_t Attributes = 11;       // 8-bit
constexpr size_t CreateTimeFine = 13;   // 8-bit, 10-ms units
constexpr size_t CreateTime = 14;       // 16-bit
constexpr size_t CreateDate = 16;       // 16-bit
constexpr size_t AccessDate = 18;       // 16-bit
constexpr size_t FirstClusterHigh = 20; // 16-bit, FAT32 only
constexpr size_t WriteTime = 22;        // 16-bit
constexpr size_t WriteDate = 24;        // 16-bit
constexpr size_t FirstClusterLow = 26;  // 16-bit
constexpr size_t FileSize = 28;         // 32-bit

constexpr uint8_t ErasedMark = 0xE5;
constexpr uint8_t EndMark = 0x00;
constexpr uint8_t LongNameAttributes = 0x0F;
}  // namespace FatDirEntry

// A long-name entry: 13 UTF-16 characters in three runs.
namespace FatLongName {
constexpr size_t Sequence = 0;
constexpr size_t Chars1 = 1;   // 5 characters
constexpr size_t Checksum = 13;
constexpr size_t Chars2 = 14;  // 6 characters
constexpr size_t Chars3 = 28;  // 2 characters
}  // namespace FatLongName

enum TFatType : uint8_t { Fat12 = 0, Fat16 = 1, Fat32 = 2 };

// On-disk layout of exFAT volumes: the boot region, the FAT's special values and the 32-byte
// directory entries of an entry set. Offsets as the exFAT volume format gives them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ExFatBoot {
constexpr size_t RegionSectors = 12;       // boot sector, 8 extended, OEM, reserved, checksum
constexpr size_t ChecksumSector = 11;
constexpr size_t BackupRegion = 12;        // the backup region starts at this sector
constexpr size_t JumpBoot = 0;             // 3 bytes: EB 76 90
constexpr size_t FileSystemName = 3;       // 8 bytes: "EXFAT   "
constexpr size_t MustBeZero = 11;          // 53 bytes
constexpr size_t MustBeZeroLength = 53;
constexpr size_t VolumeLength = 72;        // 64-bit, sectors
constexpr size_t FatOffset = 80;           // 32-bit, sectors
constexpr size_t FatLength = 84;           // 32-bit, sectors
constexpr size_t ClusterHeapOffset = 88;   // 32-bit, sectors
constexpr size_t ClusterCount = 92;        // 32-bit
constexpr size_t RootCluster = 96;         // 32-bit
constexpr size_t SerialNumber = 100;       // 32-bit
constexpr size_t RevisionMinor = 104;      // 8-bit
constexpr size_t RevisionMajor = 105;      // 8-bit
constexpr size_t VolumeFlags = 106;        // 16-bit, outside the checksum
constexpr size_t BytesPerSectorShift = 108;
constexpr size_t SectorsPerClusterShift = 109;
constexpr size_t NumberOfFats = 110;
constexpr size_t PercentInUse = 112;       // outside the checksum
constexpr size_t Signature = 510;          // 16-bit: AA55h
constexpr uint16_t SignatureValue = 0xAA55;
constexpr uint8_t MinSectorShift = 9, MaxSectorShift = 12;
constexpr uint8_t MaxClusterShift = 25;    // sector and cluster shift together: clusters of 32 MiB at most
constexpr uint32_t MaxClusterCount = 0xFFFFFFF5u;
}  // namespace ExFatBoot

namespace ExFatTable {
constexpr uint32_t BadCluster = 0xFFFFFFF7u;
constexpr uint32_t EndOfChain = 0xFFFFFFFFu;
}  // namespace ExFatTable

namespace ExFatEntry {
constexpr size_t Size = 32;
constexpr size_t Type = 0;
constexpr uint8_t InUse = 0x80;
constexpr uint8_t Secondary = 0x40;    // TypeCategory
constexpr uint8_t EndMark = 0x00;
constexpr uint8_t Bitmap = 0x81;
constexpr uint8_t UpCase = 0x82;
constexpr uint8_t Label = 0x83;
constexpr uint8_t File = 0x85;
constexpr uint8_t Stream = 0xC0;
constexpr uint8_t Name = 0xC1;
constexpr size_t FirstCluster = 20;    // 32-bit, in the entries that own clusters
constexpr size_t DataLength = 24;      // 64-bit
constexpr size_t BitmapFlags = 1;
constexpr size_t UpCaseChecksum = 4;   // 32-bit
constexpr size_t LabelLength = 1;      // 8-bit: UTF-16 units of the volume label
constexpr size_t LabelText = 2;        // up to 11 UTF-16 units
constexpr size_t MaxLabelUnits = 11;
}  // namespace ExFatEntry

// The File entry, primary of a file's or folder's set.
namespace ExFatFile {
constexpr size_t SecondaryCount = 1;
constexpr size_t SetChecksum = 2;        // 16-bit
constexpr size_t Attributes = 4;         // 16-bit
constexpr size_t CreateStamp = 8;        // 32-bit: time in the low half, date in the high half
constexpr size_t ModifyStamp = 12;
constexpr size_t AccessStamp = 16;
constexpr size_t Create10ms = 20;
constexpr size_t Modify10ms = 21;
constexpr size_t CreateOffset = 22;
constexpr size_t ModifyOffset = 23;
constexpr size_t AccessOffset = 24;
constexpr uint8_t OffsetValid = 0x80;
constexpr uint8_t MaxSecondaries = 255;
}  // namespace ExFatFile

// The Stream Extension entry, first secondary of a file's set.
namespace ExFatStream {
constexpr size_t Flags = 1;
constexpr size_t NameLength = 3;
constexpr size_t NameHash = 4;           // 16-bit
constexpr size_t ValidDataLength = 8;    // 64-bit
constexpr size_t FirstCluster = 20;      // 32-bit
constexpr size_t DataLength = 24;        // 64-bit
constexpr uint8_t AllocationPossible = 0x01;
constexpr uint8_t NoFatChain = 0x02;
}  // namespace ExFatStream

// A File Name entry: 15 UTF-16 units of the name.
namespace ExFatName {
constexpr size_t Units = 2;
constexpr size_t UnitsPerEntry = 15;
constexpr size_t MaxUnits = 255;
}  // namespace ExFatName

// A folder holds at most 256 MiB of entries.
constexpr uint64_t ExFatMaxFolderBytes = uint64_t{256} << 20;

// On-disk layout of NTFS volumes: the boot sector, the MFT record (FILE) header, the attribute
// header in its resident and non-resident forms, and the attribute values the engine reads.
// All integers are little-endian; offsets are from the start of the structure named.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NtfsBoot {
constexpr size_t Size = 512;
constexpr size_t OemId = 0x03;              // 8 bytes, "NTFS    "
constexpr size_t BytesPerSector = 0x0B;     // 16-bit
constexpr size_t SectorsPerCluster = 0x0D;  // 8-bit
constexpr size_t MediaDescriptor = 0x15;    // 8-bit
constexpr size_t SectorsPerTrack = 0x18;    // 16-bit
constexpr size_t NumberOfHeads = 0x1A;      // 16-bit
constexpr size_t HiddenSectors = 0x1C;      // 32-bit
constexpr size_t TotalSectors = 0x28;       // 64-bit
constexpr size_t MftCluster = 0x30;         // 64-bit
constexpr size_t MftMirrorCluster = 0x38;   // 64-bit
constexpr size_t ClustersPerRecord = 0x40;  // signed 8-bit: > 0 clusters, <= 0 n gives 2^-n bytes
constexpr size_t ClustersPerIndex = 0x44;   // signed 8-bit, same encoding
constexpr size_t SerialNumber = 0x48;       // 64-bit
constexpr size_t Checksum = 0x50;           // 32-bit
constexpr size_t EndMarker = 0x1FE;         // 16-bit, 0xAA55
}  // namespace NtfsBoot

// The header shared by FILE and INDX records, protected by the update sequence.
namespace NtfsRecord {
constexpr size_t Signature = 0x00;       // 4 bytes
constexpr size_t UsaOffset = 0x04;       // 16-bit: offset of the update-sequence array
constexpr size_t UsaCount = 0x06;        // 16-bit: words in the array, the sequence value included
constexpr size_t LogSequence = 0x08;     // 64-bit
constexpr size_t SequenceNumber = 0x10;  // 16-bit
constexpr size_t LinkCount = 0x12;       // 16-bit
constexpr size_t FirstAttribute = 0x14;  // 16-bit
constexpr size_t Flags = 0x16;           // 16-bit
constexpr size_t BytesInUse = 0x18;      // 32-bit
constexpr size_t BytesAllocated = 0x1C;  // 32-bit
constexpr size_t BaseRecord = 0x20;      // 64-bit file reference; 0 in a base record
constexpr size_t NextAttributeId = 0x28; // 16-bit
constexpr size_t RecordNumber = 0x2C;    // 32-bit, NTFS 3.1 only
constexpr size_t HeaderSize = 0x30;

constexpr uint32_t FileMagic = 0x454C4946;  // "FILE"
constexpr uint32_t IndexMagic = 0x58444E49; // "INDX"
constexpr uint16_t InUse = 0x0001;
constexpr uint16_t IsDirectory = 0x0002;
}  // namespace NtfsRecord

// A file reference: record number in the low 48 bits, the record's sequence number above.
namespace NtfsReference {
constexpr uint64_t RecordMask = 0x0000FFFFFFFFFFFFull;
constexpr unsigned SequenceShift = 48;
}  // namespace NtfsReference

namespace NtfsAttribute {
// Common part.
constexpr size_t Type = 0x00;         // 32-bit
constexpr size_t Length = 0x04;       // 32-bit, whole attribute, a multiple of 8
constexpr size_t NonResident = 0x08;  // 8-bit
constexpr size_t NameLength = 0x09;   // 8-bit, UTF-16 characters
constexpr size_t NameOffset = 0x0A;   // 16-bit
constexpr size_t Flags = 0x0C;        // 16-bit
constexpr size_t Id = 0x0E;           // 16-bit
// Resident form.
constexpr size_t ValueLength = 0x10;  // 32-bit
constexpr size_t ValueOffset = 0x14;  // 16-bit
constexpr size_t IndexedFlag = 0x16;  // 8-bit
constexpr size_t ResidentHeaderSize = 0x18;
// Non-resident form.
constexpr size_t StartingVcn = 0x10;      // 64-bit
constexpr size_t LastVcn = 0x18;          // 64-bit
constexpr size_t RunListOffset = 0x20;    // 16-bit
constexpr size_t CompressionUnit = 0x22;  // 16-bit, log2 of clusters; 0 = not compressed
constexpr size_t AllocatedSize = 0x28;    // 64-bit
constexpr size_t DataSize = 0x30;         // 64-bit, the real size
constexpr size_t InitializedSize = 0x38;  // 64-bit
constexpr size_t CompressedSize = 0x40;   // 64-bit, only when the compression unit is not 0
constexpr size_t NonResidentHeaderSize = 0x40;
constexpr size_t CompressedHeaderSize = 0x48;

constexpr uint16_t FlagCompressed = 0x0001;
constexpr uint16_t FlagEncrypted = 0x4000;
constexpr uint16_t FlagSparse = 0x8000;
}  // namespace NtfsAttribute

namespace NtfsType {
constexpr uint32_t StandardInformation = 0x10;
constexpr uint32_t AttributeList = 0x20;
constexpr uint32_t FileName = 0x30;
constexpr uint32_t VolumeInformation = 0x70;
constexpr uint32_t Data = 0x80;
constexpr uint32_t IndexRoot = 0x90;
constexpr uint32_t IndexAllocation = 0xA0;
constexpr uint32_t Bitmap = 0xB0;
constexpr uint32_t End = 0xFFFFFFFF;
}  // namespace NtfsType

// $STANDARD_INFORMATION value. Times are 64-bit counts of 100 ns since 1601-01-01 UTC.
namespace NtfsStandardInfo {
constexpr size_t CreationTime = 0x00;
constexpr size_t ModificationTime = 0x08;
constexpr size_t MftChangeTime = 0x10;
constexpr size_t AccessTime = 0x18;
constexpr size_t FileAttributes = 0x20;  // 32-bit, the DOS attribute bits and more
constexpr size_t MaxVersions = 0x24;
constexpr size_t VersionNumber = 0x28;
constexpr size_t ClassId = 0x2C;
constexpr size_t OwnerId = 0x30;         // NTFS 3.x from here on
constexpr size_t SecurityId = 0x34;
constexpr size_t QuotaCharged = 0x38;
constexpr size_t Usn = 0x40;
constexpr size_t SizeV1 = 0x30;
constexpr size_t SizeV3 = 0x48;
}  // namespace NtfsStandardInfo

// $FILE_NAME value.
namespace NtfsFileName {
constexpr size_t ParentReference = 0x00;  // 64-bit file reference
constexpr size_t CreationTime = 0x08;
constexpr size_t ModificationTime = 0x10;
constexpr size_t MftChangeTime = 0x18;
constexpr size_t AccessTime = 0x20;
constexpr size_t AllocatedSize = 0x28;    // 64-bit
constexpr size_t DataSize = 0x30;         // 64-bit
constexpr size_t FileAttributes = 0x38;   // 32-bit
constexpr size_t ReparseTag = 0x3C;       // 32-bit
constexpr size_t NameLength = 0x40;       // 8-bit, UTF-16 characters
constexpr size_t Namespace = 0x41;        // 8-bit
constexpr size_t Name = 0x42;             // UTF-16LE

constexpr uint8_t NamespacePosix = 0;
constexpr uint8_t NamespaceWin32 = 1;
constexpr uint8_t NamespaceDos = 2;
constexpr uint8_t NamespaceWin32AndDos = 3;
}  // namespace NtfsFileName

// One entry of an $ATTRIBUTE_LIST value.
namespace NtfsListEntry {
constexpr size_t Type = 0x00;            // 32-bit
constexpr size_t Length = 0x04;          // 16-bit, whole entry
constexpr size_t NameLength = 0x06;      // 8-bit, UTF-16 characters
constexpr size_t NameOffset = 0x07;      // 8-bit
constexpr size_t StartingVcn = 0x08;     // 64-bit
constexpr size_t RecordReference = 0x10; // 64-bit file reference of the record holding it
constexpr size_t AttributeId = 0x18;     // 16-bit
constexpr size_t MinimumSize = 0x1A;
}  // namespace NtfsListEntry

// $VOLUME_INFORMATION value.
namespace NtfsVolumeInfo {
constexpr size_t MajorVersion = 0x08;  // 8-bit
constexpr size_t MinorVersion = 0x09;  // 8-bit
constexpr size_t Flags = 0x0A;         // 16-bit
}  // namespace NtfsVolumeInfo

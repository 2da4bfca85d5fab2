// The partition table of a whole-disk image: an MBR with its primary entries and the logical
// partitions of an extended one (the chain of extended boot records), or a GPT behind its
// protective MBR, with the backup header (last sector) taken when the primary one is damaged.
// Damage found is given as messages, and what can still be read of the table is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../engine/byte_reader.h"

// Reads Bytes at byte Offset of the disk into Buffer; true only when every byte was read.
using TReadDiskBytes = std::function<bool(uint64_t Offset, size_t Bytes, void* Buffer)>;

struct TPartition {
  uint32_t Number = 0;  // 1-based, in the order listed
  uint64_t Start = 0;   // in bytes from the disk's start
  uint64_t Length = 0;  // in bytes
  std::string Type;     // MBR: "0x0C"; GPT: the type GUID, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"
};

enum class TPartitionScheme { None, Mbr, Gpt };

struct TPartitionTable {
  TPartitionScheme Scheme = TPartitionScheme::None;
  std::vector<TPartition> Partitions;
  std::vector<std::string> Messages;
};

constexpr uint32_t DiskSectorBytes = 512;
// Links of an extended partition's chain that are followed at most.
constexpr size_t MaxExtendedLinks = 128;
// The largest GPT entry array read.
constexpr uint64_t MaxGptEntryArrayBytes = 1u << 20;

// The partition table of a disk of DiskBytes bytes. Scheme is None when sector 0 holds no
// table: when it is missing, has no boot signature, or is a FAT, exFAT or NTFS boot sector (a volume
// image without a table).
TPartitionTable ReadPartitionTable(const TReadDiskBytes& Read, uint64_t DiskBytes);

// The file system whose boot sector this is: "FAT12", "FAT16", "FAT32", "exFAT", "NTFS", or "-".
std::string FileSystemOfBootSector(const TByteReader& Boot);

// The CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320) that GPT uses, continued from
// Crc (0 for a fresh one).
uint32_t Crc32(const void* Data, size_t Size, uint32_t Crc = 0);

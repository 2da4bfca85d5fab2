#include "partition_table.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// The MBR (and each extended boot record): four entries of 16 bytes, then the boot signature.
namespace Mbr {
constexpr size_t Entries = 446;
constexpr size_t EntryBytes = 16;
constexpr size_t EntryCount = 4;
constexpr size_t Signature = 510;  // 0x55 0xAA
// Inside an entry:
constexpr size_t BootFlag = 0;  // 0x00 or 0x80
constexpr size_t Type = 4;
constexpr size_t FirstSector = 8;
constexpr size_t SectorCount = 12;
constexpr uint8_t ProtectiveGpt = 0xEE;
}  // namespace Mbr

// A GPT header (LBA 1, the backup in the disk's last sector).
namespace GptHeader {
constexpr size_t Signature = 0;  // "EFI PART"
constexpr size_t HeaderSize = 12;
constexpr size_t HeaderCrc = 16;
constexpr size_t CurrentLba = 24;
constexpr size_t BackupLba = 32;
constexpr size_t EntriesLba = 72;
constexpr size_t EntryCount = 80;
constexpr size_t EntrySize = 84;
constexpr size_t EntriesCrc = 88;
constexpr uint32_t MinSize = 92;
}  // namespace GptHeader

// One entry of the GPT entry array.
namespace GptEntry {
constexpr size_t TypeGuid = 0;
constexpr size_t GuidBytes = 16;
constexpr size_t FirstLba = 32;
constexpr size_t LastLba = 40;
constexpr uint32_t MinSize = 128;
}  // namespace GptEntry

// The FAT boot sector's parameter block.
namespace FatBoot {
constexpr size_t Jump = 0;
constexpr size_t BytesPerSector = 11;
constexpr size_t SectorsPerCluster = 13;
constexpr size_t ReservedSectors = 14;
constexpr size_t FatCount = 16;
constexpr size_t RootEntries = 17;
constexpr size_t Sectors16 = 19;
constexpr size_t SectorsPerFat16 = 22;
constexpr size_t Sectors32 = 32;
constexpr size_t SectorsPerFat32 = 36;
constexpr size_t Signature = 510;
}  // namespace FatBoot
constexpr size_t NtfsOemName = 3;

bool PowerOfTwo(uint32_t Value) { return Value != 0 && (Value & (Value - 1)) == 0; }

bool HasBootSignature(const TByteReader& Sector) {
  return Sector.U8(Mbr::Signature) == 0x55 && Sector.U8(Mbr::Signature + 1) == 0xAA;
}

bool IsNtfsBoot(const TByteReader& Boot) {
  static const char Name[] = "NTFS    ";
  if (!Boot.Has(NtfsOemName, 8)) return false;
  for (size_t i = 0; i < 8; ++i)
    if (Boot.U8(NtfsOemName + i) != static_cast<uint8_t>(Name[i])) return false;
  return true;
}

// A FAT parameter block that makes sense: a jump, sizes that are powers of two, one FAT or more.
// exFAT names itself where NTFS does, and keeps no BIOS parameter block.
bool IsExFatBoot(const TByteReader& Boot) {
  static const char Name[] = "EXFAT   ";
  if (!Boot.Has(NtfsOemName, 8)) return false;
  for (size_t i = 0; i < 8; ++i)
    if (Boot.U8(NtfsOemName + i) != static_cast<uint8_t>(Name[i])) return false;
  return true;
}

bool IsFatBoot(const TByteReader& Boot) {
  const uint8_t Jump = Boot.U8(FatBoot::Jump);
  if (Jump != 0xEB && Jump != 0xE9) return false;
  const uint32_t Bps = Boot.U16(FatBoot::BytesPerSector);
  if (Bps < 512 || Bps > 4096 || !PowerOfTwo(Bps)) return false;
  if (!PowerOfTwo(Boot.U8(FatBoot::SectorsPerCluster))) return false;
  return Boot.U16(FatBoot::ReservedSectors) != 0 && Boot.U8(FatBoot::FatCount) != 0;
}

std::string Hex2(uint8_t Value) {
  char Text[8];
  snprintf(Text, sizeof(Text), "0x%02X", Value);
  return Text;
}

// A GUID as text: its first three fields are stored little-endian, the last eight bytes in order.
std::string GuidText(const TByteReader& Guid) {
  char Text[40];
  snprintf(Text, sizeof(Text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid.U32(0), Guid.U16(4),
           Guid.U16(6), Guid.U8(8), Guid.U8(9), Guid.U8(10), Guid.U8(11), Guid.U8(12), Guid.U8(13), Guid.U8(14),
           Guid.U8(15));
  return Text;
}

bool IsExtendedType(uint8_t Type) { return Type == 0x05 || Type == 0x0F || Type == 0x85; }

bool ReadSector(const TReadDiskBytes& Read, uint64_t Lba, uint64_t DiskBytes, std::vector<uint8_t>& Sector) {
  Sector.assign(DiskSectorBytes, 0);
  if (Lba >= DiskBytes / DiskSectorBytes) return false;
  return Read(Lba * DiskSectorBytes, DiskSectorBytes, Sector.data());
}

void AddPartition(TPartitionTable& Table, uint64_t Start, uint64_t Length, std::string Type) {
  TPartition p;
  p.Number = static_cast<uint32_t>(Table.Partitions.size() + 1);
  p.Start = Start;
  p.Length = Length;
  p.Type = std::move(Type);
  Table.Partitions.push_back(std::move(p));
}

// The logical partitions of the extended partition at sector Base of Sectors sectors.
void ReadExtended(const TReadDiskBytes& Read, uint64_t DiskBytes, uint64_t Base, uint64_t Sectors,
                  TPartitionTable& Table) {
  std::set<uint64_t> Seen;
  uint64_t Link = Base;
  std::vector<uint8_t> Sector;
  for (size_t n = 0;; ++n) {
    if (n == MaxExtendedLinks) {
      Table.Messages.push_back("the extended partition's chain has more than " + std::to_string(MaxExtendedLinks) +
                               " links; the rest of it is not read");
      return;
    }
    if (!Seen.insert(Link).second) {
      Table.Messages.push_back("the extended partition's chain loops back to sector " + std::to_string(Link) +
                               "; the rest of it is not read");
      return;
    }
    if (!ReadSector(Read, Link, DiskBytes, Sector)) {
      Table.Messages.push_back("the extended boot record at sector " + std::to_string(Link) + " cannot be read");
      return;
    }
    const TByteReader Record(Sector.data(), Sector.size());
    if (!HasBootSignature(Record)) {
      Table.Messages.push_back("the extended boot record at sector " + std::to_string(Link) +
                               " has no boot signature; the chain ends there");
      return;
    }
    const TByteReader Logical = Record.Sub(Mbr::Entries, Mbr::EntryBytes);
    const TByteReader Next = Record.Sub(Mbr::Entries + Mbr::EntryBytes, Mbr::EntryBytes);
    const uint8_t Type = Logical.U8(Mbr::Type);
    const uint32_t First = Logical.U32(Mbr::FirstSector), Count = Logical.U32(Mbr::SectorCount);
    if (Type != 0 && Count != 0) {
      const uint64_t Start = Link + First;
      if (Start < Base || Start + Count > Base + Sectors)
        Table.Messages.push_back("logical partition " + std::to_string(Table.Partitions.size() + 1) +
                                 " lies outside its extended partition");
      AddPartition(Table, Start * DiskSectorBytes, static_cast<uint64_t>(Count) * DiskSectorBytes, Hex2(Type));
    }
    const uint32_t NextFirst = Next.U32(Mbr::FirstSector);
    if (Next.U8(Mbr::Type) == 0 || NextFirst == 0) return;
    if (NextFirst >= Sectors) {
      Table.Messages.push_back("the extended partition's chain leads outside it (sector " +
                               std::to_string(Base + NextFirst) + "); the rest of it is not read");
      return;
    }
    Link = Base + NextFirst;
  }
}

struct THeaderCheck {
  bool Present = false;    // the signature and sane sizes
  bool HeaderOk = false;   // its CRC matches
  bool EntriesOk = false;  // the entry array's CRC matches
  uint64_t EntriesLba = 0;
  uint32_t EntryCount = 0, EntrySize = 0;
  uint64_t BackupLba = 0;
  std::vector<uint8_t> Entries;
};

THeaderCheck CheckGptHeader(const TReadDiskBytes& Read, uint64_t DiskBytes, uint64_t Lba) {
  THeaderCheck c;
  std::vector<uint8_t> Sector;
  if (!ReadSector(Read, Lba, DiskBytes, Sector)) return c;
  const TByteReader h(Sector.data(), Sector.size());
  if (h.U64(GptHeader::Signature) != 0x5452415020494645ull) return c;  // "EFI PART"
  const uint32_t Size = h.U32(GptHeader::HeaderSize);
  c.EntryCount = h.U32(GptHeader::EntryCount);
  c.EntrySize = h.U32(GptHeader::EntrySize);
  c.EntriesLba = h.U64(GptHeader::EntriesLba);
  c.BackupLba = h.U64(GptHeader::BackupLba);
  if (Size < GptHeader::MinSize || Size > DiskSectorBytes || c.EntrySize < GptEntry::MinSize ||
      c.EntrySize % 8 != 0 || static_cast<uint64_t>(c.EntryCount) * c.EntrySize > MaxGptEntryArrayBytes)
    return c;
  c.Present = true;
  std::vector<uint8_t> Copy(Sector.begin(), Sector.begin() + Size);
  for (size_t i = 0; i < 4; ++i) Copy[GptHeader::HeaderCrc + i] = 0;
  c.HeaderOk = Crc32(Copy.data(), Copy.size()) == h.U32(GptHeader::HeaderCrc) && h.U64(GptHeader::CurrentLba) == Lba;
  const uint64_t ArrayBytes = static_cast<uint64_t>(c.EntryCount) * c.EntrySize;
  const uint64_t DiskSectors = DiskBytes / DiskSectorBytes;
  const uint64_t ArraySectors = (ArrayBytes + DiskSectorBytes - 1) / DiskSectorBytes;
  if (c.EntriesLba < DiskSectors && ArraySectors <= DiskSectors - c.EntriesLba) {
    c.Entries.assign(static_cast<size_t>(ArrayBytes), 0);
    if (ArrayBytes == 0 || Read(c.EntriesLba * DiskSectorBytes, c.Entries.size(), c.Entries.data()))
      c.EntriesOk = Crc32(c.Entries.data(), c.Entries.size()) == h.U32(GptHeader::EntriesCrc);
    else
      c.Entries.clear();
  }
  return c;
}

void ReadGpt(const TReadDiskBytes& Read, uint64_t DiskBytes, TPartitionTable& Table) {
  const uint64_t LastLba = DiskBytes / DiskSectorBytes - 1;
  const THeaderCheck Primary = CheckGptHeader(Read, DiskBytes, 1);
  const THeaderCheck* Used = &Primary;
  THeaderCheck Backup;
  if (!Primary.HeaderOk || !Primary.EntriesOk) {
    Table.Messages.push_back(!Primary.Present   ? "the primary GPT header is missing or damaged"
                             : !Primary.HeaderOk ? "the primary GPT header's CRC does not match"
                                                 : "the primary GPT entry array's CRC does not match");
    Backup = CheckGptHeader(Read, DiskBytes, LastLba);
    if (Backup.HeaderOk && Backup.EntriesOk) {
      Table.Messages.push_back("the backup GPT header at sector " + std::to_string(LastLba) + " is used");
      Used = &Backup;
    } else {
      Table.Messages.push_back(!Backup.Present   ? "the backup GPT header is missing or damaged"
                               : !Backup.HeaderOk ? "the backup GPT header's CRC does not match"
                                                  : "the backup GPT entry array's CRC does not match");
      // Neither is whole: the entries of one that is there are still listed.
      if (!Primary.Present && Backup.Present) Used = &Backup;
      if (!Used->Present || Used->Entries.empty()) return;
      Table.Messages.push_back(std::string("the entries of the ") + (Used == &Primary ? "primary" : "backup") +
                               " GPT header are listed unchecked");
    }
  }
  const TByteReader Array(Used->Entries.data(), Used->Entries.size());
  for (uint32_t i = 0; i < Used->EntryCount; ++i) {
    const TByteReader e = Array.Sub(static_cast<size_t>(i) * Used->EntrySize, Used->EntrySize);
    bool Empty = true;
    for (size_t b = 0; b < GptEntry::GuidBytes; ++b) Empty = Empty && e.U8(GptEntry::TypeGuid + b) == 0;
    if (Empty) continue;
    const uint64_t First = e.U64(GptEntry::FirstLba), Last = e.U64(GptEntry::LastLba);
    if (Last < First || First > UINT64_MAX / DiskSectorBytes - 1 || Last > UINT64_MAX / DiskSectorBytes - 1) {
      Table.Messages.push_back("GPT entry " + std::to_string(i + 1) + " ends before it starts; it is left out");
      continue;
    }
    AddPartition(Table, First * DiskSectorBytes, (Last - First + 1) * DiskSectorBytes,
                 GuidText(e.Sub(GptEntry::TypeGuid, GptEntry::GuidBytes)));
  }
}

// Partitions that reach beyond the disk, and those that overlap.
void CheckPlacement(uint64_t DiskBytes, TPartitionTable& Table) {
  const auto& Listed = Table.Partitions;
  for (const TPartition& p : Listed)
    if (p.Start >= DiskBytes || p.Length > DiskBytes - p.Start)
      Table.Messages.push_back("partition " + std::to_string(p.Number) + " reaches beyond the image's end (byte " +
                               std::to_string(DiskBytes) + ")");
  for (size_t i = 0; i < Listed.size(); ++i)
    for (size_t j = i + 1; j < Listed.size(); ++j) {
      const TPartition &a = Listed[i], &b = Listed[j];
      if (a.Length != 0 && b.Length != 0 && a.Start < b.Start + b.Length && b.Start < a.Start + a.Length)
        Table.Messages.push_back("partitions " + std::to_string(a.Number) + " and " + std::to_string(b.Number) +
                                 " overlap");
    }
}

}  // namespace

uint32_t Crc32(const void* Data, size_t Size, uint32_t Crc) {
  static const struct TTable {
    uint32_t Entry[256];
    TTable() {
      for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        Entry[n] = c;
      }
    }
  } Table;
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  Crc = ~Crc;
  for (size_t i = 0; i < Size; ++i) Crc = Table.Entry[(Crc ^ p[i]) & 0xFF] ^ (Crc >> 8);
  return ~Crc;
}

std::string FileSystemOfBootSector(const TByteReader& Boot) {
  if (IsNtfsBoot(Boot)) return "NTFS";
  if (IsExFatBoot(Boot)) return "exFAT";
  if (!HasBootSignature(Boot) || !IsFatBoot(Boot)) return "-";
  const uint32_t Bps = Boot.U16(FatBoot::BytesPerSector);
  const uint32_t FatSectors =
      Boot.U16(FatBoot::SectorsPerFat16) != 0 ? Boot.U16(FatBoot::SectorsPerFat16) : Boot.U32(FatBoot::SectorsPerFat32);
  const uint64_t Total = Boot.U16(FatBoot::Sectors16) != 0 ? Boot.U16(FatBoot::Sectors16) : Boot.U32(FatBoot::Sectors32);
  if (FatSectors == 0) return "-";
  const uint64_t RootSectors = (static_cast<uint64_t>(Boot.U16(FatBoot::RootEntries)) * 32 + Bps - 1) / Bps;
  const uint64_t Meta = Boot.U16(FatBoot::ReservedSectors) + static_cast<uint64_t>(Boot.U8(FatBoot::FatCount)) * FatSectors + RootSectors;
  if (Total <= Meta) return "-";
  const uint64_t Clusters = (Total - Meta) / Boot.U8(FatBoot::SectorsPerCluster);
  if (Boot.U16(FatBoot::SectorsPerFat16) == 0) return "FAT32";
  return Clusters < 4085 ? "FAT12" : "FAT16";
}

TPartitionTable ReadPartitionTable(const TReadDiskBytes& Read, uint64_t DiskBytes) {
  TPartitionTable Table;
  std::vector<uint8_t> Sector;
  if (!ReadSector(Read, 0, DiskBytes, Sector)) return Table;
  const TByteReader Boot(Sector.data(), Sector.size());
  if (!HasBootSignature(Boot) || IsNtfsBoot(Boot) || IsExFatBoot(Boot) || IsFatBoot(Boot)) return Table;
  bool Protective = false, AnyEntry = false;
  for (size_t i = 0; i < Mbr::EntryCount; ++i) {
    const TByteReader e = Boot.Sub(Mbr::Entries + i * Mbr::EntryBytes, Mbr::EntryBytes);
    const uint8_t Flag = e.U8(Mbr::BootFlag);
    if (Flag != 0 && Flag != 0x80) return Table;  // boot code, not a table
    if (e.U8(Mbr::Type) == Mbr::ProtectiveGpt) Protective = true;
    if (e.U8(Mbr::Type) != 0 && e.U32(Mbr::SectorCount) != 0) AnyEntry = true;
  }
  if (!AnyEntry) return Table;
  if (Protective) {
    Table.Scheme = TPartitionScheme::Gpt;
    ReadGpt(Read, DiskBytes, Table);
  } else {
    Table.Scheme = TPartitionScheme::Mbr;
    bool ExtendedSeen = false;
    uint64_t ExtendedBase = 0, ExtendedSectors = 0;
    for (size_t i = 0; i < Mbr::EntryCount; ++i) {
      const TByteReader e = Boot.Sub(Mbr::Entries + i * Mbr::EntryBytes, Mbr::EntryBytes);
      const uint8_t Type = e.U8(Mbr::Type);
      const uint32_t First = e.U32(Mbr::FirstSector), Count = e.U32(Mbr::SectorCount);
      if (Type == 0 || Count == 0) continue;
      if (IsExtendedType(Type)) {
        if (ExtendedSeen) {
          Table.Messages.push_back("a second extended partition (entry " + std::to_string(i + 1) + ") is not read");
          continue;
        }
        ExtendedSeen = true;
        ExtendedBase = First;
        ExtendedSectors = Count;
        continue;
      }
      AddPartition(Table, static_cast<uint64_t>(First) * DiskSectorBytes, static_cast<uint64_t>(Count) * DiskSectorBytes,
                   Hex2(Type));
    }
    if (ExtendedSeen) ReadExtended(Read, DiskBytes, ExtendedBase, ExtendedSectors, Table);
  }
  CheckPlacement(DiskBytes, Table);
  return Table;
}

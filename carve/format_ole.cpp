// OLE2 compound files (Word, Excel and PowerPoint before 2007, Outlook messages, and more). A
// 512-byte header names the sector size (512 in version 3, 4096 in version 4), the FAT's sectors
// (the first 109 in the header, the rest in a chain of DIFAT sectors) and the directory's first
// sector; sector n lies at (n + 1) << shift. The file ends with the highest sector the FAT uses:
// size = (index + 2) << shift. The DIFAT chain is followed at most as far as the FAT count needs,
// and a chain that comes back to a sector it has been at stops there (the file is then marked
// incomplete). The directory's stream names give the subtype: WordDocument doc, Workbook or Book xls,
// "PowerPoint Document" ppt, __substg1.0_ streams msg. A compound file with none of these keeps
// the format's own extension "doc", the compound file users meet most.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carve_formats.h"

namespace {

const uint8_t Magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
const uint32_t FreeSector = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE;
const uint32_t MaxDirectorySectors = 64;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool OleHeader(const uint8_t* b, size_t Size) {
  if (Size < 512 || memcmp(b, Magic, 8) != 0) return false;
  for (int i = 8; i < 24; ++i)
    if (b[i] != 0) return false;
  uint16_t Minor = Le16(b + 0x18), Major = Le16(b + 0x1A), Shift = Le16(b + 0x1E);
  if (Minor != 0x3E && Minor != 0x3B) return false;
  if (!((Major == 3 && Shift == 9) || (Major == 4 && Shift == 12))) return false;
  if (Le16(b + 0x1C) != 0xFFFE || Le16(b + 0x20) != 6) return false;
  for (int i = 0x22; i < 0x28; ++i)
    if (b[i] != 0) return false;
  if (Major == 3 && Le32(b + 0x28) != 0) return false;
  if (Le32(b + 0x38) != 4096) return false;
  uint32_t FatSectors = Le32(b + 0x2C), DifatSectors = Le32(b + 0x48);
  if (FatSectors == 0) return false;
  uint32_t PerDifat = (1u << Shift) / 4 - 1;
  // The DIFAT sectors hold the FAT sectors past the header's 109, and no more than one spare.
  uint64_t Needed = FatSectors <= 109 ? 0 : (FatSectors - 109 + PerDifat - 1) / PerDifat;
  if (DifatSectors < Needed || DifatSectors > Needed + 1) return false;
  return Le32(b + 0x4C) != FreeSector;  // the first FAT sector is named
}

// The stream name of a 128-byte directory entry, as ASCII ('?' for the rest).
std::string EntryName(const uint8_t* e) {
  uint16_t Bytes = Le16(e + 64);
  std::string Name;
  for (uint16_t i = 0; i + 1 < Bytes && i < 64; i += 2) {
    uint16_t c = Le16(e + i);
    if (c == 0) break;
    Name += c < 128 ? static_cast<char>(c) : '?';
  }
  return Name;
}

TCarveMeasure OleMeasure(TCarveInput& In) {
  TCarveMeasure m;
  uint8_t h[512];
  if (!In.Read(0, h, 512) || !OleHeader(h, 512)) return m;
  const unsigned Shift = Le16(h + 0x1E);
  const uint64_t Sector = 1ull << Shift;
  const uint32_t PerSector = static_cast<uint32_t>(Sector / 4);
  const uint64_t Limit = std::min<uint64_t>(In.Size(), OleFormat.MaxSize);
  // No sector at or past MaxSize can belong to a file this format takes.
  const uint64_t MaxSectors = OleFormat.MaxSize >> Shift;
  const uint32_t FatSectors = Le32(h + 0x2C);
  if (FatSectors > MaxSectors / PerSector + 1) return m;

  bool Complete = true;
  // The FAT sectors' numbers: the header's 109, then the DIFAT chain's.
  std::vector<uint32_t> Fat;
  for (uint32_t i = 0; i < 109 && Fat.size() < FatSectors; ++i) Fat.push_back(Le32(h + 0x4C + 4 * i));
  uint64_t Highest = 0;  // one past the highest sector known to be used
  std::vector<uint32_t> Difat;
  std::vector<uint8_t> Buffer(Sector);
  for (uint32_t Next = Le32(h + 0x44); Fat.size() < FatSectors;) {
    if (Next >= MaxSectors || Difat.size() >= Le32(h + 0x48) ||
        std::find(Difat.begin(), Difat.end(), Next) != Difat.end()) {
      Complete = false;  // the chain ends early, leaves the file or comes back
      break;
    }
    Difat.push_back(Next);
    Highest = std::max<uint64_t>(Highest, Next + 1ull);
    if (!In.Read((Next + 1ull) << Shift, Buffer.data(), Sector)) {
      Complete = false;
      break;
    }
    for (uint32_t i = 0; i + 1 < PerSector && Fat.size() < FatSectors; ++i) Fat.push_back(Le32(&Buffer[4 * i]));
    Next = Le32(&Buffer[Sector - 4]);
  }

  // The highest index any FAT sector marks used.
  uint32_t Loaded = 0;
  for (uint32_t k = 0; k < Fat.size(); ++k) {
    uint32_t f = Fat[k];
    if (f >= MaxSectors) {
      Complete = false;
      break;
    }
    Highest = std::max<uint64_t>(Highest, f + 1ull);
    if (!In.Read((f + 1ull) << Shift, Buffer.data(), Sector)) {
      Complete = false;
      break;
    }
    ++Loaded;
    for (uint32_t i = PerSector; i-- > 0;)
      if (Le32(&Buffer[4 * i]) != FreeSector) {
        Highest = std::max<uint64_t>(Highest, static_cast<uint64_t>(k) * PerSector + i + 1);
        break;
      }
  }
  if (Loaded == 0) return m;

  // The directory's names, along its FAT chain, for the subtype.
  std::string Ext;
  uint32_t Dir = Le32(h + 0x30);
  for (uint32_t n = 0; n < MaxDirectorySectors && Dir < MaxSectors && Ext.empty(); ++n) {
    if (!In.Read((Dir + 1ull) << Shift, Buffer.data(), Sector)) break;
    for (uint64_t e = 0; e + 128 <= Sector; e += 128) {
      uint8_t Type = Buffer[e + 66];
      if (Type != 2 && Type != 1) continue;
      std::string Name = EntryName(&Buffer[e]);
      if (Name == "WordDocument") Ext = "doc";
      else if (Name == "Workbook" || Name == "Book") Ext = "xls";
      else if (Name == "PowerPoint Document") Ext = "ppt";
      else if (Name.compare(0, 12, "__substg1.0_") == 0) Ext = "msg";
      if (!Ext.empty()) break;
    }
    // The next directory sector: entry Dir of the FAT.
    uint32_t k = Dir / PerSector;
    uint8_t v[4];
    if (k >= Fat.size() || Fat[k] >= MaxSectors) break;
    if (!In.Read(((Fat[k] + 1ull) << Shift) + 4ull * (Dir % PerSector), v, 4)) break;
    Dir = Le32(v);
    if (Dir == EndOfChain) break;
  }

  m.Found = true;
  m.Extension = Ext;
  uint64_t Length = (Highest + 1) << Shift;
  if (Length > Limit) {
    m.Complete = false;
    m.Length = Limit;
    m.End = TCarveEnd::MaxSize;
  } else {
    m.Complete = Complete;
    m.Length = Length;
    m.End = TCarveEnd::Walk;
  }
  return m;
}

}  // namespace

const TCarveFormat OleFormat = {"doc", 2ull << 30, true, OleHeader, OleMeasure};

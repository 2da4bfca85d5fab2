// PE executables and libraries. "MZ", e_lfanew u32@0x3C pointing (within the first bytes) at
// "PE\0\0", then the COFF header: machine u16, section count u16, timestamp, symbol table offset
// u32, symbol count u32, optional header size u16, characteristics u16 (0x2000: a DLL). The
// optional header (magic 10B or 20B) gives SizeOfHeaders @60 and the data directories, of which
// entry 4, the certificate table, holds a file offset and size. The sections' 40-byte entries
// follow it: SizeOfRawData @16, PointerToRawData @20. The file ends at the furthest of
// SizeOfHeaders, every section's raw data, the certificate table, and the COFF symbol table
// (18 bytes a symbol) with the string table after it, whose first u32 is its own length (the
// symbols mingw's gcc leaves in its output). An overlay no header names is not counted.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carve_formats.h"

namespace {

const uint32_t MinLfanew = 0x40;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool KnownMachine(uint16_t m) {
  switch (m) {
    case 0x014C: case 0x8664: case 0xAA64: case 0x01C4: case 0x01C0: case 0x0200:
      return true;
    default:
      return false;
  }
}

// The COFF header at Pe (its 24 bytes, with the signature, and the optional header's magic).
bool PeCheck(const uint8_t* c) {
  if (memcmp(c, "PE\0\0", 4) != 0 || !KnownMachine(Le16(c + 4))) return false;
  uint16_t Sections = Le16(c + 6), Optional = Le16(c + 20), Magic = Le16(c + 24);
  if (Sections == 0 || Sections > 96) return false;
  if (Magic == 0x10B) return Optional >= 96;
  if (Magic == 0x20B) return Optional >= 112;
  return false;
}

bool PeHeader(const uint8_t* b, size_t Size) {
  if (Size < 0x40 || b[0] != 'M' || b[1] != 'Z') return false;
  uint32_t Lfanew = Le32(b + 0x3C);
  if (Lfanew < MinLfanew || Lfanew > Size || Size - Lfanew < 26) return false;
  return PeCheck(b + Lfanew);
}

TCarveMeasure PeMeasure(TCarveInput& In) {
  TCarveMeasure m;
  uint8_t Dos[0x40];
  if (!In.Read(0, Dos, sizeof(Dos)) || Dos[0] != 'M' || Dos[1] != 'Z') return m;
  const uint64_t Pe = Le32(Dos + 0x3C);
  uint8_t c[24 + 112];
  if (Pe < MinLfanew || !In.Read(Pe, c, 26) || !PeCheck(c)) return m;
  const uint16_t Sections = Le16(c + 6), Optional = Le16(c + 20), Flags = Le16(c + 22), Magic = Le16(c + 24);
  const uint64_t Dirs = Magic == 0x20B ? 112 : 96;
  if (!In.Read(Pe + 24, c + 24, static_cast<size_t>(Dirs))) return m;
  const uint8_t* o = c + 24;
  uint64_t End = Le32(o + 60);  // SizeOfHeaders
  const uint64_t SectionTable = Pe + 24 + Optional;
  End = std::max<uint64_t>(End, SectionTable + 40ull * Sections);
  // The certificate table: directory 4, when the header has it.
  uint32_t Directories = Le32(o + Dirs - 4);
  if (Directories > 4 && Optional >= Dirs + 8 * 5) {
    uint8_t d[8];
    if (!In.Read(Pe + 24 + Dirs + 8 * 4, d, 8)) return m;
    uint64_t At = Le32(d), Size = Le32(d + 4);
    if (At != 0 && Size != 0) End = std::max(End, At + Size);
  }
  std::vector<uint8_t> Table(40ull * Sections);
  if (!In.Read(SectionTable, Table.data(), Table.size())) return m;
  for (uint16_t i = 0; i < Sections; ++i) {
    const uint8_t* s = &Table[40ull * i];
    uint64_t RawSize = Le32(s + 16), RawAt = Le32(s + 20);
    if (RawSize != 0 && RawAt != 0) End = std::max(End, RawAt + RawSize);
  }
  bool Cut = false;
  uint64_t Symbols = Le32(c + 12), SymbolCount = Le32(c + 16);
  if (Symbols != 0) {
    uint64_t Strings = Symbols + 18 * SymbolCount;
    uint32_t StringBytes = 0;
    if (CarveU32LE(In, Strings, StringBytes) && StringBytes >= 4)
      End = std::max(End, Strings + StringBytes);
    else {
      End = std::max(End, Strings);
      Cut = Strings >= In.Size();  // the string table's length is not there
    }
  }
  if (End > PeFormat.MaxSize) return m;
  m.Found = true;
  m.Extension = (Flags & 0x2000) ? "dll" : "";
  if (End > In.Size() || Cut) {
    m.Complete = false;
    m.Length = std::min(End, In.Size());
    m.End = TCarveEnd::MaxSize;
  } else {
    m.Complete = true;
    m.Length = End;
    m.End = TCarveEnd::Walk;
  }
  return m;
}

}  // namespace

const TCarveFormat PeFormat = {"exe", 2ull << 30, false, PeHeader, PeMeasure};

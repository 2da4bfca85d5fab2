#include "ft_checker.h"

#include <cstring>

#include "../engine/ascii_case.h"

std::unique_ptr<TFTChecker> FileTypeChecker;

namespace {

constexpr char TableMagic[8] = {'Z', 'K', 'W', '_', 'E', 'X', 'T', 'L'};
constexpr uint32_t TableHeaderSize = 12;

// Item flags: bits 4-7 the test kind, bit 0 last item of the group, bit 1 OR into the result.
constexpr uint8_t ItemLast = 0x01;
constexpr uint8_t ItemOr = 0x02;
// Group header: bits 0-14 the offset, bit 15 last group of the record.
constexpr uint16_t GroupLast = 0x8000;

enum TTestKind : uint8_t {
  KindBytes = 1,       // exact bytes
  KindPaddedText = 2,  // text, then only zero bytes
  KindSearch = 3,      // upper-case operand found from the offset on
  KindRepeated = 4,    // every byte equals the operand byte
  KindTextToEnd = 5,   // text from the offset to the end of the sample
  KindText = 6,        // text
};

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Line feed, carriage return and 32..255 count as text; kind 5 also takes the tab.
bool IsTextByte(uint8_t c) { return c == 10 || c == 13 || c >= 32; }

bool PaddedText(const uint8_t* p, uint32_t Length) {
  uint32_t i = 0;
  while (i < Length && p[i] != 0) {
    if (!IsTextByte(p[i])) return false;
    ++i;
  }
  for (; i < Length; ++i)
    if (p[i] != 0) return false;
  return true;
}

// The scan restarts at the byte that broke a partial match, not one past the candidate start;
// the table was built for this rule, so an overlapping occurrence (AAB in AAAB) stays unseen.
bool SearchUpper(const uint8_t* Sample, uint32_t Size, uint32_t From, const uint8_t* Operand,
                 uint32_t Length) {
  if (Length == 0) return true;
  uint32_t q = From;
  while (q <= Size - Length) {
    if (AsciiUpper(Sample[q]) != Operand[0]) {
      ++q;
      continue;
    }
    uint32_t j = 1;
    while (j < Length && AsciiUpper(Sample[q + j]) == Operand[j]) ++j;
    if (j == Length) return true;
    q += j;
  }
  return false;
}

}  // namespace

TFTChecker::TFTChecker(const void* Data, uint32_t Size) {
  if (Data != nullptr) TableValid = LoadTable(Data, Size);
}

bool TFTChecker::LoadTable(const void* Data, uint32_t Size) {
  TableData = static_cast<const uint8_t*>(Data);
  TableSize = TableData != nullptr ? Size : 0;
  RecordCount = 0;
  TableValid = false;
  if (TableData == nullptr || TableSize < TableHeaderSize) return false;
  if (std::memcmp(TableData, TableMagic, sizeof TableMagic) != 0) return false;
  RecordCount = Get32(TableData + 8);
  TableValid = true;
  return true;
}

std::string TFTChecker::ExtractExtension(const std::string& Name) {
  const std::string::size_type Dot = Name.rfind('.');
  std::string Ext = Dot == std::string::npos ? Name : Name.substr(Dot + 1);
  for (char& c : Ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return Ext;
}

bool TFTChecker::CheckFile(const std::string& Ext, const void* Sample, uint32_t Size) const {
  if (Size == 0 || !TableValid) return false;
  const uint8_t* Bytes = static_cast<const uint8_t*>(Sample);
  uint32_t Pos = TableHeaderSize;
  for (uint32_t i = 0; i < RecordCount; ++i) {
    // A record too short for its own length field, or reaching past the table, ends the walk.
    if (TableSize - Pos < 2) return false;
    const uint32_t Length = Get16(TableData + Pos);
    if (Length < 2 || Length > TableSize - Pos) return false;
    const uint8_t* List = TableData + Pos + 2;
    const uint32_t ListRoom = Length - 2;
    if (const uint8_t* Signature = MatchExtension(List, ListRoom, Ext)) {
      const uint32_t SignatureRoom = ListRoom - static_cast<uint32_t>(Signature - List);
      if (MatchSignature(Signature, SignatureRoom, Bytes, Size)) return true;
    }
    Pos += Length;
  }
  return false;
}

bool TFTChecker::CheckRecord(const std::string& Wanted, const void* Sample, uint32_t Size) const {
  if (Size == 0 || !TableValid) return false;
  uint32_t Pos = TableHeaderSize;
  for (uint32_t i = 0; i < RecordCount; ++i) {
    if (TableSize - Pos < 2) return false;
    const uint32_t Length = Get16(TableData + Pos);
    if (Length < 2 || Length > TableSize - Pos) return false;
    const uint8_t* List = TableData + Pos + 2;
    const uint32_t ListRoom = Length - 2;
    const void* Zero = std::memchr(List, 0, ListRoom);
    if (Zero != nullptr) {
      const uint32_t ListEnd = static_cast<uint32_t>(static_cast<const uint8_t*>(Zero) - List);
      if (ListEnd == Wanted.size() && std::memcmp(List, Wanted.data(), ListEnd) == 0)
        return MatchSignature(List + ListEnd + 1, ListRoom - ListEnd - 1, static_cast<const uint8_t*>(Sample), Size);
    }
    Pos += Length;
  }
  return false;
}

const uint8_t* TFTChecker::MatchExtension(const uint8_t* List, uint32_t Length, const std::string& Ext) {
  // The list must end with its 0 byte inside the record, or the record is not usable.
  const void* Zero = std::memchr(List, 0, Length);
  if (Zero == nullptr) return nullptr;
  const uint32_t ListEnd = static_cast<uint32_t>(static_cast<const uint8_t*>(Zero) - List);
  const uint32_t ExtLength = static_cast<uint32_t>(Ext.size());
  uint32_t ItemStart = 0;
  while (true) {
    uint32_t ItemEnd = ItemStart;
    while (ItemEnd < ListEnd && List[ItemEnd] != 0x0A) ++ItemEnd;
    if (ItemEnd - ItemStart == ExtLength) {
      uint32_t i = 0;
      while (i < ExtLength && (List[ItemStart + i] == static_cast<uint8_t>(Ext[i]) || List[ItemStart + i] == '?'))
        ++i;
      if (i == ExtLength) return List + ListEnd + 1;
    }
    if (ItemEnd >= ListEnd) return nullptr;
    ItemStart = ItemEnd + 1;
  }
}

bool TFTChecker::MatchSignature(const uint8_t* Signature, uint32_t Length, const uint8_t* Sample,
                                uint32_t Size) {
  uint32_t Pos = 0;
  while (true) {
    if (Length - Pos < 2) return false;  // a group header must fit in the record
    const uint16_t Header = Get16(Signature + Pos);
    Pos += 2;
    const uint32_t Offset = Header & 0x7FFF;
    bool Group = false;
    while (true) {
      if (Length - Pos < 2) return false;
      const uint8_t Flags = Signature[Pos];
      const uint32_t L = Signature[Pos + 1];
      const uint8_t Kind = Flags >> 4;
      if (Kind == 0 || Kind > KindText) return false;
      uint32_t OperandSize = 0;
      if (Kind == KindBytes || Kind == KindSearch || Kind == KindTextToEnd)
        OperandSize = L;
      else if (Kind == KindRepeated)
        OperandSize = 1;
      if (Length - Pos - 2 < OperandSize) return false;  // the operand must fit in the record
      const uint8_t* Operand = Signature + Pos + 2;

      bool R = false;
      if (static_cast<uint64_t>(Offset) + L <= Size) {
        const uint8_t* At = Sample + Offset;
        switch (Kind) {
          case KindBytes:
            R = std::memcmp(At, Operand, L) == 0;
            break;
          case KindPaddedText:
            R = PaddedText(At, L);
            break;
          case KindSearch:
            R = SearchUpper(Sample, Size, Offset, Operand, L);
            break;
          case KindRepeated:
            R = true;
            for (uint32_t i = 0; i < L && R; ++i) R = At[i] == Operand[0];
            break;
          case KindTextToEnd:
            R = true;
            for (uint32_t i = Offset; i < Size && R; ++i) R = Sample[i] == 9 || IsTextByte(Sample[i]);
            break;
          case KindText:
            R = true;
            for (uint32_t i = 0; i < L && R; ++i) R = IsTextByte(At[i]);
            break;
        }
      }
      Group = (Flags & ItemOr) ? (Group || R) : R;
      Pos += 2 + OperandSize;
      if (Flags & ItemLast) break;
    }
    if (!Group) return false;
    if (Header & GroupLast) return true;
  }
}

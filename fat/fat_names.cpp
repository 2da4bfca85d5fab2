// Names of FAT directory entries: long names rebuilt from their long-name entries, short names
// from the 8.3 fields, and the characters a name may hold.
#include <array>

#include "../engine/ascii_case.h"
#include "../engine/engine_host.h"
#include "../engine/unicode_text.h"
#include "fat.h"

namespace {

// The 13 units of a long-name entry, in their three runs.
constexpr size_t UnitOffsets[13] = {FatLongName::Chars1,     FatLongName::Chars1 + 2, FatLongName::Chars1 + 4,
                                    FatLongName::Chars1 + 6, FatLongName::Chars1 + 8, FatLongName::Chars2,
                                    FatLongName::Chars2 + 2, FatLongName::Chars2 + 4, FatLongName::Chars2 + 6,
                                    FatLongName::Chars2 + 8, FatLongName::Chars2 + 10, FatLongName::Chars3,
                                    FatLongName::Chars3 + 2};

std::string Trimmed(const TByteReader& Entry, size_t Offset, size_t Width) {
  std::string Text;
  for (size_t i = 0; i < Width; ++i) {
    const uint8_t c = Entry.U8(Offset + i);
    if (c == 0) break;
    Text.push_back(static_cast<char>(c));
  }
  size_t First = 0;
  while (First < Text.size() && static_cast<uint8_t>(Text[First]) <= 32) ++First;
  size_t Last = Text.size();
  while (Last > First && static_cast<uint8_t>(Text[Last - 1]) <= 32) --Last;
  return Text.substr(First, Last - First);
}

}  // namespace

TFatNames::TFatNames(TEngineHost& AHost) : Host(AHost) {
  for (int c = 0; c < 256; ++c) {
    const bool Punctuation = c == 0x20 || c == 0x21 || (c >= 0x23 && c <= 0x2E) || c == 0x3B || c == 0x3D ||
                             c == 0x3F || c == 0x40 || c == 0x5B || (c >= 0x5D && c <= 0x60) || c == 0x7B ||
                             c == 0x7D || c == 0x7E;
    ValidCharacters[static_cast<size_t>(c)] = Punctuation || Host.IsAlphaNumeric(static_cast<uint8_t>(c));
  }
}

bool TFatNames::IsValidName(const std::string& Name) const {
  for (char c : Name)
    if (!ValidCharacters[static_cast<uint8_t>(c)]) return false;
  return true;
}

bool TFatNames::IsValidName(const std::u16string& Units) const {
  // Outside ASCII every character is a name's own, whatever the ANSI code page makes of it.
  for (char16_t c : Units)
    if (c < 0x80 && !ValidCharacters[c]) return false;
  return true;
}

void TFatNames::PrependLongNamePart(const TByteReader& Entry, TFatName& Name) const {
  if (Name.Overlong) return;
  // The part ends at its first 0 unit; the 0xFFFF units after it are padding.
  std::u16string Part;
  for (size_t Offset : UnitOffsets) {
    const char16_t c = static_cast<char16_t>(Entry.U16(Offset));
    if (c == 0 || c == 0xFFFF) break;
    Part.push_back(c);
  }
  if (++Name.Entries > MaxLongNameEntries || Name.Units.size() + Part.size() > MaxLongNameUnits) {
    Name.Overlong = true;
    return;
  }
  // The last part of the name comes first on disk. The ANSI form is made part by part.
  Name.Ansi = Host.WideToAnsi(Part.data(), Part.size()) + Name.Ansi;
  Name.Units.insert(0, Part);
}

bool TFatNames::ParseShortName(const TByteReader& Entry, TFatName& LongName) const {
  std::string Oem = Trimmed(Entry, FatDirEntry::Name, 8);
  if (Oem.empty()) return false;
  const std::string Ext = Trimmed(Entry, FatDirEntry::Extension, 3);
  if (!Ext.empty()) Oem += "." + Ext;
  std::string Base = Host.ConvertOem(Oem);
  if (!IsValidName(Base)) return false;
  // An erased entry has lost its first character.
  const bool Erased = Entry.U8(FatDirEntry::Name) == FatDirEntry::ErasedMark;
  if (Erased) Base[0] = '-';
  const bool Folder = (Entry.U8(FatDirEntry::Attributes) & AttrFolder) != 0;
  // The two forms are completed apart: a long name may be good in one and not in the other.
  if (LongName.Ansi.empty())
    LongName.Ansi = Base;
  else if (!Folder && !Ext.empty() && LongName.Ansi.find('.') == std::string::npos)
    LongName.Ansi += "." + AsciiLower(Host.ConvertOem(Ext));
  if (LongName.Units.empty()) {
    LongName.Units = Utf8ToUtf16(Host.OemToUtf8(Erased ? Oem.substr(1) : Oem));
    if (Erased) LongName.Units.insert(LongName.Units.begin(), u'-');
  } else if (!Folder && !Ext.empty() && LongName.Units.find(u'.') == std::u16string::npos) {
    std::u16string Lower = Utf8ToUtf16(Host.OemToUtf8(Ext));
    for (char16_t& c : Lower)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    LongName.Units += u'.' + Lower;
  }
  return true;
}

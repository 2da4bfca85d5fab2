// Names of FAT directory entries: long names rebuilt from their long-name entries, short names
// from the 8.3 fields, and the characters a name may hold.
#include <array>

#include "../engine/engine_host.h"
#include "fat.h"

namespace {

std::array<bool, 256> ValidCharacters{};
bool ValidCharactersBuilt = false;

// Up to Count UTF-16 characters from Offset, ending early at a 0 character.
void TakeCharacters(const TByteReader& Entry, size_t Offset, int Count, std::u16string& Out) {
  for (int i = 0; i < Count; ++i) {
    const char16_t c = static_cast<char16_t>(Entry.U16(Offset + 2 * static_cast<size_t>(i)));
    if (c == 0) return;
    Out.push_back(c);
  }
}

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

std::string AsciiLower(std::string Text) {
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Text;
}

}  // namespace

void BuildValidNameCharacters() {
  for (int c = 0; c < 256; ++c) {
    const bool Punctuation = c == 0x20 || c == 0x21 || (c >= 0x23 && c <= 0x2E) || c == 0x3B || c == 0x3D ||
                             c == 0x3F || c == 0x40 || c == 0x5B || (c >= 0x5D && c <= 0x60) || c == 0x7B ||
                             c == 0x7D || c == 0x7E;
    ValidCharacters[static_cast<size_t>(c)] = Punctuation || EngineHost().IsAlphaNumeric(static_cast<uint8_t>(c));
  }
  ValidCharactersBuilt = true;
}

bool IsValidName(const std::string& Name) {
  if (!ValidCharactersBuilt) BuildValidNameCharacters();
  for (char c : Name)
    if (!ValidCharacters[static_cast<uint8_t>(c)]) return false;
  return true;
}

void PrependLongNamePart(const TByteReader& Entry, std::string& Name) {
  std::u16string Part;
  if (Entry.U16(FatLongName::Chars1) != 0xFFFF) TakeCharacters(Entry, FatLongName::Chars1, 5, Part);
  if (Entry.U16(FatLongName::Chars2) != 0xFFFF) {
    TakeCharacters(Entry, FatLongName::Chars2, 6, Part);
    if (Entry.U16(FatLongName::Chars3) != 0xFFFF) TakeCharacters(Entry, FatLongName::Chars3, 2, Part);
  }
  // The last part of the name comes first on disk.
  Name = EngineHost().WideToAnsi(Part.data(), Part.size()) + Name;
}

bool ParseShortName(const TByteReader& Entry, std::string& LongName) {
  std::string Base = Trimmed(Entry, FatDirEntry::Name, 8);
  if (Base.empty()) return false;
  const std::string Ext = Trimmed(Entry, FatDirEntry::Extension, 3);
  if (!Ext.empty()) Base += "." + Ext;
  Base = EngineHost().ConvertOem(Base);
  if (!IsValidName(Base)) return false;
  // An erased entry has lost its first character.
  if (Entry.U8(FatDirEntry::Name) == FatDirEntry::ErasedMark) Base[0] = '-';
  const bool Folder = (Entry.U8(FatDirEntry::Attributes) & AttrFolder) != 0;
  if (LongName.empty())
    LongName = Base;
  else if (!Folder && !Ext.empty() && LongName.find('.') == std::string::npos)
    LongName += "." + AsciiLower(EngineHost().ConvertOem(Ext));
  return true;
}

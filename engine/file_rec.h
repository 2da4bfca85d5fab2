// One entry of an engine's tree: a file or folder, erased or existing.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

enum : uint8_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrFolder = 0x10,
  AttrArchive = 0x20,
  AttrCompressed = 0x40,  // NTFS
  // What the host's listing shows for an entry that carries one of the engines' marks below
  // (NTFS: a stored byte may hold it too).
  AttrListedMark = 0x80,
};

// What an engine notes of an entry besides its attributes.
enum TEntryMark : uint8_t {
  MarkEncrypted = 0x01,    // NTFS: the file's data is encrypted
  MarkFolderRead = 0x02,   // FAT: the folder's entries are filed
  MarkStartByType = 0x04,  // FAT: the start cluster was found by the file's type
};

constexpr uint32_t NoLocation = 0xFFFFFFFFu;

// How an entry's size reads as text, as the engine took it from the disk. The text is made when
// it is shown, not kept with each of a scan's entries.
enum class TSizeForm : uint8_t {
  None,      // no size was read: empty
  Zero,      // "0": an NTFS file whose data is described in other records
  Unsigned,  // Size in decimal, all 64 bits of it
};

// What an entry stands for: something found on the disk, or a folder or item the engine made up to
// show it (these have no dates of their own).
enum class TEntryKind : uint8_t {
  Found,        // a file or folder read from the volume
  BrokenLinks,  // the folder of entries whose parent folder is gone
  Orphan,       // one missing parent folder, inside BrokenLinks
  Rescan,       // the item that asks for the volume to be scanned again
  ContentFolder,  // the folder of files found by their content in the free clusters, and its folders by format
  Carved,         // a file found by its content: Location is its index among the engine's carved files
};

// A text in one allocation of its own, 8 bytes in the record and nothing more while it is empty:
// the few names whose Unicode form differs from the ANSI one.
class TCompactText {
 public:
  TCompactText() = default;
  TCompactText(const TCompactText& Other) { Assign(Other.View()); }
  TCompactText& operator=(const TCompactText& Other) {
    if (this != &Other) Assign(Other.View());
    return *this;
  }
  TCompactText(TCompactText&&) noexcept = default;
  TCompactText& operator=(TCompactText&&) noexcept = default;

  bool Empty() const { return !Data; }
  std::string_view View() const {
    if (!Data) return std::string_view();
    uint32_t Length;
    memcpy(&Length, Data.get(), sizeof(Length));
    return std::string_view(Data.get() + sizeof(Length), Length);
  }
  void Assign(std::string_view Text) {
    if (Text.empty()) {
      Data.reset();
      return;
    }
    const uint32_t Length = static_cast<uint32_t>(Text.size());
    Data.reset(new char[sizeof(Length) + Length]);
    memcpy(Data.get(), &Length, sizeof(Length));
    memcpy(Data.get() + sizeof(Length), Text.data(), Length);
  }
  void Clear() { Data.reset(); }

 private:
  std::unique_ptr<char[]> Data;  // the length (4 bytes), then the text
};

struct TFileRec {
  uint16_t Sequence = 0;        // NTFS: sequence number of the entry's MFT record
  uint16_t ParentSequence = 0;  // NTFS: sequence number in the parent reference
  uint64_t Size = 0;            // bytes that recovery writes (FAT: 32 bits on the disk)
  TFileRec* Parent = nullptr;
  TFileRec* FirstChild = nullptr;
  TFileRec* NextSibling = nullptr;
  std::string Name;       // in the ANSI code page, as the host's ANSI functions show it, unique among siblings
  std::string UpperName;  // Name in upper case; every comparison of ANSI names uses it
  uint32_t Location = 0;  // FAT: first cluster; NTFS: MFT record; NoLocation when none
  uint16_t AccessDate = 0, AccessTime = 0;
  uint16_t WriteDate = 0, WriteTime = 0;
  uint16_t CreateDate = 0, CreateTime = 0;
  uint8_t CreateTimeFine = 0;   // FAT: 10-ms units of the creation time
  uint8_t Erased = 0;
  uint8_t Attributes = 0;
  uint8_t Damage = 0;        // 0..100 percent of the entry's clusters now in use
  bool DamageKnown = true;   // false where nothing was measured: folders (NTFS), empty files, the rescan entry
  uint8_t Marks = 0;         // TEntryMark bits
  TSizeForm SizeForm = TSizeForm::None;
  TEntryKind Kind = TEntryKind::Found;
  TCompactText Unicode;  // see UnicodeName

  // The size as the engine read it, in decimal: what the listing and the property page show.
  std::string SizeText() const {
    switch (SizeForm) {
      case TSizeForm::None: return std::string();
      case TSizeForm::Zero: return "0";
      case TSizeForm::Unsigned: return std::to_string(Size);
    }
    return std::string();
  }
  // That text read as a number: what the host's listing gets in the find data's two halves.
  uint64_t SizeTextValue() const {
    return SizeForm == TSizeForm::Unsigned ? Size : 0;
  }

  // The name as the host's Unicode functions show it, in UTF-8: the name on the disk, unique among
  // siblings by the Unicode upper case (UnicodeUpperCase). Kept only where it is not Name byte
  // for byte, which covers every ASCII name.
  std::string_view UnicodeName() const { return Unicode.Empty() ? std::string_view(Name) : Unicode.View(); }
  void SetUnicodeName(std::string_view Text) {
    if (Text == std::string_view(Name))
      Unicode.Clear();
    else
      Unicode.Assign(Text);
  }
  // A new ANSI name that leaves the Unicode name as it was.
  void SetAnsiName(std::string Text) {
    if (Unicode.Empty() && Text != Name) Unicode.Assign(Name);
    Name = std::move(Text);
    if (Unicode.View() == std::string_view(Name)) Unicode.Clear();
  }
  // Both names at once, as an engine files a new entry; the caller sets UpperName.
  void SetNames(std::string Ansi, std::string_view Utf8) {
    Name = std::move(Ansi);
    SetUnicodeName(Utf8);
  }

  bool IsFolder() const { return (Attributes & AttrFolder) != 0; }
  bool HasMark(TEntryMark Mark) const { return (Marks & Mark) != 0; }
  // The attribute byte the host's listing gives the entry: its attributes, with AttrListedMark
  // when the engine marked it.
  uint8_t ListedAttributes() const { return static_cast<uint8_t>(Attributes | (Marks != 0 ? AttrListedMark : 0)); }
  // The host's listing shows no time for an existing folder, nor for what the engine made up.
  // A carved file shows the time its content keeps, when it keeps one.
  bool HasListedTime() const {
    if (Kind == TEntryKind::Carved) return WriteDate != 0;
    return Kind == TEntryKind::Found && !(Erased != 1 && IsFolder());
  }
};

// The name of the rescan entry that each NTFS folder shows, made of the text "Rescan this disk"
// in the interface language; the host tells the entry by it.
inline std::string RescanEntryText(const std::string& Text) { return " :: " + Text + " ::"; }

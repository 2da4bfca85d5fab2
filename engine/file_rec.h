// One entry of an engine's tree: a file or folder, erased or existing.
#pragma once

#include <cstdint>
#include <string>

enum : uint8_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrFolder = 0x10,
  AttrArchive = 0x20,
  AttrCompressed = 0x40,  // NTFS
  AttrEngineMark = 0x80,  // NTFS: encrypted; FAT: a folder already read, or a start found by type
};

constexpr uint32_t NoLocation = 0xFFFFFFFFu;
constexpr uint8_t DamageUnknown = 255;

// How an entry's size reads as text, as the engine took it from the disk. The text is made when
// it is shown, not kept with each of a scan's entries.
enum class TSizeForm : uint8_t {
  None,      // no size was read: empty
  Zero,      // "0": an NTFS file whose data is described in other records
  Unsigned,  // Size in decimal
  Signed,    // Size as a signed 32-bit number (NTFS)
};

// What an entry stands for: something found on the disk, or a folder or item the engine made up to
// show it (these have no dates of their own).
enum class TEntryKind : uint8_t {
  Found,        // a file or folder read from the volume
  BrokenLinks,  // the folder of entries whose parent folder is gone
  Orphan,       // one missing parent folder, inside BrokenLinks
  Rescan,       // the item that asks for the volume to be scanned again
};

struct TFileRec {
  uint16_t Sequence = 0;        // NTFS: sequence number of the entry's MFT record
  uint16_t ParentSequence = 0;  // NTFS: sequence number in the parent reference
  uint32_t Size = 0;            // bytes that recovery writes
  TFileRec* Parent = nullptr;
  TFileRec* FirstChild = nullptr;
  TFileRec* NextSibling = nullptr;
  std::string Name;       // as shown to the host, unique among siblings
  std::string UpperName;  // Name in upper case; every comparison uses it
  uint32_t Location = 0;  // FAT: first cluster; NTFS: MFT record; NoLocation when none
  uint16_t AccessDate = 0, AccessTime = 0;
  uint16_t WriteDate = 0, WriteTime = 0;
  uint16_t CreateDate = 0, CreateTime = 0;
  uint8_t CreateTimeFine = 0;   // FAT: 10-ms units of the creation time
  uint8_t Erased = 0;
  uint8_t Attributes = 0;
  uint8_t Damage = 0;  // 0..100 percent of clusters now in use; DamageUnknown; NTFS marks above 200
  TSizeForm SizeForm = TSizeForm::None;
  TEntryKind Kind = TEntryKind::Found;

  // The size as the engine read it, in decimal: what the listing and the property page show.
  std::string SizeText() const {
    switch (SizeForm) {
      case TSizeForm::None: return std::string();
      case TSizeForm::Zero: return "0";
      case TSizeForm::Unsigned: return std::to_string(Size);
      case TSizeForm::Signed: return std::to_string(static_cast<int32_t>(Size));
    }
    return std::string();
  }
  // That text read as a decimal number and cut to 32 bits, as the host's listing takes it.
  uint32_t SizeTextValue() const {
    return SizeForm == TSizeForm::Unsigned || SizeForm == TSizeForm::Signed ? Size : 0;
  }

  bool IsFolder() const { return (Attributes & AttrFolder) != 0; }
  // The host's listing shows no time for an existing folder, nor for what the engine made up.
  bool HasListedTime() const { return Kind == TEntryKind::Found && !(Erased != 1 && IsFolder()); }
};

// The name of the rescan entry that each NTFS folder shows, made of the text "Rescan this disk"
// in the interface language; the host tells the entry by it.
inline std::string RescanEntryText(const std::string& Text) { return " :: " + Text + " ::"; }

// The NTFS scan: every MFT record is read once; erased files and folders, and the existing folders
// they may lie in, become entries, which are then linked into one tree.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "../disk/dos_time.h"
#include "../engine/aligned_room.h"
#include "../engine/engine_host.h"
#include "../settings/text_ids.h"
#include "fixups.h"
#include "ntfs.h"
#include "../engine/unicode_text.h"
#include "ntfs_layout.h"

namespace {


constexpr uint32_t FirstUserRecord = 17;
constexpr uint32_t RootRecord = 5;
constexpr uint32_t BatchRecords = 50;
constexpr uint32_t BatchesPerRead = 2;

}  // namespace

namespace {

// The name of a $FILE_NAME value, converted from the record's bytes: Ansi in the ANSI code page,
// Utf8 left empty when the name is all ASCII (its Unicode name is then the ANSI one). A damaged
// name may hold U+0000, which would end it wherever it is passed on, or no unit at all: "_"
// stands in for each U+0000, and is the name of 0 units.
void TakeName(TEngineHost& Host, const TByteReader& Name, std::string& Ansi, std::string& Utf8) {
  char16_t Units[255];
  size_t Chars = std::min<size_t>(Name.Length() / 2, 255);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (Chars != 0) memcpy(Units, Name.Bytes(), 2 * Chars);
#else
  for (size_t i = 0; i < Chars; ++i) Units[i] = static_cast<char16_t>(Name.U16(2 * i));
#endif
  if (Chars == 0) Units[Chars++] = u'_';
  for (size_t i = 0; i < Chars; ++i)
    if (Units[i] == 0) Units[i] = u'_';
  Ansi = Host.WideToAnsi(Units, Chars);
  char16_t Any = 0;
  for (size_t i = 0; i < Chars; ++i) Any |= Units[i];
  if (Any >= 0x80)
    Utf8 = Utf16ToUtf8(Units, Chars);
  else
    Utf8.clear();
}

// Bits set in the bitmap from Index on, Count of them, never past its end.
uint64_t CountBits(const TBitsMap& Map, uint64_t Index, uint64_t Count) {
  if (Index >= Map.BitCount) return 0;
  Count = std::min<uint64_t>(Count, Map.BitCount - Index);
  uint64_t Used = 0;
  const uint8_t* Bytes = Map.Data();
  while (Count > 0 && Index % 8 != 0) Used += Map.GetBit(static_cast<uint32_t>(Index++)), --Count;
  while (Count >= 8) Used += static_cast<uint64_t>(__builtin_popcount(Bytes[Index / 8])), Index += 8, Count -= 8;
  while (Count > 0) Used += Map.GetBit(static_cast<uint32_t>(Index++)), --Count;
  return Used;
}

}  // namespace

void TNTFS::PrepareFilesFoundLine() {
  // The count changes with every file found: the text is filled once with a mark in its place,
  // and split there.
  TTextArg Count(0);
  Count.Text = "\x01";
  const std::string Line = Host.FormatText(TXT_FILES_FOUND, {DriveLetter, Count});
  const size_t d = Line.find('\x01');
  FilesFoundNumber = d != std::string::npos;
  FilesFoundHead = FilesFoundNumber ? Line.substr(0, d) : Line;
  FilesFoundTail = FilesFoundNumber ? Line.substr(d + 1) : std::string();
  FilesFoundText = FilesFoundHead;
}

const std::string& TNTFS::FilesFoundLine(int32_t Count) {
  // Made again for every file found: in the same string, which stops growing at once.
  if (!FilesFoundNumber) return FilesFoundHead;
  char Digits[12];
  char* At = Digits + sizeof(Digits);
  uint32_t Value = static_cast<uint32_t>(Count < 0 ? -static_cast<int64_t>(Count) : Count);
  do {
    *--At = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  if (Count < 0) *--At = '-';
  FilesFoundText.resize(FilesFoundHead.size());
  FilesFoundText.append(At, static_cast<size_t>(Digits + sizeof(Digits) - At));
  FilesFoundText.append(FilesFoundTail);
  return FilesFoundText;
}

int TNTFS::ScanPercent(uint64_t Index, uint32_t RecordCount) {
  // An MFT of less than one record is as good as read.
  if (RecordCount == 0 || Index >= RecordCount) return 100;
  const uint64_t Scaled = Index * 100, Whole = Scaled / RecordCount, Rest = Scaled % RecordCount;
  uint64_t Percent = Whole;
  if (2 * Rest > RecordCount || (2 * Rest == RecordCount && Whole % 2 == 1)) ++Percent;
  return static_cast<int>(std::min<uint64_t>(Percent, 100));
}

bool TNTFS::ScanPath(const std::string&, TScanMode Mode) {
  // One scan reads every folder.
  if (Scanned && Mode == TScanMode::KeepTree) return true;
  if (!OpenVolume()) return Scanned;
  PrepareFilesFoundLine();
  Host.BeginScanDialog(*this, Host.Text(TXT_SCANNING_MFT), FilesFoundLine(0));
  SetCancelled(false);
  Entries.ClearAndDispose();
  FilesFound = 0;
  Root.FirstChild = nullptr;
  Current = nullptr;
  Scanned = ScanVolume();
  Host.EndScanDialog();
  CloseVolume();
  return Scanned;
}

bool TNTFS::ScanVolume() {
  Host.SetProgressPercent(0);
  Host.ProcessProgressMessages();
  MftRuns.clear();
  VolumeBitmap.reset();
  // Record 0 first: the bitmap's record is then read through the MFT's runs.
  const bool MftRead = ReadSystemRecord(0);
  if (!ReadSystemRecord(6) || VolumeBitmap == nullptr) {
    Host.Message(Host.Text(TXT_ERROR), Host.Text(TXT_DRIVE_MAP));
    return false;
  }
  if (!MftRead) return false;
  ScanMft();
  BuildTree();
  AddRescanEntries();
  return true;
}

void TNTFS::ScanMft() {
  Pending.clear();
  PendingParents.clear();
  PendingNameless = 0;
  Extensions.clear();
  ExtensionNames.clear();
  ExtensionCounts.clear();
  ListedCounts.clear();
  ReadMftRecords();
  // Also after Escape: what was read so far gets its names and damage.
  DamageFromExtensions();
  NameFromExtensions();
}

void TNTFS::ReadMftRecords() {
  // The batches of BatchRecords records are read BatchesPerRead at a time, by their place in the
  // MFT's stream (one read for each run a group lies in, so that a record that straddles two
  // runs is read whole); only when such a request fails are its batches read one by one, so
  // that an unreadable batch skips its own records alone.
  if (SectorsPerRecord == 0) return;
  const uint64_t Records = MftRecordsCovered();
  std::vector<uint8_t> Memory;
  uint8_t* Group = AlignedRoom(Memory, static_cast<size_t>(BatchesPerRead) * BatchRecords * BytesPerRecord);
  uint64_t i = 0;
  while (i < Records) {
    const uint64_t GroupRecords = std::min<uint64_t>(static_cast<uint64_t>(BatchesPerRead) * BatchRecords, Records - i);
    const bool Whole = ReadMftSectors(i * SectorsPerRecord, GroupRecords * SectorsPerRecord, Group);
    uint64_t Done = 0;
    while (Done < GroupRecords) {
      const uint64_t k = std::min<uint64_t>(BatchRecords, GroupRecords - Done);
      uint8_t* Batch = Group + Done * BytesPerRecord;
      if (Whole || ReadMftSectors((i + Done) * SectorsPerRecord, k * SectorsPerRecord, Batch)) {
        for (uint64_t j = 0; j < k; ++j) {
          const uint64_t Index = i + Done + j;
          Host.SetProgressPercent(ScanPercent(Index, MftRecordCount));
          if (Index % 20 == 0) {
            Host.ProcessProgressMessages();
            if (Cancelled) return;
          }
          // Record numbers are 32 bits wide in the entries: the scan stops where they end.
          if (Index > UINT32_MAX) return;
          AddScannedRecord(static_cast<uint32_t>(Index), Batch + j * BytesPerRecord);
        }
      }
      Done += k;
    }
    i += GroupRecords;
  }
}

void TNTFS::DamageFromExtensions() {
  for (auto& [Entry, Own] : ListedCounts) {
    auto Found = ExtensionCounts.find(Entry->Location | static_cast<uint64_t>(Entry->Sequence) << NtfsReference::SequenceShift);
    if (Found == ExtensionCounts.end()) continue;
    std::vector<TExtensionCount>& Pieces = Found->second;
    std::sort(Pieces.begin(), Pieces.end(),
              [](const TExtensionCount& a, const TExtensionCount& b) { return a.FirstVcn < b.FirstVcn; });
    // As the data is read: pieces in VCN order while they go on where the runs so far end.
    TDataCount Sum = Own;
    for (const TExtensionCount& p : Pieces) {
      if (!Sum.Whole) break;
      if (p.FirstVcn != Sum.EndVcn) {
        if (p.FirstVcn < Sum.EndVcn) continue;
        break;
      }
      Sum.Total += p.Count.Total;
      Sum.Used += p.Count.Used;
      Sum.EndVcn = p.Count.EndVcn;
      Sum.Whole = p.Count.Whole;
    }
    const uint64_t Missing = ClustersPastRuns(Entry->Size, Sum.EndVcn);
    Entry->Damage = DamageOf(Sum.Total + Missing, Sum.Used + Missing);
  }
  ListedCounts.clear();
  ExtensionCounts.clear();
}

void TNTFS::NameFromExtensions() {
  // Base records whose name lies in an extension record get it from there; the others, still
  // without a name, are not listed.
  if (PendingNameless == 0) {
    ExtensionNames.clear();
    return;
  }
  size_t Kept = 0;
  for (size_t i = 0; i < Pending.size(); ++i) {
    TFileRec& E = *Pending[i];
    if (E.Name.empty()) {
      auto Found = ExtensionNames.find(E.Location | static_cast<uint64_t>(E.Sequence) << NtfsReference::SequenceShift);
      if (Found == ExtensionNames.end()) continue;
      E.SetNames(Found->second.Name, Found->second.Unicode);
      E.UpperName = Host.UpperCase(E.Name);
      PendingParents[i] = static_cast<uint32_t>(Found->second.ParentReference);
      E.ParentSequence = static_cast<uint16_t>(Found->second.ParentReference >> NtfsReference::SequenceShift);
      if (!E.IsFolder()) {
        ++FilesFound;
        Host.SetScanLine(FilesFoundLine(FilesFound));
      }
    }
    if (Kept != i) {
      Pending[Kept] = std::move(Pending[i]);
      PendingParents[Kept] = PendingParents[i];
    }
    ++Kept;
  }
  Pending.resize(Kept);
  PendingParents.resize(Kept);
  ExtensionNames.clear();
}

bool TNTFS::WalkExtension(uint8_t* Record, uint64_t& Base, const TAttributeHandler& Handler) const {
  TRecordHeader Header;
  if (Record == nullptr || !ParseRecordHeader(Record, BytesPerRecord, Header) || !Header.IsExtension() ||
      Header.FirstAttribute > BytesPerRecord)
    return false;
  if (!ApplyFixups(Record, BytesPerRecord)) return false;
  Base = Header.BaseRecord;
  return WalkAttributes(Record, BytesPerRecord, Handler);
}

void TNTFS::AddScannedRecord(uint32_t Index, uint8_t* Record) {
  TRecordHeader Header;
  if (!ParseRecordHeader(Record, BytesPerRecord, Header)) return;
  // Of the system records only the folders in use but the root ($Extend) become entries, existing
  // folders like the others, so that the files in them are filed where they are.
  if (Index < FirstUserRecord &&
      (Index == RootRecord || Header.IsExtension() || !Header.IsDirectory() || !Header.InUse()))
    return;
  if (Header.IsExtension()) {
    const uint64_t BaseRecord = Header.BaseRecord & NtfsReference::RecordMask;
    // Its own record number or one past the MFT is no base record; the list stays within the
    // MFT's records, as each record is seen once.
    if (BaseRecord == Index || BaseRecord >= UINT32_MAX) return;
    uint64_t Base = 0;
    TExtensionName Named;
    std::vector<TExtensionCount> Pieces;
    const bool Walked = WalkExtension(Record, Base, [&](const TAttribute& a) {
      if (a.Type == NtfsType::Data && a.NonResident && !a.Named()) {
        const TRunList Runs = DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), VolumeClusters, a.StartingVcn);
        TExtensionCount p;
        p.FirstVcn = a.StartingVcn;
        CountUsedClusters(Runs, p.Count.Total, p.Count.Used);
        p.Count.EndVcn = Runs.Runs.empty() ? a.StartingVcn : Runs.Clusters();
        p.Count.Whole = Runs.Valid() && !Runs.Runs.empty();
        Pieces.push_back(p);
      }
      TFileNameHead Name;
      if (a.Type == NtfsType::FileName && !a.NonResident && ParseFileNameHead(a.Value, Name) &&
          Name.Namespace != NtfsFileName::NamespaceDos && Name.Name.Length() != 0) {
        TakeName(Host, Name.Name, Named.Name, Named.Unicode);
        Named.ParentReference = Name.ParentReference;
      }
      return true;
    });
    Extensions[static_cast<uint32_t>(BaseRecord)].push_back(Index);
    if (!Named.Name.empty()) ExtensionNames.emplace(Header.BaseRecord, std::move(Named));
    // A damaged record's runs are not read either.
    if (Walked && !Pieces.empty()) {
      std::vector<TExtensionCount>& Known = ExtensionCounts[Header.BaseRecord];
      Known.insert(Known.end(), Pieces.begin(), Pieces.end());
    }
    return;
  }
  // Existing files are not listed (ParseScanRecord would refuse the record): no entry is made.
  if (!Header.IsDirectory() && Header.InUse() && Index < MftRecordCount) return;
  auto Entry = std::make_unique<TFileRec>();
  Entry->Location = Index;
  uint32_t ParentRecord = 0;
  TDataCount Count;
  if (!ParseScanRecord(Record, *Entry, ParentRecord, &Count)) return;
  // Its runs, and its name, may go on in extension records, which the scan may meet later.
  if (Entry->Name.empty() && !Count.Listed) return;
  if (Count.Listed && !Entry->IsFolder()) ListedCounts.emplace_back(Entry.get(), Count);
  if (Entry->Name.empty()) {
    Pending.push_back(std::move(Entry));
    PendingParents.push_back(0);
    ++PendingNameless;
    return;
  }
  const bool IsFile = !Entry->IsFolder();
  Pending.push_back(std::move(Entry));
  PendingParents.push_back(ParentRecord);
  if (IsFile) {
    ++FilesFound;
    Host.SetScanLine(FilesFoundLine(FilesFound));
  }
}

void TNTFS::CountUsedClusters(const TRunList& Runs, uint64_t& Total, uint64_t& Used) const {
  Total = 0;
  Used = 0;
  if (VolumeBitmap == nullptr) return;
  const uint64_t Bits = VolumeBitmap->BitCount;
  for (const TRun& r : Runs.Runs) {
    // Clusters the volume bitmap does not cover (past the volume's end, or past a $Bitmap
    // shorter than the volume) cannot be judged: they count for nothing.
    if (r.Sparse || r.Lcn >= Bits) continue;
    const uint64_t Inside = std::min<uint64_t>(r.Inside(), Bits - r.Lcn);
    Total += Inside;
    Used += CountBits(*VolumeBitmap, r.Lcn, Inside);
  }
}

uint8_t TNTFS::DamageOf(uint64_t Total, uint64_t Used) {
  if (Total == 0 || Used == 0) return 0;
  return static_cast<uint8_t>(std::max<uint64_t>(1, Used * 100 / Total));
}

uint64_t TNTFS::ClustersPastRuns(uint64_t Size, uint64_t EndVcn) const {
  if (BytesPerCluster == 0) return 0;
  const uint64_t Clusters = Size / BytesPerCluster + (Size % BytesPerCluster != 0 ? 1 : 0);
  return Clusters > EndVcn ? Clusters - EndVcn : 0;
}

bool TNTFS::ParseScanRecord(uint8_t* Record, TFileRec& Entry, uint32_t& ParentRecord, TDataCount* Count) {
  std::string UnicodeName;
  TDataCount Own;
  TRecordHeader Header;
  if (!ParseRecordHeader(Record, BytesPerRecord, Header)) return false;
  const bool Folder = Header.IsDirectory();
  Entry.Attributes = Folder ? AttrFolder : 0;
  Entry.Erased = (!Header.InUse() || Entry.Location >= MftRecordCount) ? 1 : 0;
  // Existing files are not listed; existing folders hold the erased items below them.
  if (!Folder && !Entry.Erased) return false;
  Entry.Sequence = Header.SequenceNumber;
  if (Entry.Erased && Entry.Location < MftRecordCount) {
    // Deleting a file raises its record's sequence number; its references carry the old one.
    Entry.Sequence = static_cast<uint16_t>(Entry.Sequence - 1);
    if (Entry.Sequence == 0) Entry.Sequence = 0xFFFF;
  }
  bool DataSeen = false;
  const bool Walked = WalkRecord(Record, [&](const TAttribute& a) {
    switch (a.Type) {
      case NtfsType::StandardInformation: {
        TStandardInfoValue Info;
        if (a.NonResident || !ParseStandardInfo(a.Value, Info)) break;
        // The three times are often the same: each is converted once.
        FileTimeToDos(DayMemo, Info.CreationTime, Entry.CreateDate, Entry.CreateTime);
        if (Info.ModificationTime == Info.CreationTime) {
          Entry.WriteDate = Entry.CreateDate;
          Entry.WriteTime = Entry.CreateTime;
        } else {
          FileTimeToDos(DayMemo, Info.ModificationTime, Entry.WriteDate, Entry.WriteTime);
        }
        if (Info.AccessTime == Info.ModificationTime) {
          Entry.AccessDate = Entry.WriteDate;
          Entry.AccessTime = Entry.WriteTime;
        } else if (Info.AccessTime == Info.CreationTime) {
          Entry.AccessDate = Entry.CreateDate;
          Entry.AccessTime = Entry.CreateTime;
        } else {
          FileTimeToDos(DayMemo, Info.AccessTime, Entry.AccessDate, Entry.AccessTime);
        }
        Entry.Attributes |= static_cast<uint8_t>(Info.FileAttributes & 0xFF);
        if (Info.FileAttributes & 0x0800) Entry.Attributes |= AttrCompressed;
        if (Info.FileAttributes & 0x4000) Entry.Marks |= MarkEncrypted;
        break;
      }
      case NtfsType::AttributeList:
        if (!Folder) Entry.SizeForm = TSizeForm::Zero;
        Own.Listed = true;
        break;
      case NtfsType::FileName: {
        TFileNameHead Name;
        if (a.NonResident || !ParseFileNameHead(a.Value, Name) || Name.Namespace == NtfsFileName::NamespaceDos) break;
        TakeName(Host, Name.Name, Entry.Name, UnicodeName);
        Entry.SetUnicodeName(UnicodeName);
        Entry.UpperName = Host.UpperCase(Entry.Name);
        ParentRecord = static_cast<uint32_t>(Name.ParentReference);
        Entry.ParentSequence = static_cast<uint16_t>(Name.ParentReference >> NtfsReference::SequenceShift);
        break;
      }
      case NtfsType::Data:
        // Named streams are not the file's contents.
        if (a.Named() || DataSeen) break;
        DataSeen = true;
        if (a.NonResident) {
          Entry.Size = a.DataSize;
          Entry.SizeForm = TSizeForm::Unsigned;
          DecodeRunList(a.RunList.Bytes(), a.RunList.Length(), VolumeClusters, 0, ScanRuns);
          CountUsedClusters(ScanRuns, Own.Total, Own.Used);
          Own.EndVcn = ScanRuns.Clusters();
          Own.Whole = ScanRuns.Valid();
          const uint64_t Missing = ClustersPastRuns(Entry.Size, Own.EndVcn);
          Entry.Damage = DamageOf(Own.Total + Missing, Own.Used + Missing);
        } else {
          Entry.Size = a.Value.Length();
          Entry.SizeForm = TSizeForm::Unsigned;
          Entry.Damage = 0;
          Own.Whole = false;  // a resident value goes on in no extension record
        }
        return false;
      case NtfsType::IndexRoot:
        if (!a.NonResident) Entry.Size = a.Value.U32(0x14) - 16;
        break;
      case NtfsType::IndexAllocation:
        if (a.NonResident) Entry.Size = a.DataSize;
        break;
      default:
        break;
    }
    return true;
  });
  // A folder's clusters are its index: no damage is measured.
  if (Walked && Folder) {
    Entry.Damage = 0;
    Entry.DamageKnown = false;
  }
  if (Count != nullptr) *Count = Own;
  if (Folder) Entry.SizeForm = TSizeForm::None;
  return Walked;
}

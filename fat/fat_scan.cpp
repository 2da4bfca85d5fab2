// The lazy scan of FAT folders: each folder along a listed path is read once and its erased
// entries (and existing folders) are filed in the tree.
#include "../engine/engine_host.h"
#include "../engine/scan_limits.h"
#include "fat.h"

namespace {

// The latest DOS time there is: 23:59:58.
constexpr uint16_t MaxDosTime = 0xBF7D;

// An erased folder pointing at the first cluster of a folder above it would show that folder
// again inside itself, without end.
bool LeadsBackUp(const TFileRec* Folder) {
  if (Folder->Location <= 2) return false;
  for (const TFileRec* Up = Folder->Parent; Up != nullptr; Up = Up->Parent)
    if (Up->Location == Folder->Location) return true;
  return false;
}

}  // namespace

void TFAT::AddEntry(TFileRec* Rec) {
  if (!Rec->IsFolder()) Rec->Erased = 1;
  Entries.MakeUniqueName(Rec);
  Entries.AddChild(Rec);
  ++FileCount;
}

void TFAT::ParseDirectory(const std::vector<uint8_t>& Bytes, bool IsRoot, TFileRec* Folder) {
  const TByteReader Data(Bytes.data(), Bytes.size() / FatDirEntry::Size * FatDirEntry::Size);
  size_t Cursor = IsRoot ? 0 : 2 * FatDirEntry::Size;  // a subfolder begins with "." and ".."
  while (Data.Has(Cursor, FatDirEntry::Size)) {
    if (Data.U8(Cursor) == FatDirEntry::EndMark || Cancelled) return;
    std::string LongName;
    if (Data.U8(Cursor + FatDirEntry::Attributes) == FatDirEntry::LongNameAttributes) {
      LongName = AssembleLongName(Data, Cursor);
      if (!Data.Has(Cursor, FatDirEntry::Size)) return;
    }
    const TByteReader Entry = Data.Sub(Cursor, FatDirEntry::Size);
    Cursor += FatDirEntry::Size;
    const uint8_t Attributes = Entry.U8(FatDirEntry::Attributes);
    const bool IsFolder = (Attributes & AttrFolder) != 0;
    const bool ErasedMark = Entry.U8(FatDirEntry::Name) == FatDirEntry::ErasedMark;
    // Existing files are never listed.
    if (!IsFolder && !ErasedMark && !Folder->Erased) continue;
    if (!ParseShortName(Entry, LongName)) continue;

    const uint32_t Size = Entry.U32(FatDirEntry::FileSize);
    uint32_t Cluster = Entry.U16(FatDirEntry::FirstClusterLow);
    if (FatType == Fat32) Cluster |= static_cast<uint32_t>(Entry.U16(FatDirEntry::FirstClusterHigh)) << 16;
    const uint16_t CreateTime = Entry.U16(FatDirEntry::CreateTime), WriteTime = Entry.U16(FatDirEntry::WriteTime);
    const uint16_t CreateDate = Entry.U16(FatDirEntry::CreateDate), WriteDate = Entry.U16(FatDirEntry::WriteDate);
    const uint16_t AccessDate = Entry.U16(FatDirEntry::AccessDate);
    const uint8_t Fine = Entry.U8(FatDirEntry::CreateTimeFine);

    const bool ClusterOk =
        (Cluster >= 2 && static_cast<uint64_t>(Size / BytesPerCluster) + Cluster + 1 < ClusterCount) ||
        (Cluster == 0 && Size == 0 && !IsFolder);
    const uint16_t MaxDate = SearchLimits.MaxDate;
    if (!ClusterOk || Attributes > 0x3F || Fine > 199 || CreateDate > MaxDate || AccessDate > MaxDate ||
        WriteDate > MaxDate || CreateTime > MaxDosTime || WriteTime > MaxDosTime)
      continue;

    auto* Rec = new TFileRec;
    Rec->Name = LongName;
    Rec->UpperName = EngineHost().UpperCase(LongName);
    Rec->SizeText = std::to_string(Size);
    Rec->Size = IsFolder ? 0 : Size;
    Rec->Location = Cluster;
    Rec->CreateTimeFine = Fine;
    Rec->CreateTime = CreateTime;
    Rec->CreateDate = CreateDate;
    Rec->AccessDate = AccessDate;
    Rec->WriteTime = WriteTime;
    Rec->WriteDate = WriteDate;
    Rec->Attributes = Attributes;
    Rec->Erased = (ErasedMark || Folder->Erased || !IsFolder) ? 1 : 0;
    Rec->Parent = Folder;
    AddEntry(Rec);
  }
}

bool TFAT::ScanPath(const std::string& Path) {
  if (!OpenVolume()) return false;
  SetCancelled(false);
  bool Result = false;
  TFileRec* Folder = &Root;
  Root.Erased = 0;
  std::vector<uint8_t> Data;
  if ((Root.Attributes & AttrEngineMark) == 0 && !ReadRootDirectory(Data)) {
    CloseVolume();
    return false;
  }
  std::string Rest = Path.size() > 3 ? Path.substr(3) : std::string();
  bool IsRoot = true;
  for (;;) {
    if ((Folder->Attributes & AttrEngineMark) == 0 && !Data.empty()) ParseDirectory(Data, IsRoot, Folder);
    Data.clear();
    IsRoot = false;
    Folder->Attributes |= AttrEngineMark;
    if (Rest.empty()) {
      Result = true;
      break;
    }
    const size_t Slash = Rest.find('\\');
    const std::string Name = Rest.substr(0, Slash);
    Rest = Slash == std::string::npos ? std::string() : Rest.substr(Slash + 1);
    if (!FindSubfolder(Folder, Name)) break;
    if (Folder->Attributes & AttrEngineMark) continue;
    if (Folder->Erased) {
      // The folder's cluster now holds existing data, or the folder leads back to one above it:
      // it is shown empty.
      if (GetFatEntry(Folder->Location) != 0 || LeadsBackUp(Folder)) continue;
      if (!ReadChain(Folder->Location, true, Data)) break;
    } else if (!ReadChain(Folder->Location, false, Data)) {
      break;
    }
  }
  CloseVolume();
  return Result;
}

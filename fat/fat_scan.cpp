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

uint32_t TFAT::FirstCluster(const TByteReader& Entry) const {
  uint32_t Cluster = Entry.U16(FatDirEntry::FirstClusterLow);
  if (FatType == Fat32) Cluster |= static_cast<uint32_t>(Entry.U16(FatDirEntry::FirstClusterHigh)) << 16;
  return Cluster;
}

bool TFAT::Plausible(const TByteReader& Entry) const {
  const uint32_t Size = Entry.U32(FatDirEntry::FileSize);
  const uint32_t Cluster = FirstCluster(Entry);
  const uint8_t Attributes = Entry.U8(FatDirEntry::Attributes);
  const bool IsFolder = (Attributes & AttrFolder) != 0;
  const bool ClusterOk = BytesPerCluster != 0 &&
                         ((Cluster >= 2 && static_cast<uint64_t>(Size / BytesPerCluster) + Cluster + 1 < ClusterCount) ||
                          (Cluster == 0 && Size == 0 && !IsFolder));
  const uint16_t MaxDate = SearchLimits.MaxDate;
  return ClusterOk && Attributes <= 0x3F && Entry.U8(FatDirEntry::CreateTimeFine) <= 199 &&
         Entry.U16(FatDirEntry::CreateDate) <= MaxDate && Entry.U16(FatDirEntry::AccessDate) <= MaxDate &&
         Entry.U16(FatDirEntry::WriteDate) <= MaxDate && Entry.U16(FatDirEntry::CreateTime) <= MaxDosTime &&
         Entry.U16(FatDirEntry::WriteTime) <= MaxDosTime;
}

bool TFAT::LooksLikeDirectory(const std::vector<uint8_t>& Cluster) const {
  const TByteReader Data(Cluster.data(), Cluster.size());
  size_t Entries = 0;
  for (size_t At = 0; Data.Has(At, FatDirEntry::Size); At += FatDirEntry::Size) {
    const TByteReader Entry = Data.Sub(At, FatDirEntry::Size);
    if (Entry.U8(0) == FatDirEntry::EndMark) break;
    ++Entries;
    if (Entry.U8(FatDirEntry::Attributes) == FatDirEntry::LongNameAttributes) {
      // A long-name entry has no cluster of its own.
      if (Entry.U16(FatDirEntry::FirstClusterLow) != 0) return false;
      continue;
    }
    // The 8.3 fields of a real entry are padded with spaces, never with control bytes.
    for (size_t i = 0; i < 11; ++i)
      if (Entry.U8(i) < 0x20 && !(i == 0 && Entry.U8(0) == 0x05)) return false;
    std::string Name;
    if (!ParseShortName(Entry, Name) || !Plausible(Entry)) return false;
  }
  return Entries > 0;
}

bool TFAT::HasEndMark(const uint8_t* Cluster, size_t Size) {
  for (size_t At = 0; At + FatDirEntry::Size <= Size; At += FatDirEntry::Size)
    if (Cluster[At] == FatDirEntry::EndMark) return true;
  return false;
}

void TFAT::ReadErasedFolder(uint32_t Start, std::vector<uint8_t>& Data) {
  if (!ReadChain(Start, true, Data)) return;
  // The chain of an erased folder is gone. Its further clusters, if it had any, are most likely the
  // next free ones, as for a file in smart mode: they are taken for as long as they still read as
  // directory data and the folder has not ended yet.
  std::vector<uint8_t> Next;
  uint32_t c = Start;
  while (Data.size() + BytesPerCluster <= MaxChainBytes && !HasEndMark(Data.data() + Data.size() - BytesPerCluster, BytesPerCluster)) {
    do ++c;
    while (c <= ClusterCount + 1 && GetFatEntry(c) != 0);
    if (c > ClusterCount + 1 || !ReadChain(c, true, Next) || !LooksLikeDirectory(Next)) break;
    Data.insert(Data.end(), Next.begin(), Next.end());
  }
}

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

    if (!Plausible(Entry)) continue;
    const uint32_t Size = Entry.U32(FatDirEntry::FileSize);
    const uint32_t Cluster = FirstCluster(Entry);
    const uint16_t CreateTime = Entry.U16(FatDirEntry::CreateTime), WriteTime = Entry.U16(FatDirEntry::WriteTime);
    const uint16_t CreateDate = Entry.U16(FatDirEntry::CreateDate), WriteDate = Entry.U16(FatDirEntry::WriteDate);
    const uint16_t AccessDate = Entry.U16(FatDirEntry::AccessDate);
    const uint8_t Fine = Entry.U8(FatDirEntry::CreateTimeFine);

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
      // Its start cluster may have lost its upper half: find it by its "." entry.
      MatchFolder(*Folder);
      // The folder's cluster now holds existing data, or the folder leads back to one above it:
      // it is shown empty.
      if (GetFatEntry(Folder->Location) != 0 || LeadsBackUp(Folder)) continue;
      ReadErasedFolder(Folder->Location, Data);
      if (Data.empty()) break;
    } else if (!ReadChain(Folder->Location, false, Data)) {
      break;
    }
  }
  CloseVolume();
  return Result;
}

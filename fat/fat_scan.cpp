// The lazy scan of FAT folders: each folder along a listed path is read once and its erased
// entries (and existing folders) are filed in the tree.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "../disk/dos_time.h"
#include "../engine/engine_host.h"
#include "fat.h"
#include "../engine/unicode_text.h"

namespace {

// An erased folder pointing at the first cluster of a folder above it would show that folder
// again inside itself, without end. Only the folders above whose Location is a cluster count:
// the root of FAT12 and FAT16 lies outside the clusters, and its Location is a sector number.
bool LeadsBackUp(const TFileRec* Folder, const TFileRec* Root, bool RootIsCluster) {
  for (const TFileRec* Up = Folder->Parent; Up != nullptr; Up = Up->Parent)
    if ((Up != Root || RootIsCluster) && Up->Location == Folder->Location) return true;
  return false;
}

// A date the form can hold but no clock writes is garbage; 0 is no date at all (a system that
// keeps no creation or access date leaves it so).
bool PossibleDate(uint16_t Date) { return Date == 0 || IsCalendarDate(Date); }

// Hundredths of a second added to the creation time: two seconds at most.
constexpr uint8_t MaxCreateTimeFine = 199;

// The "." and ".." entries at the start of every subfolder: they name the folder and its parent,
// never an entry of their own.
bool IsDotEntry(const TByteReader& Entry) {
  if (Entry.U8(FatDirEntry::Name) != '.') return false;
  static const char Dot[] = ".          ", DotDot[] = "..         ";
  bool IsDot = true, IsDotDot = true;
  for (size_t i = 0; i < 11; ++i) {
    const uint8_t c = Entry.U8(FatDirEntry::Name + i);
    IsDot = IsDot && c == static_cast<uint8_t>(Dot[i]);
    IsDotDot = IsDotDot && c == static_cast<uint8_t>(DotDot[i]);
  }
  return IsDot || IsDotDot;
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
  // Its clusters, one at least, lie in the data area: clusters 2 to ClusterCount + 1.
  if (BytesPerCluster == 0) return false;
  const uint64_t Clusters = std::max<uint64_t>(1, (static_cast<uint64_t>(Size) + BytesPerCluster - 1) / BytesPerCluster);
  const bool ClusterOk = (Cluster >= 2 && Cluster + Clusters - 1 <= static_cast<uint64_t>(ClusterCount) + 1) ||
                         (Cluster == 0 && Size == 0 && !IsFolder);
  // Any date the form holds may be right, a clock set ahead's too; impossible ones are not.
  return ClusterOk && Attributes <= 0x3F && Entry.U8(FatDirEntry::CreateTimeFine) <= MaxCreateTimeFine &&
         PossibleDate(Entry.U16(FatDirEntry::CreateDate)) && PossibleDate(Entry.U16(FatDirEntry::AccessDate)) &&
         PossibleDate(Entry.U16(FatDirEntry::WriteDate)) && IsClockTime(Entry.U16(FatDirEntry::CreateTime)) &&
         IsClockTime(Entry.U16(FatDirEntry::WriteTime));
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
    TFatName Name;
    if (!Names.ParseShortName(Entry, Name) || !Plausible(Entry)) return false;
  }
  return Entries > 0;
}

bool TFAT::HasEndMark(const uint8_t* Cluster, size_t Size) {
  for (size_t At = 0; At + FatDirEntry::Size <= Size; At += FatDirEntry::Size)
    if (Cluster[At] == FatDirEntry::EndMark) return true;
  return false;
}

bool TFAT::ScanErasedFolder(uint32_t Start, TFileRec* Folder) {
  std::vector<uint8_t> Cluster;
  if (!ReadChain(Start, true, Cluster)) return false;
  TDirectoryParser Parser(*this, Folder, false);
  Parser.Feed(Cluster.data(), Cluster.size());
  // The chain of an erased folder is gone. Its further clusters, if it had any, are most likely the
  // next free ones, as for a file in smart mode: they are taken for as long as they still read as
  // directory data and the folder has not ended yet. A cluster that begins with "." and ".." is
  // the first of another folder (often its own subfolder, made right after it), never a part of
  // this one.
  size_t Bytes = Cluster.size();
  uint32_t c = Start;
  while (Bytes + BytesPerCluster <= MaxChainBytes && !HasEndMark(Cluster.data(), Cluster.size())) {
    do ++c;
    while (c <= ClusterCount + 1 && GetFatEntry(c) != 0);
    std::vector<uint8_t> Next;
    if (c > ClusterCount + 1 || !ReadChain(c, true, Next) || IsFolderStart(TByteReader(Next.data(), Next.size())) ||
        !LooksLikeDirectory(Next))
      break;
    Cluster.swap(Next);
    Parser.Feed(Cluster.data(), Cluster.size());
    Bytes += Cluster.size();
  }
  return true;
}

std::vector<uint32_t> TFAT::ChainClusters(uint32_t Start) {
  std::vector<uint32_t> Chain;
  if (BytesPerCluster == 0 || Start < 2 || Start > ClusterCount + 1) return Chain;
  const size_t MaxClusters = std::max<size_t>(1, MaxChainBytes / BytesPerCluster);
  std::unordered_set<uint32_t> Seen;
  uint32_t C = Start;
  for (;;) {
    Chain.push_back(C);
    Seen.insert(C);
    C = GetFatEntry(C);
    // The same stops as ReadChain's.
    if (C < 2 || C >= EndOfChain || C > ClusterCount + 1 || Seen.count(C) != 0 || Seen.size() >= MaxClusters)
      return Chain;
  }
}

bool TFAT::ScanChain(uint32_t Start, bool IsRoot, TFileRec* Folder, uint32_t& Bytes) {
  Bytes = 0;
  if (Folder->FirstChild != nullptr) {
    // Only a folder without entries can have them taken back: read it whole.
    std::vector<uint8_t> Data;
    const bool Ok = ReadChain(Start, false, Data);
    Bytes = static_cast<uint32_t>(Data.size());
    if (Ok && !Data.empty()) ParseDirectory(Data, IsRoot, Folder);
    return Ok;
  }
  const std::vector<uint32_t> Chain = ChainClusters(Start);
  if (Chain.empty()) return false;
  // Runs of contiguous clusters are read in pieces of about MaxPiece bytes, split evenly so that
  // no piece is much smaller than the others.
  constexpr size_t MaxPiece = 64 * 1024;
  const size_t PieceClusters = std::max<size_t>(1, MaxPiece / BytesPerCluster);
  const int32_t EntriesBefore = Entries.Count();
  const int32_t FiledBefore = FiledEntries;
  TDirectoryParser Parser(*this, Folder, IsRoot);
  std::vector<uint8_t> Piece;
  for (size_t i = 0; i < Chain.size();) {
    size_t Run = 1;
    while (i + Run < Chain.size() && Chain[i + Run] == Chain[i] + Run) ++Run;
    const size_t Pieces = (Run + PieceClusters - 1) / PieceClusters;
    for (size_t p = 0; p < Pieces; ++p) {
      const size_t First = i + Run * p / Pieces, Count = i + Run * (p + 1) / Pieces - First;
      Piece.resize(Count * BytesPerCluster);
      bool Ok = ReadSectors(ClusterToSector(Chain[First]), static_cast<uint32_t>(Count * SectorsPerCluster), Piece.data());
      if (!Ok && Count > 1) {
        // As ReadChain reads them: a piece that fails whole may still read cluster by cluster.
        Ok = true;
        for (size_t k = 0; Ok && k < Count; ++k)
          Ok = ReadSectors(ClusterToSector(Chain[First + k]), SectorsPerCluster, Piece.data() + k * BytesPerCluster);
      }
      if (!Ok) {
        ForgetInferences();
        Entries.DisposeChildren(Folder, EntriesBefore);
        FiledEntries = FiledBefore;
        Bytes = 0;
        return false;
      }
      Parser.Feed(Piece.data(), Piece.size());
      Bytes += static_cast<uint32_t>(Piece.size());
    }
    i += Run;
  }
  return true;
}

void TFAT::AddEntry(TFileRec* Rec) {
  if (!Rec->IsFolder()) Rec->Erased = 1;
  Entries.AddUniqueChild(Rec);
  ++FiledEntries;
}

void TFAT::ParseDirectory(const std::vector<uint8_t>& Bytes, bool IsRoot, TFileRec* Folder) {
  TDirectoryParser Parser(*this, Folder, IsRoot);
  Parser.Feed(Bytes.data(), Bytes.size());
}

void TFAT::TDirectoryParser::Feed(const uint8_t* Bytes, size_t Size) {
  size_t At = std::min(SkipBytes, Size);
  SkipBytes -= At;
  if (Stopped || At == Size) return;
  // An entry the last piece began.
  if (CarryBytes != 0) {
    const size_t Take = std::min(FatDirEntry::Size - CarryBytes, Size - At);
    memcpy(Carry + CarryBytes, Bytes + At, Take);
    CarryBytes += Take;
    At += Take;
    if (CarryBytes < FatDirEntry::Size) return;
    CarryBytes = 0;
    Step(TByteReader(Carry, FatDirEntry::Size));
  }
  const TByteReader Data(Bytes, Size);
  for (; !Stopped && Data.Has(At, FatDirEntry::Size); At += FatDirEntry::Size) Step(Data.Sub(At, FatDirEntry::Size));
  if (!Stopped && At < Size) {
    CarryBytes = Size - At;
    memcpy(Carry, Bytes + At, CarryBytes);
  }
}

void TFAT::TDirectoryParser::Step(const TByteReader& Entry) {
  const bool LongNameEntry = Entry.U8(FatDirEntry::Attributes) == FatDirEntry::LongNameAttributes;
  if (InLongName) {
    // Long-name entries go on until a short entry, which takes the name if it is a good one.
    if (LongNameEntry) {
      Engine.Names.PrependLongNamePart(Entry, LongName);
      if (Entry.U8(FatLongName::Checksum) != Checksum) Mismatch = true;
      return;
    }
    InLongName = false;
    // Each form of the long name is kept when it is a good name; the 8.3 name stands in for
    // the other. A name longer than any long name is no good in either.
    const bool Broken = Mismatch || LongName.Overlong;
    if (Broken || !Engine.Names.IsValidName(LongName.Ansi)) LongName.Ansi.clear();
    if (Broken || !Engine.Names.IsValidName(LongName.Units)) LongName.Units.clear();
    FileShortEntry(Entry);
    return;
  }
  if (Entry.U8(FatDirEntry::Name) == FatDirEntry::EndMark || Engine.Cancelled) {
    Stopped = true;
    return;
  }
  LongName.Clear();
  if (LongNameEntry) {
    InLongName = true;
    Checksum = Entry.U8(FatLongName::Checksum);
    Mismatch = false;
    Engine.Names.PrependLongNamePart(Entry, LongName);
    return;
  }
  FileShortEntry(Entry);
}

void TFAT::TDirectoryParser::FileShortEntry(const TByteReader& Entry) {
  const uint8_t Attributes = Entry.U8(FatDirEntry::Attributes);
  const bool IsFolder = (Attributes & AttrFolder) != 0;
  const bool ErasedMark = Entry.U8(FatDirEntry::Name) == FatDirEntry::ErasedMark;
  // Existing files are never listed.
  if (!IsFolder && !ErasedMark && !Folder->Erased) return;
  if (IsDotEntry(Entry)) return;
  if (!Engine.Names.ParseShortName(Entry, LongName)) return;

  if (!Engine.Plausible(Entry)) return;
  const uint32_t Size = Entry.U32(FatDirEntry::FileSize);

  auto* Rec = new TFileRec;
  Rec->UpperName = Engine.Host.UpperCase(LongName.Ansi);
  Rec->SetNames(std::move(LongName.Ansi), Utf16ToUtf8(LongName.Units));
  LongName.Clear();
  Rec->Size = IsFolder ? 0 : Size;
  Rec->SizeForm = TSizeForm::Unsigned;
  Rec->Location = Engine.FirstCluster(Entry);
  Rec->CreateTimeFine = Entry.U8(FatDirEntry::CreateTimeFine);
  Rec->CreateTime = Entry.U16(FatDirEntry::CreateTime);
  Rec->CreateDate = Entry.U16(FatDirEntry::CreateDate);
  Rec->AccessDate = Entry.U16(FatDirEntry::AccessDate);
  Rec->WriteTime = Entry.U16(FatDirEntry::WriteTime);
  Rec->WriteDate = Entry.U16(FatDirEntry::WriteDate);
  Rec->Attributes = Attributes;
  Rec->Erased = (ErasedMark || Folder->Erased || !IsFolder) ? 1 : 0;
  Rec->Parent = Folder;
  Engine.AddEntry(Rec);
}

bool TFAT::ScanPath(const std::string& Path, TScanMode) {
  if (!OpenVolume()) return false;
  SetCancelled(false);
  bool Result = false;
  TFileRec* Folder = &Root;
  Root.Erased = 0;
  std::vector<uint8_t> Data;
  if (!Root.HasMark(MarkFolderRead)) {
    bool Ok;
    if (FatType == Fat32) {
      // The root's chain is filed as it is read, like every existing folder's.
      Root.Location = TByteReader(BootSector.data(), BootSector.size()).U32(FatBoot::RootCluster);
      uint32_t Bytes = 0;
      Ok = ScanChain(Root.Location, true, &Root, Bytes);
      Root.Size = Bytes;
    } else {
      Ok = ReadRootDirectory(Data);
    }
    if (!Ok) {
      CloseVolume();
      return false;
    }
  }
  std::string Rest = Path.size() > 3 ? Path.substr(3) : std::string();
  bool IsRoot = true;
  for (;;) {
    if (!Folder->HasMark(MarkFolderRead) && !Data.empty()) ParseDirectory(Data, IsRoot, Folder);
    Data.clear();
    IsRoot = false;
    Folder->Marks |= MarkFolderRead;
    if (Rest.empty()) {
      Result = true;
      break;
    }
    const size_t Slash = Rest.find('\\');
    const std::string Name = Rest.substr(0, Slash);
    Rest = Slash == std::string::npos ? std::string() : Rest.substr(Slash + 1);
    if (!FindSubfolder(Folder, Name)) break;
    if (Folder->HasMark(MarkFolderRead)) continue;
    if (Folder->Erased) {
      // Its start cluster may have lost its upper half: find it by its "." entry, unless the user
      // switched folder matching off.
      const uint32_t Stored = Folder->Location;
      if (Options.FolderMatch && MatchFolder(*Folder) && Folder->Location != Stored)
        StartDecisions[Folder] = TStartDecision{Folder->Location, TStartFound::Folder, {}};
      // The folder's cluster now holds existing data, or the folder leads back to one above it:
      // it is shown empty.
      if (GetFatEntry(Folder->Location) != 0 || LeadsBackUp(Folder, &Root, FatType == Fat32)) continue;
      if (!ScanErasedFolder(Folder->Location, Folder)) break;
    } else {
      uint32_t Bytes = 0;
      if (!ScanChain(Folder->Location, false, Folder, Bytes)) break;
    }
  }
  CloseVolume();
  return Result;
}

// The lazy scan of exFAT folders: each folder along a listed path is read once, and the entry
// sets of its erased files and folders (and its existing folders) are filed in the tree.
#include <algorithm>
#include <cstring>

#include "../engine/engine_host.h"
#include "../engine/unicode_text.h"
#include "../settings/text_ids.h"
#include "exfat.h"

namespace {

constexpr uint32_t MaxPieceBytes = 64 * 1024;

bool LeadsBackUp(const TFileRec* Folder) {
  for (const TFileRec* Up = Folder->Parent; Up != nullptr; Up = Up->Parent)
    if (Up->Location == Folder->Location) return true;
  return false;
}

// What a name may not hold: control characters and the separators and wildcards of paths.
bool ForbiddenUnit(char16_t c) {
  return c < 0x20 || c == u'"' || c == u'*' || c == u'/' || c == u':' || c == u'<' || c == u'>' || c == u'?' ||
         c == u'\\' || c == u'|';
}

// The attributes a File entry may carry: read-only, hidden, system, folder, archive.
constexpr uint16_t KnownAttributes = AttrReadOnly | AttrHidden | AttrSystem | AttrFolder | AttrArchive;

}  // namespace

void TExFat::FileSet(const TExFatSet& Set, TFileRec* Folder) {
  const bool IsFolder = (Set.Attributes & AttrFolder) != 0;
  const bool Erased = !Set.InUse || Folder->Erased;
  // Existing files are never listed.
  if (!Erased && !IsFolder) return;
  const bool NoFatChain = (Set.StreamFlags & ExFatStream::NoFatChain) != 0;
  const uint64_t Clusters = ClustersOf(Set.DataLength);
  // Its clusters lie in the heap; only a file may have none.
  if (Set.FirstCluster == 0) {
    if (IsFolder || Set.DataLength != 0) return;
  } else if (!ValidCluster(Set.FirstCluster) || Clusters > ClusterCount ||
             (NoFatChain && Set.FirstCluster + Clusters - 1 > uint64_t{ClusterCount} + 1)) {
    return;
  }
  std::u16string Units = Set.Name;
  for (char16_t& c : Units)
    if (ForbiddenUnit(c)) c = u'_';
  if (Units == u"." || Units == u"..") return;
  auto* Rec = new TFileRec;
  std::string Ansi = Host.WideToAnsi(Units.data(), Units.size());
  Rec->UpperName = Host.UpperCase(Ansi);
  Rec->SetNames(std::move(Ansi), Utf16ToUtf8(Units));
  Rec->Size = IsFolder ? 0 : Set.DataLength;
  Rec->SizeForm = TSizeForm::Unsigned;
  Rec->Location = Set.FirstCluster;
  ExFatStampToUtc(Set.CreateStamp, Set.CreateOffset, Rec->CreateDate, Rec->CreateTime);
  ExFatStampToUtc(Set.ModifyStamp, Set.ModifyOffset, Rec->WriteDate, Rec->WriteTime);
  ExFatStampToUtc(Set.AccessStamp, Set.AccessOffset, Rec->AccessDate, Rec->AccessTime);
  Rec->CreateTimeFine = Set.Create10ms <= 199 ? Set.Create10ms : 0;
  Rec->Attributes = static_cast<uint8_t>(Set.Attributes & KnownAttributes);
  Rec->Erased = Erased ? 1 : 0;
  Rec->Parent = Folder;
  // A set whose checksum fails, or whose name ends before its length, is listed as damaged.
  Rec->DamageKnown = !IsFolder && Set.DataLength != 0;
  Rec->Damage = (!Set.ChecksumOk || Set.NamePartial) ? 100 : 0;
  if (!Set.ChecksumOk || Set.NamePartial) Rec->DamageKnown = true;
  Entries.AddUniqueChild(Rec);
  Streams[Rec] = TStream{Set.ValidLength, Set.DataLength, NoFatChain, Set.ChecksumOk && !Set.NamePartial};
}

bool TExFat::ScanFolder(const std::vector<uint32_t>& Clusters, TFileRec* Folder) {
  const int32_t EntriesBefore = Entries.Count();
  const uint32_t PieceSectors = std::max<uint32_t>(1, std::min<uint32_t>(BytesPerCluster, MaxPieceBytes) / static_cast<uint32_t>(BytesPerSector));
  std::vector<uint8_t> Piece(static_cast<size_t>(PieceSectors) * static_cast<uint32_t>(BytesPerSector));
  // The set being gathered: its File entry and the secondaries after it, which may lie in the
  // next piece or the next cluster.
  std::vector<uint8_t> Set;
  Set.reserve((size_t{ExFatFile::MaxSecondaries} + 1) * ExFatEntry::Size);
  size_t Wanted = 0;
  uint8_t SetInUse = 0;
  auto Finish = [&] {
    TExFatSet Parsed;
    if (ParseExFatSet(Set.data(), Set.size() / ExFatEntry::Size, Parsed)) FileSet(Parsed, Folder);
    Set.clear();
    Wanted = 0;
  };
  auto Step = [&](const TByteReader& Entry) {
    const uint8_t Type = Entry.U8(ExFatEntry::Type);
    if (Wanted != 0) {
      if ((Type & ExFatEntry::Secondary) && (Type & ExFatEntry::InUse) == SetInUse) {
        Set.insert(Set.end(), Entry.Bytes(), Entry.Bytes() + ExFatEntry::Size);
        if (Set.size() / ExFatEntry::Size == Wanted) Finish();
        return;
      }
      // A set cut short: what it holds is taken, and the entry is read anew.
      Finish();
    }
    if ((Type & 0x7F) == (ExFatEntry::File & 0x7F)) {
      Wanted = size_t{Entry.U8(ExFatFile::SecondaryCount)} + 1;
      SetInUse = Type & ExFatEntry::InUse;
      Set.insert(Set.end(), Entry.Bytes(), Entry.Bytes() + ExFatEntry::Size);
      if (Wanted == 1) Finish();
    } else if (Folder == &Root && Type == ExFatEntry::Bitmap && !BitmapKnown) {
      // The first bitmap, or on a TexFAT volume the one the active FAT goes with.
      const bool Second = (Entry.U8(ExFatEntry::BitmapFlags) & 1) != 0;
      const bool WantSecond = Geometry.NumberOfFats == 2 && (Geometry.VolumeFlags & 1);
      if (Second != WantSecond) return;
      BitmapCluster = Entry.U32(ExFatEntry::FirstCluster);
      BitmapLength = Entry.U64(ExFatEntry::DataLength);
      if (ValidCluster(BitmapCluster) && BitmapLength >= (uint64_t{ClusterCount} + 7) / 8 &&
          ClustersOf(BitmapLength) <= ClusterCount) {
        BitmapClusters = FolderClusters(BitmapCluster, BitmapLength, false, false);
        BitmapKnown = !BitmapClusters.empty();
      }
    } else if (Folder == &Root && Type == ExFatEntry::Label && VolumeLabel.empty()) {
      const size_t Units = std::min<size_t>(Entry.U8(ExFatEntry::LabelLength), ExFatEntry::MaxLabelUnits);
      std::u16string Text;
      for (size_t i = 0; i < Units; ++i) Text.push_back(static_cast<char16_t>(Entry.U16(ExFatEntry::LabelText + 2 * i)));
      VolumeLabel = Utf16ToUtf8(Text.data(), Text.size());
    } else if (Folder == &Root && Type == ExFatEntry::UpCase && UpCaseCluster == 0) {
      UpCaseCluster = Entry.U32(ExFatEntry::FirstCluster);
      UpCaseLength = Entry.U64(ExFatEntry::DataLength);
    }
  };
  for (const uint32_t Cluster : Clusters) {
    for (uint32_t s = 0; s < SectorsPerCluster; s += PieceSectors) {
      if (Cancelled) break;
      const uint32_t Count = std::min(PieceSectors, SectorsPerCluster - s);
      if (!ReadSectors(ClusterToSector(Cluster) + s, Count, Piece.data())) {
        for (int32_t i = EntriesBefore; i < Entries.Count(); ++i) Streams.erase(Entries.Get(i));
        Entries.DisposeChildren(Folder, EntriesBefore);
        return false;
      }
      const TByteReader Data(Piece.data(), static_cast<size_t>(Count) * static_cast<uint32_t>(BytesPerSector));
      for (size_t At = 0; Data.Has(At, ExFatEntry::Size); At += ExFatEntry::Size) Step(Data.Sub(At, ExFatEntry::Size));
    }
  }
  if (Wanted != 0) Finish();
  return true;
}

bool TExFat::ScanPath(const std::string& Path, TScanMode) {
  if (!Valid || !OpenVolume()) return false;
  SetCancelled(false);
  Root.Erased = 0;
  if (!Root.HasMark(MarkFolderRead)) {
    Root.Location = Geometry.RootCluster;
    const std::vector<uint32_t> Clusters = FolderClusters(Root.Location, ExFatMaxFolderBytes, false, false);
    if (Clusters.empty() || !ScanFolder(Clusters, &Root)) {
      CloseVolume();
      return false;
    }
    Root.Size = static_cast<uint64_t>(Clusters.size()) * BytesPerCluster;
    Root.Marks |= MarkFolderRead;
    // Told once per engine: the root is read again after every tree is cleared (each listing of
    // the plugin's that gives back the last reference), and the bitmap stays missing.
    if (!BitmapKnown && !BitmapWarned) {
      BitmapWarned = true;
      Host.Message(Host.Text(TXT_WARNING), Host.Text(TXT_EXFAT_BITMAP));
    }
  }
  TFileRec* Folder = &Root;
  std::string Rest = Path.size() > 3 ? Path.substr(3) : std::string();
  bool Result = false;
  for (;;) {
    if (Rest.empty()) {
      Result = true;
      break;
    }
    const size_t Slash = Rest.find('\\');
    const std::string Name = Rest.substr(0, Slash);
    Rest = Slash == std::string::npos ? std::string() : Rest.substr(Slash + 1);
    if (!FindSubfolder(Folder, Name)) break;
    if (Folder->HasMark(MarkFolderRead)) continue;
    const TStream* Stream = StreamOf(*Folder);
    const uint64_t Length = Stream != nullptr ? Stream->DataLength : 0;
    const bool NoFatChain = Stream != nullptr && Stream->NoFatChain;
    // An erased folder whose cluster now holds existing data, or that leads back to one above
    // it, is shown empty.
    if (Folder->Erased && (ClusterInUse(Folder->Location) || LeadsBackUp(Folder))) {
      Folder->Marks |= MarkFolderRead;
      continue;
    }
    if (!ScanFolder(FolderClusters(Folder->Location, Length, NoFatChain, Folder->Erased != 0), Folder)) break;
    Folder->Marks |= MarkFolderRead;
  }
  CloseVolume();
  return Result;
}

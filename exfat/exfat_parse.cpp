// The pure readers of exFAT structures: the boot region and its checksum, entry sets and their
// checksum, and timestamps.
#include <algorithm>

#include "exfat.h"

uint32_t ExFatBootChecksum(const uint8_t* Region, size_t SectorBytes) {
  uint32_t Sum = 0;
  const size_t Bytes = SectorBytes * ExFatBoot::ChecksumSector;
  for (size_t i = 0; i < Bytes; ++i) {
    if (i == ExFatBoot::VolumeFlags || i == ExFatBoot::VolumeFlags + 1 || i == ExFatBoot::PercentInUse) continue;
    Sum = ((Sum & 1) ? 0x80000000u : 0) + (Sum >> 1) + Region[i];
  }
  return Sum;
}

TExFatBootCheck ParseExFatBootRegion(const TByteReader& Region, uint32_t SectorBytes, TExFatGeometry& Out) {
  using namespace ExFatBoot;
  static const uint8_t Name[8] = {'E', 'X', 'F', 'A', 'T', ' ', ' ', ' '};
  if (SectorBytes < 512 || !Region.Has(0, static_cast<size_t>(SectorBytes) * RegionSectors)) return TExFatBootCheck::Unreadable;
  for (size_t i = 0; i < 8; ++i)
    if (Region.U8(FileSystemName + i) != Name[i]) return TExFatBootCheck::Signature;
  if (Region.U16(Signature) != SignatureValue) return TExFatBootCheck::Signature;
  for (size_t i = 0; i < MustBeZeroLength; ++i)
    if (Region.U8(MustBeZero + i) != 0) return TExFatBootCheck::Signature;
  TExFatGeometry g;
  g.SectorShift = Region.U8(BytesPerSectorShift);
  g.ClusterShift = Region.U8(SectorsPerClusterShift);
  // The region is read with the sector size it claims: any other is no region of this volume.
  if (g.SectorShift < MinSectorShift || g.SectorShift > MaxSectorShift || (1u << g.SectorShift) != SectorBytes ||
      g.ClusterShift > MaxClusterShift - g.SectorShift)
    return TExFatBootCheck::Geometry;
  // The checksum sector repeats the sum of the eleven sectors before it.
  const uint32_t Sum = ExFatBootChecksum(Region.Bytes(), SectorBytes);
  for (size_t At = ChecksumSector * SectorBytes; At < (ChecksumSector + 1) * SectorBytes; At += 4)
    if (Region.U32(At) != Sum) return TExFatBootCheck::Checksum;
  g.VolumeLength = Region.U64(VolumeLength);
  g.FatOffset = Region.U32(FatOffset);
  g.FatLength = Region.U32(FatLength);
  g.HeapOffset = Region.U32(ClusterHeapOffset);
  g.ClusterCount = Region.U32(ClusterCount);
  g.RootCluster = Region.U32(RootCluster);
  g.Serial = Region.U32(SerialNumber);
  g.VolumeFlags = Region.U16(VolumeFlags);
  g.RevisionMajor = Region.U8(RevisionMajor);
  g.RevisionMinor = Region.U8(RevisionMinor);
  g.PercentInUse = Region.U8(PercentInUse);
  g.NumberOfFats = Region.U8(NumberOfFats);
  if (Region.U8(RevisionMajor) != 1 || (g.NumberOfFats != 1 && g.NumberOfFats != 2)) return TExFatBootCheck::Geometry;
  // The FATs lie after the boot regions and before the heap, the heap's clusters inside the
  // volume, each FAT large enough for every cluster's entry.
  const uint64_t FatsEnd = uint64_t{g.FatOffset} + uint64_t{g.FatLength} * g.NumberOfFats;
  const uint64_t HeapEnd = uint64_t{g.HeapOffset} + (uint64_t{g.ClusterCount} << g.ClusterShift);
  if (g.FatOffset < 2 * RegionSectors || g.FatLength == 0 || FatsEnd > g.HeapOffset || HeapEnd > g.VolumeLength ||
      g.ClusterCount == 0 || g.ClusterCount > MaxClusterCount ||
      (uint64_t{g.FatLength} << g.SectorShift) < (uint64_t{g.ClusterCount} + 2) * 4 || g.RootCluster < 2 ||
      g.RootCluster > uint64_t{g.ClusterCount} + 1)
    return TExFatBootCheck::Layout;
  Out = g;
  return TExFatBootCheck::Ok;
}

uint16_t ExFatSetChecksum(const uint8_t* Set, size_t Count, bool Erased) {
  uint16_t Sum = 0;
  for (size_t i = 0; i < Count * ExFatEntry::Size; ++i) {
    if (i == ExFatFile::SetChecksum || i == ExFatFile::SetChecksum + 1) continue;
    uint8_t b = Set[i];
    if (Erased && i % ExFatEntry::Size == 0) b |= ExFatEntry::InUse;
    Sum = static_cast<uint16_t>(((Sum & 1) ? 0x8000 : 0) + (Sum >> 1) + b);
  }
  return Sum;
}

bool ParseExFatSet(const uint8_t* Bytes, size_t Count, TExFatSet& Out) {
  if (Count < 2) return false;
  const TByteReader Set(Bytes, Count * ExFatEntry::Size);
  const TByteReader File = Set.Sub(0, ExFatEntry::Size);
  const TByteReader Stream = Set.Sub(ExFatEntry::Size, ExFatEntry::Size);
  if ((File.U8(0) & 0x7F) != (ExFatEntry::File & 0x7F)) return false;
  const uint8_t InUse = File.U8(0) & ExFatEntry::InUse;
  if (Stream.U8(0) != ((ExFatEntry::Stream & 0x7F) | InUse)) return false;
  TExFatSet s;
  s.InUse = InUse != 0;
  const size_t Claimed = File.U8(ExFatFile::SecondaryCount);
  s.ChecksumOk = Claimed + 1 == Count && ExFatSetChecksum(Bytes, Count, !s.InUse) == File.U16(ExFatFile::SetChecksum);
  s.Attributes = File.U16(ExFatFile::Attributes);
  s.CreateStamp = File.U32(ExFatFile::CreateStamp);
  s.ModifyStamp = File.U32(ExFatFile::ModifyStamp);
  s.AccessStamp = File.U32(ExFatFile::AccessStamp);
  s.Create10ms = File.U8(ExFatFile::Create10ms);
  s.Modify10ms = File.U8(ExFatFile::Modify10ms);
  s.CreateOffset = File.U8(ExFatFile::CreateOffset);
  s.ModifyOffset = File.U8(ExFatFile::ModifyOffset);
  s.AccessOffset = File.U8(ExFatFile::AccessOffset);
  s.StreamFlags = Stream.U8(ExFatStream::Flags);
  s.FirstCluster = Stream.U32(ExFatStream::FirstCluster);
  s.DataLength = Stream.U64(ExFatStream::DataLength);
  s.ValidLength = std::min(Stream.U64(ExFatStream::ValidDataLength), s.DataLength);
  const size_t NameLength = Stream.U8(ExFatStream::NameLength);
  if (NameLength == 0) return false;
  // The name entries follow the stream entry; the name ends where they do, or at the padding
  // of a name shorter than its length says.
  bool Padding = false;
  for (size_t e = 2; e < Count && s.Name.size() < NameLength && !Padding; ++e) {
    const TByteReader Part = Set.Sub(e * ExFatEntry::Size, ExFatEntry::Size);
    if (Part.U8(0) != ((ExFatEntry::Name & 0x7F) | InUse)) break;
    for (size_t u = 0; u < ExFatName::UnitsPerEntry && s.Name.size() < NameLength && !Padding; ++u) {
      const char16_t c = static_cast<char16_t>(Part.U16(ExFatName::Units + 2 * u));
      Padding = c == 0;
      if (!Padding) s.Name.push_back(c);
    }
  }
  if (s.Name.empty()) return false;
  s.NamePartial = s.Name.size() < NameLength;
  Out = std::move(s);
  return true;
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

void ExFatStampToUtc(uint32_t Stamp, uint8_t Offset, uint16_t& Date, uint16_t& Time) {
  Date = static_cast<uint16_t>(Stamp >> 16);
  Time = static_cast<uint16_t>(Stamp & 0xFFFF);
  if (!(Offset & ExFatFile::OffsetValid)) return;
  // Seven bits of quarter hours, signed: the stamp is local time, UTC lies the offset before it.
  int Quarters = Offset & 0x7F;
  if (Quarters & 0x40) Quarters -= 0x80;
  if (Quarters == 0) return;
  const unsigned Day = Date & 0x1F, Month = (Date >> 5) & 0x0F;
  const int Year = 1980 + (Date >> 9);
  const int Hour = Time >> 11, Minute = (Time >> 5) & 0x3F, Seconds2 = Time & 0x1F;
  // A stamp that is no calendar date or clock time is left as it was read.
  if (Day < 1 || Day > 31 || Month < 1 || Month > 12 || Hour > 23 || Minute > 59) return;
  const int64_t Minutes = (DaysFromCivil(Year, Month, Day) * 24 + Hour) * 60 + Minute - Quarters * 15;
  const int64_t Days = Minutes >= 0 ? Minutes / 1440 : -((-Minutes + 1439) / 1440);
  const int64_t InDay = Minutes - Days * 1440;
  int y, m, d;
  CivilFromDays(Days, y, m, d);
  if (y < 1980 || y > 2107) return;
  Date = static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
  Time = static_cast<uint16_t>(((InDay / 60) << 11) | ((InDay % 60) << 5) | Seconds2);
}

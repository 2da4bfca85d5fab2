// The FAT lines of the disk page, and the cluster page in the consecutive view.
#include "../engine/byte_reader.h"
#include "../engine/engine_host.h"
#include "../engine/page_text.h"
#include "../engine/property_page.h"
#include "../settings/text_ids.h"
#include "fat.h"

void TFAT::FillDiskPage(TPropertyPage& Page) {
  TFileSystem::FillDiskPage(Page);
  const TByteReader Boot(BootSector.data(), BootSector.size());
  Page.SetText(IDC_DISK_TABLE_FIGURE, std::to_string(NumberOfFats()));
  Page.SetText(IDC_DISK_HEADS, std::to_string(Boot.U16(FatBoot::NumberOfHeads)));
  Page.SetText(IDC_DISK_SECTORS_PER_TRACK, std::to_string(Boot.U16(FatBoot::SectorsPerTrack)));
  Page.SetText(IDC_DISK_TABLE_SIZE, FormatGrouped(static_cast<int64_t>(BytesPerSector) * FatSectors));
  Page.SetText(IDC_DISK_CLUSTERS, FormatGrouped(ClusterCount));
  uint32_t Cylinders = 0;
  int MediaTextId = 0;
  if (!IsNT && Page.DeviceParameters(DriveNumber, Cylinders, MediaTextId)) {
    Page.SetText(IDC_DISK_CYLINDERS, std::to_string(Cylinders));
    Page.SetText(IDC_DISK_TYPE, Host.Text(MediaTextId));
  }
  static const char* const Names[] = {"FAT12", "FAT16", "FAT32"};
  Page.SetText(IDC_DISK_FILE_SYSTEM, Names[FatType <= Fat32 ? FatType : uint8_t{Fat12}]);
  Page.SetText(IDC_DISK_CAPACITY, FormatGrouped(static_cast<int64_t>(ClusterCount) * BytesPerSector * SectorsPerCluster));
  // FAT12 and FAT16 keep their root folder outside the clusters: its first sector is shown.
  const uint32_t Root = FatType == Fat32 ? Boot.U32(FatBoot::RootCluster)
                                         : FatSectors * NumberOfFats() + ReservedSectors();
  Page.SetText(IDC_DISK_AREA_START, std::to_string(Root));
}

TClusterMap TFAT::FillClusterPage(TPropertyPage& Page, const TFileRec& Entry) {
  ReadMode = TReadMode::Consecutive;
  TClusterMap Map = TFileSystem::FillClusterPage(Page, Entry);
  if (Entry.Erased && Entry.Location != NoLocation) Page.SetText(IDC_MAP_START_FOUND, StartFoundText(Entry));
  return Map;
}

std::string TFAT::StartFoundText(const TFileRec& Entry) const {
  const TStartDecision* d = StartDecisionOf(Entry);
  if (Entry.HasMark(MarkStartByType) || (d != nullptr && d->How == TStartFound::FileType))
    return Host.Text(TXT_START_BY_TYPE);
  if (d == nullptr || d->Start != Entry.Location) return Host.Text(TXT_START_STORED);
  switch (d->How) {
    case TStartFound::Folder: return Host.Text(TXT_START_BY_FOLDER);
    case TStartFound::Inferred: return Host.Text(TXT_START_INFERRED);
    case TStartFound::Uncertain:
      return Host.FormatText(TXT_START_UNCERTAIN, {static_cast<int>(d->Others.size())});
    default: return Host.Text(TXT_START_STORED);
  }
}

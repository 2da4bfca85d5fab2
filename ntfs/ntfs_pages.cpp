// The NTFS lines of the disk page and the NTFS additions to an entry's general page.
#include "../engine/byte_reader.h"
#include "../engine/engine_host.h"
#include "../engine/page_text.h"
#include "../engine/property_page.h"
#include "../settings/text_ids.h"
#include "ntfs.h"
#include "ntfs_layout.h"

namespace {
}  // namespace

void TNTFS::FillDiskPage(TPropertyPage& Page) {
  TFileSystem::FillDiskPage(Page);
  std::string Name = "NTFS";
  if (NtfsVersion != 0) Name += " " + std::to_string(NtfsVersion & 0xFF) + "." + std::to_string((NtfsVersion >> 8) & 0xFF);
  Page.SetText(IDC_DISK_FILE_SYSTEM, Name);
  const TByteReader Boot(BootSector.data(), BootSector.size());
  const uint64_t TotalSectors = Boot.U64(NtfsBoot::TotalSectors);
  Page.SetText(IDC_DISK_TABLE_FIGURE, std::to_string(BytesPerRecord));
  Page.SetText(IDC_DISK_TABLE_SIZE, std::to_string(BytesPerIndexRecord));
  Page.SetText(IDC_DISK_HEADS, std::to_string(Boot.U16(NtfsBoot::NumberOfHeads)));
  Page.SetText(IDC_DISK_SECTORS_PER_TRACK, std::to_string(Boot.U16(NtfsBoot::SectorsPerTrack)));
  const uint32_t Clusters = SectorsPerCluster != 0 ? static_cast<uint32_t>(TotalSectors / SectorsPerCluster) : 0;
  Page.SetText(IDC_DISK_CLUSTERS, std::to_string(Clusters));
  Page.SetText(IDC_DISK_AREA_START, std::to_string(Boot.U32(NtfsBoot::MftMirrorCluster)));
  const uint64_t Capacity = static_cast<uint64_t>(static_cast<uint32_t>(TotalSectors)) * static_cast<uint32_t>(BytesPerSector);
  Page.SetText(IDC_DISK_CAPACITY, FormatGrouped(static_cast<int64_t>(Capacity)));
}

void TNTFS::FillEntryPage(TPropertyPage& Page) {
  if (CurrentEntry == nullptr) return;
  const TFileRec& e = *CurrentEntry;
  Page.Check(IDC_ENTRY_COMPRESSED, (e.Attributes & AttrCompressed) != 0);
  Page.Check(IDC_ENTRY_ENCRYPTED, (e.Attributes & AttrEngineMark) != 0);
  TFileSystem::FillEntryPage(Page);
  if (e.Attributes & AttrCompressed)
    Page.SetText(IDC_ENTRY_COMPRESSED_SIZE,
                 BytesText(FormatGrouped(static_cast<uint32_t>(CompressedSize))));
  else
    Page.Hide(IDC_ENTRY_COMPRESSED_LABEL);
  if (e.Damage == DamageUnknown) {
    // The rescan entry.
    Page.SetText(IDC_ENTRY_TYPE, EngineHost().Text(TXT_SYMBOLIC_LINK));
    Page.Hide(IDC_ENTRY_SIZE);
    Page.Hide(IDC_ENTRY_STATUS);
  }
}

// The NTFS lines of the disk page and the NTFS additions to an entry's general page.
#include <algorithm>
#include <cstdint>
#include <string>

#include "../engine/byte_reader.h"
#include "../engine/engine_host.h"
#include "../engine/page_text.h"
#include "../engine/property_page.h"
#include "../settings/text_ids.h"
#include "ntfs.h"
#include "ntfs_layout.h"

namespace {

// The volume's bytes, grouped, from all 64 bits of its sector count; a count whose bytes leave 64
// bits (a damaged boot sector) shows as its sectors times the sector size.
std::string CapacityText(uint64_t Sectors, uint32_t BytesPerSector) {
  if (BytesPerSector != 0 && Sectors > UINT64_MAX / BytesPerSector)
    return FormatGroupedUnsigned(Sectors) + " x " + std::to_string(BytesPerSector);
  return FormatGroupedUnsigned(Sectors * BytesPerSector);
}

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
  const uint64_t Clusters = SectorsPerCluster != 0 ? TotalSectors / SectorsPerCluster : 0;
  Page.SetText(IDC_DISK_CLUSTERS, std::to_string(Clusters));
  Page.SetText(IDC_DISK_AREA_START, std::to_string(Boot.U32(NtfsBoot::MftMirrorCluster)));
  Page.SetText(IDC_DISK_CAPACITY, CapacityText(TotalSectors, static_cast<uint32_t>(BytesPerSector)));
}

void TNTFS::FillEntryPage(TPropertyPage& Page, const TFileRec& e) {
  Page.Check(IDC_ENTRY_COMPRESSED, (e.Attributes & AttrCompressed) != 0);
  // Ticked as the listing marks the entry (a stored 0x80 bit ticks it too).
  Page.Check(IDC_ENTRY_ENCRYPTED, (e.ListedAttributes() & AttrListedMark) != 0);
  TFileSystem::FillEntryPage(Page, e);
  if (e.Attributes & AttrCompressed)
    Page.SetText(IDC_ENTRY_COMPRESSED_SIZE,
                 BytesText(Host, FormatGroupedUnsigned(static_cast<uint64_t>(std::max<int64_t>(CompressedSize, 0)))));
  else
    Page.Hide(IDC_ENTRY_COMPRESSED_LABEL);
  if (e.Kind == TEntryKind::Rescan) {
    Page.SetText(IDC_ENTRY_TYPE, Host.Text(TXT_SYMBOLIC_LINK));
    Page.Hide(IDC_ENTRY_SIZE);
    Page.Hide(IDC_ENTRY_STATUS);
  }
}

// The exFAT disk page (the volume's layout and state from its boot region) and the exFAT lines of
// an entry's pages: the valid data length, and how the clusters follow each other.
#include <cstdio>
#include <vector>
#include <string>

#include "../engine/engine_host.h"
#include "../engine/page_text.h"
#include "../engine/property_page.h"
#include "../settings/text_ids.h"
#include "exfat.h"

namespace {

// The volume flags in hex, and what the set ones mean.
std::string VolumeFlagsText(TEngineHost& Host, uint16_t Flags) {
  char Hex[16];
  snprintf(Hex, sizeof(Hex), "0x%04X", static_cast<unsigned>(Flags));
  std::string Names;
  const struct {
    uint16_t Bit;
    int Text;
  } Known[] = {{1, TXT_EXFAT_FLAG_SECOND_FAT}, {2, TXT_EXFAT_FLAG_DIRTY}, {4, TXT_EXFAT_FLAG_MEDIA_FAILURE}};
  for (const auto& k : Known)
    if (Flags & k.Bit) Names += (Names.empty() ? "" : ", ") + Host.Text(k.Text);
  if ((Flags & 7) == 0) Names = Host.Text(TXT_EXFAT_FLAG_CLEAN);
  return std::string(Hex) + " " + Names;
}

}  // namespace

int TExFat::PercentInUse() {
  // A bitmap of up to 32 MiB (268 million clusters) is counted; beyond that, or without one, the
  // boot sector's figure stands (Windows keeps it; exfatprogs and exfat-fuse leave it at 0).
  constexpr uint64_t MaxCountedBytes = 32u << 20;
  const uint64_t Bytes = (uint64_t{ClusterCount} + 7) / 8;
  if (!BitmapKnown || ClusterCount == 0 || Bytes > MaxCountedBytes || BytesPerCluster == 0 ||
      BitmapClusters.size() < ClustersOf(Bytes) || !OpenVolume())
    return Geometry.PercentInUse <= 100 ? Geometry.PercentInUse : -1;
  std::vector<uint8_t> Buffer(BytesPerCluster);
  uint64_t Used = 0, Seen = 0;
  for (size_t i = 0; i < ClustersOf(Bytes) && Seen < ClusterCount; ++i) {
    if (!ReadSectors(ClusterToSector(BitmapClusters[i]), SectorsPerCluster, Buffer.data())) {
      CloseVolume();
      return Geometry.PercentInUse <= 100 ? Geometry.PercentInUse : -1;
    }
    for (size_t b = 0; b < Buffer.size() && Seen < ClusterCount; ++b)
      for (int k = 0; k < 8 && Seen < ClusterCount; ++k, ++Seen) Used += (Buffer[b] >> k) & 1;
  }
  CloseVolume();
  return static_cast<int>(Used * 100 / ClusterCount);
}

void TExFat::FillDiskPage(TPropertyPage& Page) {
  // The bitmap and the up-case table are named by the root's entries.
  if (!BitmapKnown && Valid) ScanPath(std::string(1, DriveLetter) + ":\\", TScanMode::KeepTree);
  TFileSystem::FillDiskPage(Page);
  const TExFatGeometry& g = Geometry;
  char Text[32];
  // Wine gives no label of a volume that is not FAT: the root's label entry is the volume's own.
  if (!VolumeLabel.empty()) Page.SetText(IDC_DISK_LABEL, VolumeLabel);
  // The boot sector's serial number, which Windows reports for the volume (Wine does not).
  snprintf(Text, sizeof(Text), "%08X", static_cast<unsigned>(g.Serial));
  Page.SetText(IDC_DISK_SERIAL, Text);
  snprintf(Text, sizeof(Text), "exFAT %u.%02u", static_cast<unsigned>(g.RevisionMajor), static_cast<unsigned>(g.RevisionMinor));
  Page.SetText(IDC_DISK_FILE_SYSTEM, Text);
  Page.SetText(IDC_DISK_CAPACITY, FormatGroupedUnsigned(uint64_t{ClusterCount} * BytesPerCluster));
  Page.SetText(IDC_DISK_VOLUME_FLAGS, VolumeFlagsText(Host, g.VolumeFlags));
  Page.SetText(IDC_DISK_CLUSTER_BYTES, FormatGroupedUnsigned(BytesPerCluster));
  Page.SetText(IDC_DISK_CLUSTERS, FormatGroupedUnsigned(g.ClusterCount));
  const int InUse = PercentInUse();
  Page.SetText(IDC_DISK_IN_USE, InUse >= 0 ? std::to_string(InUse) + "%" : Host.Text(TXT_EXFAT_IN_USE_UNKNOWN));
  Page.SetText(IDC_DISK_TABLE_FIGURE, std::to_string(g.NumberOfFats));
  Page.SetText(IDC_DISK_FAT_OFFSET, std::to_string(g.FatOffset));
  Page.SetText(IDC_DISK_FAT_LENGTH, FormatGroupedUnsigned(g.FatLength));
  Page.SetText(IDC_DISK_HEAP_OFFSET, std::to_string(g.HeapOffset));
  Page.SetText(IDC_DISK_AREA_START, std::to_string(g.RootCluster));
  if (BitmapKnown) Page.SetText(IDC_DISK_BITMAP_CLUSTER, std::to_string(BitmapCluster));
  if (UpCaseCluster != 0) Page.SetText(IDC_DISK_UPCASE_CLUSTER, std::to_string(UpCaseCluster));
}

void TExFat::FillEntryPage(TPropertyPage& Page, const TFileRec& Entry) {
  TFileSystem::FillEntryPage(Page, Entry);
  const TStream* s = StreamOf(Entry);
  if (s != nullptr && !Entry.IsFolder())
    Page.SetText(IDC_ENTRY_VALID_LENGTH, BytesText(Host, std::to_string(s->ValidLength)));
  else
    Page.Hide(IDC_ENTRY_COMPRESSED_LABEL);
}

TClusterMap TExFat::FillClusterPage(TPropertyPage& Page, const TFileRec& Entry) {
  TClusterMap Map = TFileSystem::FillClusterPage(Page, Entry);
  const TStream* s = StreamOf(Entry);
  if (s != nullptr && Entry.Location != NoLocation)
    Page.SetText(IDC_MAP_START_FOUND, Host.Text(s->NoFatChain ? TXT_EXFAT_NO_FAT_CHAIN : TXT_EXFAT_FAT_CHAIN));
  return Map;
}

// The base engine's property pages: the lines both disk pages share, the general page of an
// entry and its cluster page.
#include <cstdio>

#include "../settings/text_ids.h"
#include "engine_host.h"
#include "file_system.h"
#include "page_text.h"
#include "property_page.h"

namespace {


// The folders that hold Entry, outermost first, each with its backslash ("C:\Docs\"), by their
// Unicode names (UTF-8), as the page shows them.
std::string FolderPath(const TFileRec& Entry) {
  std::string Path;
  for (const TFileRec* p = Entry.Parent; p != nullptr; p = p->Parent) Path.insert(0, std::string(p->UnicodeName()) + "\\");
  return Path;
}

std::string DateAndTime(TEngineHost& Host, uint16_t Date, uint16_t Time) {
  return Host.DateText(Date) + "      " + TimeText(Time);
}

}  // namespace


void TFileSystem::FillDiskPage(TPropertyPage& Page) {
  const std::string DriveRoot = std::string(1, DriveLetter) + ":\\";
  Page.SetShellIcon(IDC_DISK_ICON, 0, DriveRoot, Root.Attributes);
  std::string Label;
  uint32_t Serial = 0;
  if (Page.VolumeInformation(DriveRoot, Label, Serial)) {
    char Hex[16];
    snprintf(Hex, sizeof(Hex), "%08X", Serial);
    Page.SetText(IDC_DISK_LABEL, Label);
    Page.SetText(IDC_DISK_SERIAL, Hex);
  }
  Page.SetText(IDC_DISK_SECTORS_PER_CLUSTER, std::to_string(SectorsPerCluster));
  Page.SetText(IDC_DISK_BYTES_PER_SECTOR, std::to_string(BytesPerSector));
  uint32_t Cylinders = 0;
  int MediaTextId = 0;
  if (IsNT && Page.DriveGeometry(*this, Cylinders, MediaTextId)) {
    Page.SetText(IDC_DISK_CYLINDERS, std::to_string(Cylinders));
    Page.SetText(IDC_DISK_TYPE, Host.Text(MediaTextId));
  }
}

void TFileSystem::FillEntryPage(TPropertyPage& Page, const TFileRec& e) {
  const std::string Folder = FolderPath(e);
  const std::string Name(e.UnicodeName());
  Page.SetText(IDC_ENTRY_NAME, Name);
  Page.SetText(IDC_ENTRY_LOCATION, Host.Text(TXT_LOCATED_IN) + Folder);
  Page.SetShellIcon(IDC_ENTRY_ICON, IDC_ENTRY_TYPE, Folder + Name, e.Attributes);
  Page.Check(IDC_ENTRY_READ_ONLY, (e.Attributes & AttrReadOnly) != 0);
  Page.Check(IDC_ENTRY_ARCHIVE, (e.Attributes & AttrArchive) != 0);
  Page.Check(IDC_ENTRY_HIDDEN, (e.Attributes & AttrHidden) != 0);
  Page.Check(IDC_ENTRY_SYSTEM, (e.Attributes & AttrSystem) != 0);
  Page.SetText(IDC_ENTRY_STATUS, Host.Text(e.Erased ? TXT_ERASED : TXT_EXISTS));
  if (e.CreateDate != 0) Page.SetText(IDC_ENTRY_CREATED, DateAndTime(Host, e.CreateDate, e.CreateTime));
  if (e.WriteDate != 0) Page.SetText(IDC_ENTRY_MODIFIED, DateAndTime(Host, e.WriteDate, e.WriteTime));
  if (e.AccessDate != 0) Page.SetText(IDC_ENTRY_ACCESSED, Host.DateText(e.AccessDate));
  Page.SetText(IDC_ENTRY_SIZE, e.IsFolder() ? std::string() : BytesText(Host, e.SizeText()));
}

TClusterMap TFileSystem::FillClusterPage(TPropertyPage& Page, const TFileRec& e) {
  TClusterMap Map;
  Page.SetText(IDC_MAP_CLUSTER_SIZE, BytesText(Host, std::to_string(BytesPerCluster)));
  if (e.Location != NoLocation) Page.SetText(IDC_MAP_START, std::to_string(e.Location));
  Map.Usage = GetClusterMap(e, Map.Kind, Map.Count);
  Page.SetText(IDC_MAP_COUNT, std::to_string(Map.Count));
  if (e.DamageKnown && e.Damage <= 100 && !e.IsFolder()) Page.SetText(IDC_MAP_DAMAGE, std::to_string(e.Damage) + "%");
  Map.Text = Map.Kind == TMapKind::None ? Host.Text(TXT_NO_CLUSTER_MAP) : std::string();
  return Map;
}

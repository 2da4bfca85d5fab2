// The property pages of a file found by its content (CARVEDPROPDLGA and CARVEDPROPDLGB), the same
// on every engine: what the carving scan found out about the file, and which of its clusters
// existing data occupies now.
#include <algorithm>
#include <cstdio>

#include "../settings/text_ids.h"
#include "engine_host.h"
#include "file_system.h"
#include "page_text.h"
#include "property_page.h"

namespace {

// The folders that hold Entry, outermost first, each with its backslash, by their Unicode names.
std::string FolderPath(const TFileRec& Entry) {
  std::string Path;
  for (const TFileRec* p = Entry.Parent; p != nullptr; p = p->Parent) Path.insert(0, std::string(p->UnicodeName()) + "\\");
  return Path;
}

int EndTextId(TCarveEnd End) {
  switch (End) {
    case TCarveEnd::SizeField:
      return TXT_CARVE_END_SIZE_FIELD;
    case TCarveEnd::Walk:
      return TXT_CARVE_END_WALK;
    case TCarveEnd::Trailer:
      return TXT_CARVE_END_TRAILER;
    case TCarveEnd::MaxSize:
      break;
  }
  return TXT_CARVE_END_MAX_SIZE;
}

uint64_t ClustersOf(const TCarvedFile& File) {
  uint64_t n = 0;
  for (const TClusterRun& r : File.Runs) n += r.Count;
  return n;
}

// The usage bits are read a piece at a time: a carved file may span many thousand clusters.
constexpr uint32_t UsagePiece = 65536;

}  // namespace

void TFileSystem::FillCarvedPage(TPropertyPage& Page, const TFileRec& Entry) {
  const std::string Folder = FolderPath(Entry);
  const std::string Name(Entry.UnicodeName());
  Page.SetText(IDC_ENTRY_NAME, Name);
  Page.SetText(IDC_ENTRY_LOCATION, Host.Text(TXT_LOCATED_IN) + Folder);
  Page.SetShellIcon(IDC_ENTRY_ICON, IDC_ENTRY_TYPE, Folder + Name, Entry.Attributes);
  Page.SetText(IDC_ENTRY_SIZE, BytesText(Host, Entry.SizeText()));
  const TCarvedFile* File = CarvedOf(Entry);
  if (File == nullptr) return;
  Page.SetText(IDC_ENTRY_MODIFIED, File->DosDate != 0 ? Host.DateText(File->DosDate) + "      " + TimeText(File->DosTime)
                                                      : Host.Text(TXT_CARVED_NO_DATE));
  // The subtype the content names, and the format that found it when they differ: "docx (zip)".
  std::string Format = File->Extension;
  if (File->Format != nullptr && File->Format->Extension != nullptr && File->Extension != File->Format->Extension)
    Format += std::string(" (") + File->Format->Extension + ")";
  Page.SetText(IDC_CARVED_FORMAT, Format);
  Page.SetText(IDC_CARVED_START, std::to_string(File->StartCluster));
  Page.SetText(IDC_CARVED_CLUSTERS, std::to_string(ClustersOf(*File)));
  Page.SetText(IDC_CARVED_END, Host.Text(EndTextId(File->End)));
  Page.SetText(IDC_CARVED_STATE, Host.Text(File->Complete ? TXT_CARVED_COMPLETE : TXT_CARVED_CUT_SHORT));
}

TClusterMap TFileSystem::FillCarvedClusterPage(TPropertyPage& Page, const TFileRec& Entry) {
  TClusterMap Map;
  Page.SetText(IDC_MAP_CLUSTER_SIZE, BytesText(Host, std::to_string(BytesPerCluster)));
  const TCarvedFile* File = CarvedOf(Entry);
  const uint64_t Clusters = File != nullptr ? ClustersOf(*File) : 0;
  Map.Text = Host.Text(TXT_NO_CLUSTER_MAP);
  if (File == nullptr) return Map;
  Page.SetText(IDC_MAP_START, std::to_string(File->StartCluster));
  Page.SetText(IDC_MAP_COUNT, std::to_string(Clusters));
  // The map holds up to 2^32 - 1 cells; no carved file comes near.
  if (Clusters == 0 || Clusters > UINT32_MAX) return Map;
  std::unique_ptr<TCarveDisk> Disk = MakeCarveDisk();
  if (Disk == nullptr) return Map;
  auto Usage = std::make_unique<TBitsMap>(static_cast<uint32_t>(Clusters));
  std::vector<uint8_t> Bits(UsagePiece / 8);
  uint32_t Cell = 0, Used = 0;
  for (const TClusterRun& r : File->Runs) {
    for (uint32_t Done = 0; Done < r.Count;) {
      const uint32_t Count = std::min(UsagePiece, r.Count - Done);
      const uint64_t First = uint64_t{r.First} + Done;
      // A run outside the clusters the engine gives now cannot be told.
      if (First < Disk->FirstCluster() || First + Count > Disk->EndCluster()) return Map;
      std::fill(Bits.begin(), Bits.end(), 0);
      if (!Disk->ReadUsage(static_cast<uint32_t>(First), Count, Bits.data())) return Map;
      for (uint32_t i = 0; i < Count; ++i, ++Cell) {
        const bool InUse = (Bits[i / 8] >> (i % 8)) & 1;
        Usage->SetBit(Cell, InUse);
        Used += InUse;
      }
      Done += Count;
    }
  }
  Page.SetText(IDC_MAP_DAMAGE, std::to_string(uint64_t{Used} * 100 / Clusters) + "%");
  Map.Kind = TMapKind::PerCluster;
  Map.Count = static_cast<uint32_t>(Clusters);
  Map.Usage = std::move(Usage);
  Map.Text.clear();
  return Map;
}

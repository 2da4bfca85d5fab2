// What the carving scan needs of an NTFS volume: every cluster, free where $Bitmap says so, and
// the first cluster of an erased file's data, so that the scan does not find it twice.
#include "engine/volume_carve_disk.h"
#include "ntfs.h"

std::unique_ptr<TCarveDisk> TNTFS::MakeCarveDisk() {
  if (!Valid || ClusterCount == 0 || BytesPerCluster == 0 || VolumeBitmap == nullptr) return nullptr;
  return std::make_unique<TVolumeCarveDisk>(
      *this, 0, ClusterCount, 0, [this](uint32_t First, uint32_t Count, uint8_t* Bits) {
        for (uint32_t i = 0; i < Count; ++i) {
          const uint64_t c = uint64_t{First} + i;
          // Clusters the bitmap does not cover are taken as in use.
          const bool Used = c >= VolumeBitmap->BitCount || VolumeBitmap->GetBit(static_cast<uint32_t>(c));
          uint8_t& b = Bits[i / 8];
          b = static_cast<uint8_t>(Used ? (b | (1u << (i % 8))) : (b & ~(1u << (i % 8))));
        }
        return true;
      });
}

bool TNTFS::StartClusterOf(TFileRec& Entry, uint32_t& Cluster) {
  Cluster = 0;
  if (Entry.Location == NoLocation || !BeginRead(Entry)) return false;
  bool Found = false;
  if (!DataResident)
    for (const TRun& r : DataRuns.Runs)
      if (!r.Sparse && r.Length > 0) {
        Found = r.Vcn == 0 && r.Lcn < ClusterCount;
        Cluster = static_cast<uint32_t>(r.Lcn);
        break;
      }
  EndRead(Entry);
  return Found;
}

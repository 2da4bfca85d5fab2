// Fuzzes the carving scan with the formats of the table, and with two small formats of its own
// that reach the joins and StartsFile whatever the table holds: the input is a volume. Its first byte
// gives how many bytes of usage bits follow (low four bits, plus one; clusters past them are
// free) and which cluster does not read (high four bits, times three; 0: none); the rest are the
// clusters, 512 bytes each, the last one padded with zeros. Every file found must lie in the
// volume's clusters, hold its size and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "carve/carve_formats.h"
#include "carve/carve_scan.h"

namespace {

constexpr uint32_t ClusterBytes = 512;
constexpr uint32_t FirstData = 2;

class TFuzzDisk : public TCarveDisk {
 public:
  TFuzzDisk(const uint8_t* AUsage, size_t AUsageBytes, const uint8_t* AData, size_t ASize, uint32_t ABad)
      : Usage(AUsage), UsageBytes(AUsageBytes), Data(AData), Size(ASize), Bad(ABad) {
    Clusters = static_cast<uint32_t>((Size + ClusterBytes - 1) / ClusterBytes);
    if (Clusters == 0) Clusters = 1;
  }
  uint32_t BytesPerCluster() const override { return ClusterBytes; }
  uint32_t FirstCluster() const override { return FirstData; }
  uint32_t EndCluster() const override { return FirstData + Clusters; }
  bool ReadUsage(uint32_t First, uint32_t Count, uint8_t* Bits) override {
    if (First < FirstData || First - FirstData > Clusters || Count > Clusters - (First - FirstData)) abort();
    memset(Bits, 0, (Count + 7) / 8);
    for (uint32_t i = 0; i < Count; ++i)
      if (Used(First + i)) Bits[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    return true;
  }
  bool ReadClusters(uint32_t First, uint32_t Count, uint8_t* Buffer) override {
    if (Count == 0 || First < FirstData || First - FirstData > Clusters || Count > Clusters - (First - FirstData))
      abort();
    for (uint32_t i = 0; i < Count; ++i) {
      if (Bad != 0 && First + i == Bad) return false;
      Cluster(First + i, Buffer + static_cast<size_t>(i) * ClusterBytes);
    }
    return true;
  }
  bool Used(uint32_t C) const {
    const uint32_t i = C - FirstData;
    return i / 8 < UsageBytes && ((Usage[i / 8] >> (i % 8)) & 1);
  }
  void Cluster(uint32_t C, uint8_t* Out) const {
    const size_t At = static_cast<size_t>(C - FirstData) * ClusterBytes;
    const size_t n = At < Size ? std::min<size_t>(ClusterBytes, Size - At) : 0;
    if (n) memcpy(Out, Data + At, n);
    memset(Out + n, 0, ClusterBytes - n);
  }
  uint32_t Clusters;

 private:
  const uint8_t* Usage;
  size_t UsageBytes;
  const uint8_t* Data;
  size_t Size;
  uint32_t Bad;
};

// "LEN!", its length (u32 LE, at least 8): whole when its last byte is '!'; joins checked by that.
bool LengthHeader(const uint8_t* Bytes, size_t Size) { return Size >= 512 && memcmp(Bytes, "LEN!", 4) == 0; }
TCarveMeasure MeasureLength(TCarveInput& In) {
  TCarveMeasure M;
  uint32_t Length;
  uint8_t Last;
  if (!CarveU32LE(In, 4, Length) || Length < 8) return M;
  M.Found = true;
  if (Length > In.Size()) {
    M.Length = In.Size();
    M.End = TCarveEnd::MaxSize;
  } else {
    if (!CarveU8(In, Length - 1, Last)) return TCarveMeasure();
    M.Complete = Last == '!';
    M.Length = Length;
  }
  return M;
}
// "TRL<": ends after ">" at a cluster's last byte, or where another file starts.
bool TrailerHeader(const uint8_t* Bytes, size_t Size) { return Size >= 512 && memcmp(Bytes, "TRL<", 4) == 0; }
TCarveMeasure MeasureTrailer(TCarveInput& In) {
  TCarveMeasure M;
  M.Found = true;
  const uint32_t B = In.ClusterBytes();
  for (uint64_t At = 0; At < In.Size(); At += B) {
    if (At > 0 && In.StartsFile(At)) {
      M.Length = At;
      return M;
    }
    uint8_t Last;
    if (At + B <= In.Size() && CarveU8(In, At + B - 1, Last) && Last == '>') {
      M.Complete = true;
      M.Length = At + B;
      return M;
    }
  }
  M.Length = In.Size();
  return M;
}
const TCarveFormat LengthFormat = {"len", 64 << 10, true, LengthHeader, MeasureLength};
const TCarveFormat TrailerFormat = {"trl", 32 << 10, false, TrailerHeader, MeasureTrailer};
const TCarveFormat* const OwnFormats[] = {&LengthFormat, &TrailerFormat};

class TGoOn : public TCarveProgress {
 public:
  bool Step(uint64_t Done, uint64_t Total, uint64_t) override {
    if (Done > Total) abort();
    return true;
  }
};

// Every file lies in free clusters of the volume, in order, and its runs hold its size.
void Check(TFuzzDisk& Disk, const TCarveResult& R) {
  uint32_t Before = 0;
  std::vector<uint8_t> Cluster(ClusterBytes);
  for (const TCarvedFile& F : R.Files) {
    if (F.Format == nullptr || F.Size == 0 || F.Runs.empty() || F.Runs[0].First != F.StartCluster ||
        F.StartCluster < Before)
      abort();
    Before = F.StartCluster + 1;
    uint64_t Held = 0;
    for (const TClusterRun& r : F.Runs) {
      if (r.Count == 0 || r.First < FirstData || r.First - FirstData >= Disk.Clusters ||
          r.Count > Disk.Clusters - (r.First - FirstData))
        abort();
      for (uint32_t c = r.First; c < r.First + r.Count; ++c) {
        if (Disk.Used(c)) abort();  // a file is carved from free clusters only
        Disk.Cluster(c, Cluster.data());
      }
      Held += static_cast<uint64_t>(r.Count) * ClusterBytes;
    }
    if (Held < F.Size || Held - F.Size >= ClusterBytes) abort();
  }
  if (R.ClustersRead > Disk.Clusters) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const size_t UsageBytes = std::min<size_t>((Data[0] & 0x0F) + 1, Size - 1);
  const uint32_t Bad = (Data[0] >> 4) * 3u;
  TFuzzDisk Disk(Data + 1, UsageBytes, Data + 1 + UsageBytes, Size - 1 - UsageBytes, Bad);
  TGoOn Progress;
  const TCarveFormatTable Own = {OwnFormats, 2};
  for (const TCarveFormatTable& Table : {CarveFormats(), Own}) Check(Disk, CarveVolume(Disk, TCarveOptions(), Progress, Table));
  return 0;
}

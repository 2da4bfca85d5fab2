// Fuzzes the run-list decoder: the first 8 input bytes give the volume's cluster count, the
// rest is the run list. The runs it returns must lie in VCN order without gaps, and what it
// counts outside the volume must agree with their clusters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ntfs/run_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 8) return 0;
  uint64_t Volume = 0;
  for (int i = 0; i < 8; ++i) Volume |= static_cast<uint64_t>(Data[i]) << (8 * i);
  // An exact-size copy, so that any read past it is caught by the sanitizers.
  const std::vector<uint8_t> Runs(Data + 8, Data + Size);
  const TRunList List = DecodeRunList(Runs.data(), Runs.size(), Volume, Volume >> 40);
  uint64_t Vcn = Volume >> 40, Outside = 0;
  for (const TRun& r : List.Runs) {
    if (r.Vcn != Vcn || r.Length == 0 || r.Outside > r.Length || (r.Sparse && r.Outside != 0)) abort();
    const uint64_t Expected = r.Sparse ? 0 : r.Lcn >= Volume ? r.Length
                                       : r.Length > Volume - r.Lcn ? r.Length - (Volume - r.Lcn) : 0;
    if (r.Outside != Expected) abort();
    Vcn += r.Length;
    Outside += r.Outside;
  }
  if (Outside != List.OutsideClusters) abort();
  if (!List.Runs.empty()) FindRun(List, Data[0] % (Vcn + 1));
  return 0;
}

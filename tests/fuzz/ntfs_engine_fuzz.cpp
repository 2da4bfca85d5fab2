// Fuzzes the NTFS engine on a whole volume: the boot sector and system records, the MFT scan,
// the tree it builds, and the reading of every erased file's data (resident, run lists,
// extension records, compressed units) through the recovery writer.
#include <cstdlib>
#include <vector>

#include "image_fuzz.h"
#include "ntfs/ntfs.h"
#include "tests/native/engine_context.h"

namespace {

// Files recovered per input: enough for every kind of stream a seed holds.
constexpr int MaxFiles = 48;
constexpr TTreeWalkLimits Limits{12, 64};

// The tree the listings walk holds every entry once: no loop, nothing left out. The files found by
// content and their folders are the engine's own, outside the tree's entry list.
void CheckTree(TNTFS& Engine) {
  const int64_t All = Engine.Entries.Count() + static_cast<int64_t>(Engine.CarvedTree.size());
  std::vector<TFileRec*> Stack{&Engine.Root};
  int64_t Seen = 0;
  while (!Stack.empty()) {
    TFileRec* f = Stack.back();
    Stack.pop_back();
    for (TFileRec* c = f->FirstChild; c != nullptr; c = c->NextSibling) {
      if (++Seen > All || c->Parent != f) abort();
      Stack.push_back(c);
    }
  }
  if (Seen != All) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetVolumeFactory(ImageFuzz::MakeVolume);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  ImageFuzz::RunInput<TNTFS>(Data, Size, 19, "S:\\", Limits, MaxFiles, CheckTree);
  return 0;
}

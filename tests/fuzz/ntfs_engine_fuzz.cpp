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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetVolumeFactory(ImageFuzz::MakeVolume);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  ImageFuzz::Parse(Data, Size);
  ImageFuzz::THost Host;
  SetTestHost(&Host);
  {
    TNTFS Engine(19, TestVolume(19), TestContext());
    if (Engine.Valid && Engine.ScanPath("S:\\", TScanMode::Rescan)) {
      int Files = 0;
      for (int32_t i = 0; i < Engine.Entries.Count() && Files < MaxFiles; ++i) {
        TFileRec& e = *Engine.Entries.Get(i);
        if (!e.Erased || e.IsFolder() || e.Location == NoLocation) continue;
        ++Files;
        ImageFuzz::Recover(Engine, Host, e);
      }
      // The tree the listings walk holds every entry once: no loop, nothing left out.
      std::vector<TFileRec*> Stack{&Engine.Root};
      int32_t Seen = 0;
      while (!Stack.empty()) {
        TFileRec* f = Stack.back();
        Stack.pop_back();
        for (TFileRec* c = f->FirstChild; c != nullptr; c = c->NextSibling) {
          if (++Seen > Engine.Entries.Count() || c->Parent != f) abort();
          Stack.push_back(c);
        }
      }
      if (Seen != Engine.Entries.Count()) abort();
    }
  }
  SetTestHost(nullptr);
  return 0;
}

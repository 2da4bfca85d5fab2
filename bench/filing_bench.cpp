// Files N entries into one folder, as a FAT or NTFS scan does, with many names colliding (every
// name occurs N / 1000 times), and prints the time per entry for growing N. Linear filing keeps
// the time per entry flat; quadratic filing would double it with every doubling of N.
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/directory_list.h"
#include "engine/engine_host.h"

int main() {
  TEngineHost Host;  // the portable stand-in: code page 1252
  std::printf("%10s %12s %16s\n", "entries", "seconds", "microseconds/entry");
  for (int n = 12500; n <= 200000; n *= 2) {
    TDirectoryList List(Host);
    TFileRec Root;
    Root.Attributes = AttrFolder;
    const auto Start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      auto* r = new TFileRec;
      r->Parent = &Root;
      r->Name = "Photo " + std::to_string(i % 1000) + ".jpg";
      r->UpperName = Host.UpperCase(r->Name);
      r->Erased = 1;
      List.MakeUniqueName(r);
      List.AddChild(r);
    }
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::printf("%10d %12.3f %16.3f\n", n, Seconds, Seconds * 1e6 / n);
    List.ClearAndDispose();
  }
  return 0;
}

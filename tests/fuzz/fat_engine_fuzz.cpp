// Fuzzes the FAT engine on a whole volume: the boot sector, the scan of every folder the tree
// shows (existing and erased ones), the analysis of every erased entry and the recovery of
// every erased file, in the reading mode and with the matching the input's options choose.
#include <string>
#include <vector>

#include "fat/fat.h"
#include "filetypes/ft_checker.h"
#include "image_fuzz.h"
#include "memory_volume.h"
#include "tests/native/engine_context.h"

namespace {

constexpr int MaxFolders = 64;
constexpr int MaxDepth = 12;

void Walk(TFAT& Engine, ImageFuzz::THost& Host, const std::string& Path, int Depth, int& Folders) {
  if (++Folders > MaxFolders || Depth > MaxDepth) return;
  if (!Engine.ScanPath(TestHost().UpperCase(Path), TScanMode::KeepTree) || !Engine.WalkPath(Path)) return;
  std::vector<TFileRec*> Children;
  for (TFileRec* c = Engine.Current->FirstChild; c != nullptr; c = c->NextSibling) Children.push_back(c);
  for (TFileRec* c : Children) {
    if (c->Erased) Engine.AnalyzeEntry(*c);
    if (c->IsFolder())
      Walk(Engine, Host, Path + c->Name + "\\", Depth + 1, Folders);
    else if (c->Erased)
      ImageFuzz::Recover(Engine, Host, *c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The checker reads the table where it lies: it lives as long as the process.
  static const std::vector<uint8_t> Table = ReadFile(QUENRITH_FTP_TABLE);
  FileTypeChecker = std::make_unique<TFTChecker>();
  FileTypeChecker->LoadTable(Table.data(), static_cast<uint32_t>(Table.size()));
  SetVolumeFactory(ImageFuzz::MakeVolume);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  ImageFuzz::Parse(Data, Size);
  ImageFuzz::THost Host;
  SetTestHost(&Host);
  {
    TFAT Engine(17, TestVolume(17), TestContext());
    if (Engine.Valid) {
      int Folders = 0;
      Walk(Engine, Host, "Q:\\", 0, Folders);
      Engine.ClearTree();
    }
  }
  SetTestHost(nullptr);
  return 0;
}

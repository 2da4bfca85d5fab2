#include "file_system.h"

#include "engine_host.h"

TFileSystem::TFileSystem(uint8_t ADriveNumber, std::unique_ptr<TVolume> AVolume, const TEngineContext& Context)
    : Host(Context.Host), Limits(Context.Limits), Entries(Context.Host) {
  Root.Attributes = AttrFolder;
  DriveLetter = static_cast<char>(64 + ADriveNumber);
  Root.Name = std::string(1, DriveLetter) + ":";
  Root.UpperName = Root.Name;
  DriveNumber = ADriveNumber;
  Cancelled = false;
  Valid = false;
  IsNT = Context.IsNT;
  Volume = std::move(AVolume);
}

TFileSystem::~TFileSystem() {
  CloseVolume();
  Entries.ClearAndDispose();
}

bool TFileSystem::OpenVolume() { return Volume != nullptr && Volume->Open(); }

void TFileSystem::CloseVolume() {
  if (Volume != nullptr) Volume->Close();
}

bool TFileSystem::ReadSectors(uint64_t First, uint32_t Count, void* Buffer) {
  if (Volume == nullptr || BytesPerSector <= 0) return false;
  return Volume->ReadSectors(First, Count, static_cast<uint32_t>(BytesPerSector), Buffer);
}

uint64_t TFileSystem::ClustersForSize(uint64_t Bytes) const {
  const int64_t c = static_cast<int64_t>(SectorsPerCluster) * BytesPerSector;
  if (c <= 0) return 0;
  const uint64_t u = static_cast<uint64_t>(c);
  return Bytes / u + (Bytes % u != 0 ? 1 : 0);
}

void TFileSystem::SetCancelled(bool Value) {
  if (Value == Cancelled) return;
  Cancelled = Value;
  if (Value)
    Running = false;
  else
    Host.ReleaseEscapeKey();
}

bool TFileSystem::FindSubfolder(TFileRec*& Folder, const std::string& UpperName) const {
  if (UpperName.empty() || Folder == nullptr) return false;
  TFileRec* Found = Entries.FindChild(Folder, UpperName);
  if (Found != nullptr && !Found->IsFolder()) {
    // A file of that name stands first; a folder may follow it.
    Found = nullptr;
    for (TFileRec* Child = Folder->FirstChild; Child != nullptr; Child = Child->NextSibling)
      if (Child->IsFolder() && Child->UpperName == UpperName) {
        Found = Child;
        break;
      }
  }
  if (Found == nullptr) return false;
  Folder = Found;
  return true;
}

bool TFileSystem::WalkPath(const std::string& Path) {
  Current = &Root;
  std::string Rest = Path.size() > 3 ? Host.UpperCase(Path.substr(3)) : std::string();
  while (!Rest.empty()) {
    const size_t Slash = Rest.find('\\');
    // A last component without its backslash counts as an empty name.
    const std::string Name = Slash == std::string::npos ? std::string() : Rest.substr(0, Slash);
    Rest = Slash == std::string::npos ? std::string() : Rest.substr(Slash + 1);
    if (!FindSubfolder(Current, Name)) return false;
  }
  return true;
}

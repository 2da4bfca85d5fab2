#include "drive_table.h"

#include <cstdio>

#include "../disk/partition_table.h"
#include "../engine/ascii_case.h"
#include "../exfat/exfat.h"
#include "../fat/fat.h"
#include "../filetypes/ft_checker.h"
#include "../ntfs/ntfs.h"
#include "../settings/language.h"
#include "../settings/text_ids.h"
#include "../ui/message_dialog.h"
#include "plugin_state.h"
#include "win32_engine_host.h"

TDriveInfoList Drives;

namespace {

class TWin32DriveSystem : public TDriveSystem {
 public:
  DWORD LogicalDrives() override { return GetLogicalDrives(); }
  UINT DriveType(const std::string& RootPath) override { return GetDriveTypeA(RootPath.c_str()); }
  bool VolumeInformation(const std::string& RootPath, std::string& Label, uint32_t& Serial,
                         std::string& FileSystemName) override {
    char Volume[MAX_PATH + 1] = {};
    char System[MAX_PATH + 1] = {};
    DWORD SerialNumber = 0;
    DWORD MaxComponent = 0;
    DWORD Flags = 0;
    const bool Ok = GetVolumeInformationA(RootPath.c_str(), Volume, MAX_PATH, &SerialNumber, &MaxComponent, &Flags,
                                          System, MAX_PATH) != 0;
    Label = Ok ? Volume : "";
    FileSystemName = Ok ? System : "";
    Serial = Ok ? SerialNumber : 0;
    return Ok;
  }
  bool RootExists(const std::string& RootPath) override {
    // No system box asking for a disk while the drive is probed.
    const UINT OldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const DWORD Attributes = GetFileAttributesA(RootPath.c_str());
    SetErrorMode(OldMode);
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
};

TDriveSystem* CurrentSystem = nullptr;
TEngineFactory CurrentFactory = nullptr;
TVolumeFactory CurrentVolumeFactory = nullptr;

TDriveSystem& System() { return CurrentSystem != nullptr ? *CurrentSystem : Win32DriveSystem(); }

std::string RootPathOf(char Letter) { return std::string(1, Letter) + ":\\"; }

}  // namespace

TDriveSystem& Win32DriveSystem() {
  static TWin32DriveSystem Instance;
  return Instance;
}

void SetDriveSystem(TDriveSystem* NewSystem) { CurrentSystem = NewSystem; }

void SetVolumeFactory(TVolumeFactory Factory) { CurrentVolumeFactory = Factory; }

std::unique_ptr<TVolume> CreateVolume(uint8_t DriveNumber, bool IsNT) {
  return CurrentVolumeFactory != nullptr ? CurrentVolumeFactory(DriveNumber, IsNT) : nullptr;
}

TEngineContext PluginEngineContext() {
  return TEngineContext{Win32EngineHost(), TScanLimits{}, PlatformIsNT, FileTypeChecker.get()};
}

std::unique_ptr<TFileSystem> CreateEngine(uint8_t Kind, uint8_t DriveNumber) {
  const TEngineContext Context = PluginEngineContext();
  if (Kind == KindFAT) return std::make_unique<TFAT>(DriveNumber, CreateVolume(DriveNumber, Context.IsNT), Context);
  if (Kind == KindNTFS) return std::make_unique<TNTFS>(DriveNumber, CreateVolume(DriveNumber, Context.IsNT), Context);
  if (Kind == KindExFat) return std::make_unique<TExFat>(DriveNumber, CreateVolume(DriveNumber, Context.IsNT), Context);
  return nullptr;
}

void SetEngineFactory(TEngineFactory Factory) { CurrentFactory = Factory; }

TDriveInfo* DriveEntry(char Letter) {
  if (Letter < 'A' || Letter > 'Z') return nullptr;
  return &Drives.Items[Letter - 'A'];
}

bool ReadVolumeInfo(const std::string& RootPath, TDriveInfo& Info) {
  std::string Name;
  const bool Ok = System().VolumeInformation(RootPath, Info.VolumeLabel, Info.SerialNumber, Name);
  Name = AsciiUpper(Name);
  Info.FileSystemName = Name;
  if (Name.compare(0, 3, "FAT") == 0)
    Info.Kind = KindFAT;
  else if (Name.compare(0, 4, "NTFS") == 0)
    Info.Kind = KindNTFS;
  else if (Name == "EXFAT")  // Windows says "exFAT"
    Info.Kind = KindExFat;
  else
    Info.Kind = KindUnsupported;
  return Ok;
}

uint8_t KindByBootSector(const uint8_t* Boot, size_t Size, uint8_t Reported) {
  const std::string Named = FileSystemOfBootSector(TByteReader(Boot, Size));
  if (Named == "NTFS") return KindNTFS;
  if (Named == "exFAT") return KindExFat;
  if (Named.compare(0, 3, "FAT") == 0) return KindFAT;
  return Reported;
}

namespace {

// The kind of drive Number's volume by its boot sector, which is read in 4096 bytes (a device of
// 4096-byte sectors takes no smaller read), else in 512. The system's name is not enough: Wine
// reports every volume that is not FAT as "NTFS", exFAT too, so when the name and the boot
// sector's own signature disagree the boot sector decides. A boot sector that names nothing
// (damaged, or a file system no engine reads) leaves the reported kind, whose engine tells what is
// wrong. False when the volume does not open (the reader has told the user).
bool ProbeKind(uint8_t Number, uint8_t& Kind) {
  std::unique_ptr<TVolume> Volume = CreateVolume(Number, PlatformIsNT);
  if (!Volume) return true;
  if (!Volume->Open()) return false;
  std::vector<uint8_t> Boot(4096);
  if (Volume->ReadSectors(0, 1, 4096, Boot.data()) || Volume->ReadSectors(0, 1, 512, Boot.data()))
    Kind = KindByBootSector(Boot.data(), Boot.size(), Kind);
  Volume->Close();
  return true;
}

}  // namespace

void EnumerateDrives() {
  Drives.Count = 0;
  Drives.Letters.clear();
  for (TDriveInfo& Info : Drives.Items) Info = TDriveInfo{};
  const DWORD Mask = System().LogicalDrives();
  for (int Bit = 0; Bit < 26; ++Bit) {
    if ((Mask & (1u << Bit)) == 0) continue;
    const char Letter = static_cast<char>('A' + Bit);
    const UINT Type = System().DriveType(RootPathOf(Letter));
    if (Type != DRIVE_REMOVABLE && Type != DRIVE_FIXED) continue;
    Drives.Letters.push_back(Letter);
    TDriveInfo& Info = Drives.Items[Bit];
    Info.Present = true;
    Info.Removable = Type == DRIVE_REMOVABLE;
    Info.Engine.reset();
    Info.RefCount = 0;
    ++Drives.Count;
    if (!Info.Removable) ReadVolumeInfo(RootPathOf(Letter), Info);
  }
}

bool DriveReady(char Letter) {
  if (System().RootExists(RootPathOf(Letter))) return true;
  MessageDialog(ParentWindow, LoadText(TXT_WARNING), FormatText(TXT_DISK_NOT_READY, {Letter}), 1);
  return false;
}

bool CheckDrive(char Letter) {
  TDriveInfo* Info = DriveEntry(Letter);
  if (Info == nullptr || !Info->Present) return false;
  if (!DriveReady(Letter)) return false;
  if (Info->Removable) {
    const uint32_t OldSerial = Info->SerialNumber;
    ReadVolumeInfo(RootPathOf(Letter), *Info);
    // A different medium, or one without a serial that could tell, gets a fresh engine.
    if (Info->Engine && (Info->SerialNumber != OldSerial || OldSerial == 0)) Info->Engine.reset();
  }
  if (Info->Kind == KindUnsupported) {
    MessageDialog(ParentWindow, LoadText(TXT_ERROR), LoadText(TXT_UNSUPPORTED_FS) + Info->FileSystemName, 1);
    return false;
  }
  return true;
}

TEngineRef::TEngineRef(char Letter) : Drive(Letter) {
  if (!CheckDrive(Letter)) return;
  TDriveInfo& Info = *DriveEntry(Letter);
  if (!Info.Engine) {
    const uint8_t Number = static_cast<uint8_t>(Letter - 'A' + 1);
    if (!ProbeKind(Number, Info.Kind)) return;
    Info.Engine = CurrentFactory != nullptr ? CurrentFactory(Info.Kind, Number) : CreateEngine(Info.Kind, Number);
    if (!Info.Engine) return;
  }
  ++Info.RefCount;
  Held = true;
}

TEngineRef::TEngineRef(TEngineRef&& Other) noexcept : Drive(Other.Drive), Held(Other.Held) { Other.Held = false; }

TEngineRef& TEngineRef::operator=(TEngineRef&& Other) noexcept {
  if (this != &Other) {
    Release();
    Drive = Other.Drive;
    Held = Other.Held;
    Other.Held = false;
  }
  return *this;
}

TFileSystem* TEngineRef::Get() const {
  TDriveInfo* Info = DriveEntry(Drive);
  return Held && Info != nullptr ? Info->Engine.get() : nullptr;
}

void TEngineRef::Release() {
  if (!Held) return;
  Held = false;
  TDriveInfo* Info = DriveEntry(Drive);
  if (Info == nullptr) return;
  --Info->RefCount;
  if (Info->RefCount < 1 && Info->Engine) Info->Engine->ClearTree();
}

void TEngineRef::DropEngine() {
  if (!Held) return;
  Held = false;
  TDriveInfo& Info = *DriveEntry(Drive);
  Info.Engine.reset();
  --Info.RefCount;
}

void FreeEngines() {
  for (char Letter : Drives.Letters) DriveEntry(Letter)->Engine.reset();
}

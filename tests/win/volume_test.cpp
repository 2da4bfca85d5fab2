// The raw sector readers: the NT reader against Wine's drives backed by the fixture images (raw,
// read-only loop devices), its open-failure messages, and the Windows 9x binding through a
// stand-in for the VWIN32 device, whose register blocks and packets the tests read back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "../../tools/wfxhost/dialog_robot.h"
#include "disk/media_names.h"
#include "disk/nt_volume.h"
#include "disk/volume_factory.h"
#include "disk/vwin32.h"
#include "host/plugin_state.h"
#include "settings/language.h"
#include "test_support.h"

namespace {

std::string Environment(const char* Name) {
  char Value[1024] = {};
  const DWORD n = GetEnvironmentVariableA(Name, Value, sizeof(Value));
  return (n > 0 && n < sizeof(Value)) ? Value : "";
}

bool RealDrivesMapped() { return !Environment("QUENRITH_REAL_DRIVES").empty(); }

// Runs Body while the robot reads and dismisses the message dialog; returns the text it showed.
std::string MessageShownBy(const std::function<void()>& Body) {
  TDialogRobot Robot({"wait " + std::string(ProductCaption), "texts", "press 100", "gone"});
  Robot.Echo = false;
  Robot.Start();
  Body();
  EXPECT_TRUE(Robot.Join());
  const std::string Prefix = "robot: control 10 Static visible \"";
  for (const std::string& Line : Robot.Output())
    if (Line.compare(0, Prefix.size(), Prefix) == 0) return Line.substr(Prefix.size(), Line.size() - Prefix.size() - 1);
  return "(no message text)";
}

}  // namespace

TEST(PlatformVolume, TheFactoryPicksTheReaderOfThePlatform) {
  auto Nt = CreatePlatformVolume(3, true, nullptr);
  EXPECT_NE(dynamic_cast<TNTVolume*>(Nt.get()), nullptr);
  auto Old = CreatePlatformVolume(3, false, nullptr);
  if (sizeof(void*) == 4) {
    EXPECT_NE(dynamic_cast<T9xVolume*>(Old.get()), nullptr);
  } else {
    EXPECT_NE(dynamic_cast<TNTVolume*>(Old.get()), nullptr) << "Windows 9x is 32-bit only";
  }
  EXPECT_FALSE(Nt->IsOpen());
  EXPECT_FALSE(Old->IsOpen());
}

TEST(NTVolume, DevicePathsAndByteOffsets) {
  EXPECT_EQ(TNTVolume::DevicePath(1), "\\\\.\\A:");
  EXPECT_EQ(TNTVolume::DevicePath(17), "\\\\.\\Q:");
  EXPECT_EQ(TNTVolume::DevicePath(26), "\\\\.\\Z:");
  struct Case {
    uint64_t First;
    uint32_t SectorSize;
    bool Fits;
    uint64_t Offset;
  } Cases[] = {
      {0, 512, true, 0},
      {0x7FFFFF, 512, true, 0xFFFFFE00ull},
      {0x800000, 512, true, 0x100000000ull},  // 2^32 / 512: the first sector a 32-bit product loses
      {0x800008, 512, true, 0x100001000ull},
      {0xFFFFFFFFull, 4096, true, 0xFFFFFFFF000ull},
      {0x100000000ull, 512, true, 0x20000000000ull},  // past 2 TiB: needs 64-bit sector numbers
      {UINT64_MAX / 512 + 1, 512, false, 0},
  };
  for (const Case& c : Cases) {
    uint64_t Offset = 0;
    EXPECT_EQ(SectorByteOffset(c.First, c.SectorSize, Offset), c.Fits) << c.First;
    if (c.Fits) {
      EXPECT_EQ(Offset, c.Offset) << c.First;
    }
  }
}

TEST(NTVolume, OpenFailureTextsFollowTheError) {
  EXPECT_EQ(OpenFailureText(ERROR_ACCESS_DENIED), "Disk access denied. Make sure you have Administrator privileges.");
  EXPECT_EQ(OpenFailureText(ERROR_SHARING_VIOLATION), "Failed to open disk because is is being used by another program.");
  EXPECT_EQ(OpenFailureText(ERROR_FILE_NOT_FOUND), "Failed to open disk. Error 2.");
  EXPECT_EQ(OpenFailureText(1117), "Failed to open disk. Error 1117.");
}

TEST(NTVolume, ALetterWithoutADeviceShowsTheOpenFailure) {
  // Wine answers ERROR_FILE_NOT_FOUND for the device path of a letter that is not mapped. It
  // enforces no sharing on devices and runs as whoever started it, so 504 and 505 cannot be
  // provoked here; the 9x tests below show them through a stand-in device.
  char Letter = 0;
  for (char c = 'Y'; c > 'D' && Letter == 0; --c)
    if ((GetLogicalDrives() & (1u << (c - 'A'))) == 0) Letter = c;
  ASSERT_NE(Letter, 0);
  TNTVolume Volume(static_cast<uint8_t>(Letter - '@'), ReportOpenFailure);
  EXPECT_EQ(MessageShownBy([&] { EXPECT_FALSE(Volume.Open()); }), "Failed to open disk. Error 2.") << Letter;
  EXPECT_FALSE(Volume.IsOpen());
  uint8_t Sector[512];
  EXPECT_FALSE(Volume.ReadSectors(0, 1, 512, Sector)) << "nothing open to read";
}

namespace {

// Q: and the image behind it (QUENRITH_FIXTURES_DIR holds the fixture images, as a Windows path).
std::string FixtureImage(const char* Name) {
  std::string Folder = Environment("QUENRITH_FIXTURES_DIR");
  if (Folder.empty()) return "";
  if (Folder.back() != '\\') Folder.push_back('\\');
  return Folder + Name;
}

}  // namespace

TEST(NTVolume, ReadsTheSectorsOfAFixtureDrive) {
  if (!RealDrivesMapped()) GTEST_SKIP() << "QUENRITH_REAL_DRIVES is not set: no fixture drives mapped";
  const std::string Image = ReadWholeFile(FixtureImage("fat12.img"));
  ASSERT_GE(Image.size(), 64u * 512) << FixtureImage("fat12.img");
  TNTVolume Volume('Q' - '@', ReportOpenFailure);
  ASSERT_TRUE(Volume.Open());
  struct Case {
    uint64_t First;
    uint32_t Count;
  } Cases[] = {{0, 1}, {1, 3}, {33, 8}, {Image.size() / 512 - 1, 1}};
  for (const Case& c : Cases) {
    std::vector<char> Buffer(c.Count * 512, '\x5A');
    ASSERT_TRUE(Volume.ReadSectors(c.First, c.Count, 512, Buffer.data())) << c.First;
    EXPECT_EQ(std::string(Buffer.begin(), Buffer.end()), Image.substr(c.First * 512, c.Count * 512)) << c.First;
  }
  char Sector[1024];
  EXPECT_TRUE(Volume.ReadSectors(5, 0, 512, Sector)) << "no sectors asked, none read";
  EXPECT_FALSE(Volume.ReadSectors(Image.size() / 512 - 1, 2, 512, Sector)) << "the second sector lies past the end";
  EXPECT_TRUE(Volume.Open()) << "reopening an open volume closes it first";
  ASSERT_TRUE(Volume.ReadSectors(0, 1, 512, Sector));
  EXPECT_EQ(std::string(Sector, 512), Image.substr(0, 512));
  Volume.Close();
  EXPECT_FALSE(Volume.IsOpen());
}

// QUENRITH_BIG_DRIVE names a drive over a sparse 5 GiB image with "QUENRITH BEYOND 4 GIB" at
// 4 GiB + 4096 bytes and zeros elsewhere (tests/run makes it).
TEST(NTVolume, ReadsBeyondFourGibibytes) {
  const std::string Big = Environment("QUENRITH_BIG_DRIVE");
  if (Big.empty()) GTEST_SKIP() << "QUENRITH_BIG_DRIVE is not set";
  TNTVolume Volume(static_cast<uint8_t>(Big[0] - '@'), ReportOpenFailure);
  ASSERT_TRUE(Volume.Open());
  const char Marker[] = "QUENRITH BEYOND 4 GIB";
  char Sector[4096];
  struct Case {
    uint64_t First;
    uint32_t SectorSize;
    bool HasMarker;
  } Cases[] = {
      {0x800008, 512, true},    // 4 GiB + 4096
      {0x100001, 4096, true},   // the same bytes with 4 KiB sectors
      {8, 512, false},          // where a 32-bit offset would land
      {0x800007, 512, false},
  };
  for (const Case& c : Cases) {
    std::memset(Sector, 0x5A, sizeof(Sector));
    ASSERT_TRUE(Volume.ReadSectors(c.First, 1, c.SectorSize, Sector)) << c.First;
    EXPECT_EQ(std::memcmp(Sector, Marker, sizeof(Marker) - 1) == 0, c.HasMarker) << c.First;
  }
  EXPECT_FALSE(Volume.ReadSectors(uint64_t{5} << 21, 1, 512, Sector)) << "5 GiB is the end";
}

TEST(DriveGeometry, MediaAndDeviceTypesNameTheirTexts) {
  struct Case {
    unsigned Index;
    const char* Text;
  } Cases[] = {
      {0, "Unknown disk"},        {1, "5.25\" 1.2Mb disk"},  {11, "Removable media"},
      {12, "Fixed hard disk"},    {22, "8\" 256Kb disk"},    {23, "5.25\" 320Kb/360Kb disk"},
      {24, "5.25\" 1.2Mb disk"},  {29, "Tape drive"},        {31, "Optical disk"},
      {32, "3.5\" 2.88Mb disk"},  {33, "Unknown disk"},      {34, "Unknown disk"},
      {255, "Unknown disk"},
  };
  for (const Case& c : Cases) EXPECT_EQ(LoadText(MediaNameId(c.Index)), c.Text) << c.Index;
  for (int Id : MediaNameIds) EXPECT_FALSE(LoadText(Id).empty()) << Id;
  // The DOS device types 0 to 9 and beyond.
  EXPECT_EQ(LoadText(DosDeviceTypeNameId(0)), "5.25\" 320Kb/360Kb disk");
  EXPECT_EQ(LoadText(DosDeviceTypeNameId(5)), "Fixed hard disk");
  EXPECT_EQ(LoadText(DosDeviceTypeNameId(9)), "3.5\" 2.88Mb disk");
  EXPECT_EQ(LoadText(DosDeviceTypeNameId(10)), "Unknown disk");
  EXPECT_EQ(LoadText(DosDeviceTypeNameId(200)), "Unknown disk");
}

TEST(DriveGeometry, TheQueryOpensAndClosesTheVolume) {
  // Wine makes up a fixed disk of 10000 cylinders for the prefix's own drive C:.
  TNTVolume System('C' - '@', ReportOpenFailure);
  TDriveGeometry Geometry;
  ASSERT_TRUE(QueryDriveGeometry(System, Geometry));
  EXPECT_FALSE(System.IsOpen()) << "the query closes what it opened";
  EXPECT_GT(Geometry.Cylinders, 0u);
  EXPECT_EQ(LoadText(Geometry.MediaTextId), "Fixed hard disk");
}

TEST(DriveGeometry, AFailedQueryFillsNothingAndClosesTheVolume) {
  if (!RealDrivesMapped()) GTEST_SKIP() << "QUENRITH_REAL_DRIVES is not set: no fixture drives mapped";
  // Wine does not answer the query for a loop device (ERROR_NOT_SUPPORTED).
  TNTVolume Fixture('Q' - '@', ReportOpenFailure);
  TDriveGeometry Geometry;
  EXPECT_FALSE(QueryDriveGeometry(Fixture, Geometry));
  EXPECT_FALSE(Fixture.IsOpen());
  EXPECT_EQ(Geometry.MediaTextId, 0) << "nothing filled in";
}

// ---- The Windows 9x binding through a stand-in device ----

namespace {

// What the stand-in device saw of one control call.
struct TSeenCall {
  HANDLE Device;
  DWORD Code;
  TDiocRegisters In;
  TDiskIoPacket Packet;  // read back from reg_EBX when the call used the packet form
};

// The disk behind the stand-in: its device parameters, and which services fail.
struct TFakeDisk {
  uint8_t Fat32Params[DeviceParams::Fat32Size];
  bool ExtendedReadCarry = false;
  bool Fat32ParamsCarry = false;
  bool ClassicParamsCarry = false;
  bool Int25Carry = false;
  std::vector<TSeenCall> Calls;
  std::vector<std::string> Created;
  std::vector<HANDLE> Closed;
  DWORD CreateError = 0;  // when set, opening the device fails with it
  int NextHandle = 0x4400;
};
TFakeDisk* Disk = nullptr;

void* Pointer(uint32_t Address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(Address)); }

// Sector n of the stand-in disk holds bytes n, n+1, n+2, ...
void FillSectors(uint32_t Start, uint32_t Count, uint8_t* Buffer) {
  for (uint32_t i = 0; i < Count * 512; ++i) Buffer[i] = static_cast<uint8_t>(Start + i / 512 + i % 512);
}

HANDLE WINAPI FakeCreate(LPCSTR Name, DWORD Access, DWORD Share, LPSECURITY_ATTRIBUTES Security, DWORD Disposition,
                         DWORD Flags, HANDLE Template) {
  Disk->Created.push_back(std::string(Name) + " " + std::to_string(Access) + " " + std::to_string(Share) + " " +
                          std::to_string(Security != nullptr) + " " + std::to_string(Disposition) + " " +
                          std::to_string(Flags) + " " + std::to_string(Template != nullptr));
  if (Disk->CreateError != 0) {
    SetLastError(Disk->CreateError);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Disk->NextHandle++));
}

BOOL WINAPI FakeClose(HANDLE Handle) {
  Disk->Closed.push_back(Handle);
  return TRUE;
}

BOOL WINAPI FakeIoControl(HANDLE Device, DWORD Code, LPVOID In, DWORD InSize, LPVOID Out, DWORD OutSize,
                          LPDWORD Returned, LPOVERLAPPED Overlapped) {
  EXPECT_EQ(In, Out) << "registers go in and come back in one block";
  EXPECT_EQ(InSize, sizeof(TDiocRegisters));
  EXPECT_EQ(OutSize, sizeof(TDiocRegisters));
  EXPECT_EQ(Overlapped, nullptr);
  auto& r = *static_cast<TDiocRegisters*>(In);
  TSeenCall Seen = {Device, Code, r, {}};
  const bool PacketForm = (Code == VWIN32_DIOC_DOS_DRIVEINFO || Code == VWIN32_DIOC_DOS_INT25) && r.reg_ECX == 0xFFFFFFFFu;
  if (PacketForm) std::memcpy(&Seen.Packet, Pointer(r.reg_EBX), sizeof(Seen.Packet));
  Disk->Calls.push_back(Seen);
  if (Device == INVALID_HANDLE_VALUE) return FALSE;
  *Returned = sizeof(r);
  bool Carry = true;
  if (Code == VWIN32_DIOC_DOS_DRIVEINFO && r.reg_EAX == 0x7305) {
    Carry = Disk->ExtendedReadCarry;
    if (!Carry) FillSectors(Seen.Packet.StartSector, Seen.Packet.Count, static_cast<uint8_t*>(Pointer(Seen.Packet.Buffer)));
  } else if (Code == VWIN32_DIOC_DOS_IOCTL && r.reg_EAX == 0x440D && r.reg_ECX == 0x4860) {
    Carry = Disk->Fat32ParamsCarry;
    if (!Carry) std::memcpy(Pointer(r.reg_EDX), Disk->Fat32Params, DeviceParams::Fat32Size);
  } else if (Code == VWIN32_DIOC_DOS_IOCTL && r.reg_EAX == 0x440D && r.reg_ECX == 0x0860) {
    Carry = Disk->ClassicParamsCarry;
    if (!Carry) std::memcpy(Pointer(r.reg_EDX), Disk->Fat32Params, DeviceParams::ClassicSize);
  } else if (Code == VWIN32_DIOC_DOS_INT25) {
    Carry = Disk->Int25Carry;
    if (!Carry && PacketForm)
      FillSectors(Seen.Packet.StartSector, Seen.Packet.Count, static_cast<uint8_t*>(Pointer(Seen.Packet.Buffer)));
    else if (!Carry)
      FillSectors(r.reg_EDX, r.reg_ECX, static_cast<uint8_t*>(Pointer(r.reg_EBX)));
  }
  r.reg_Flags = Carry ? CarryFlag : 0;
  r.reg_EAX = 0xDEAD;  // a service leaves its own values behind
  return TRUE;
}

void Put16(uint8_t* p, size_t At, uint16_t v) { std::memcpy(p + At, &v, 2); }
void Put32(uint8_t* p, size_t At, uint32_t v) { std::memcpy(p + At, &v, 4); }
uint16_t Get16(const uint8_t* p, size_t At) {
  uint16_t v;
  std::memcpy(&v, p + At, 2);
  return v;
}
uint32_t Get32(const uint8_t* p, size_t At) {
  uint32_t v;
  std::memcpy(&v, p + At, 4);
  return v;
}

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

class VWin32Test : public testing::Test {
 protected:
  TFakeDisk Fake;
  void SetUp() override {
    if (sizeof(void*) != 4) GTEST_SKIP() << "Windows 9x is 32-bit only: DOS takes 32-bit buffer addresses";
    Disk = &Fake;
    VWin32System = TVWin32System{FakeCreate, FakeIoControl, FakeClose};
    VWin32Handle = INVALID_HANDLE_VALUE;
    Fat32ApiAvailable = true;
    // Every byte distinct, so that a misplaced copy shows.
    for (size_t i = 0; i < sizeof(Fake.Fat32Params); ++i) Fake.Fat32Params[i] = static_cast<uint8_t>(0x80 + i);
    Fake.Fat32Params[DeviceParams::DeviceType] = 5;
    Put16(Fake.Fat32Params, DeviceParams::BytesPerSector, 512);
    SetVolume(0, 65536);
  }
  void TearDown() override {
    VWin32Call(VWin32CloseDevice, Dummy);
    VWin32System = RealVWin32System();
    VWin32Handle = INVALID_HANDLE_VALUE;
    Fat32ApiAvailable = false;
    Disk = nullptr;
  }
  void SetVolume(uint16_t Total16, uint32_t Total32, uint16_t SectorSize = 512) {
    Put16(Fake.Fat32Params, DeviceParams::TotalSectors16, Total16);
    Put32(Fake.Fat32Params, DeviceParams::TotalSectors32, Total32);
    Put16(Fake.Fat32Params, DeviceParams::BytesPerSector, SectorSize);
  }
  static bool HoldsSectors(const uint8_t* Buffer, uint32_t Start, uint32_t Count) {
    std::vector<uint8_t> Want(Count * 512);
    FillSectors(Start, Count, Want.data());
    return std::memcmp(Buffer, Want.data(), Want.size()) == 0;
  }
  TDiocRegisters Dummy = {};
};

const char* VWin32Open = "\\\\.\\VWIN32 0 0 0 0 67108864 0";  // FILE_FLAG_DELETE_ON_CLOSE

}  // namespace

TEST(VWin32, TheFat32ServicesNeedWindows9xAfterBuild1000) {
  struct Case {
    DWORD Platform, Build;
    bool Available;
  } Cases[] = {
      {VER_PLATFORM_WIN32_WINDOWS, 950, false},         // Windows 95
      {VER_PLATFORM_WIN32_WINDOWS, 1000, false},
      {VER_PLATFORM_WIN32_WINDOWS, 1001, true},
      {VER_PLATFORM_WIN32_WINDOWS, 0x040A08AE, true},   // Windows 98 SE: 4.10.2222
      {VER_PLATFORM_WIN32_WINDOWS, 0x040A0000, false},  // only the low 16 bits count
      {VER_PLATFORM_WIN32_NT, 2600, false},
      {VER_PLATFORM_WIN32s, 2000, false},
  };
  for (const Case& c : Cases) {
    OSVERSIONINFOA v = {};
    v.dwPlatformId = c.Platform;
    v.dwBuildNumber = c.Build;
    EXPECT_EQ(HasFat32Api(v), c.Available) << c.Platform << " " << c.Build;
  }
}

TEST_F(VWin32Test, OpeningAVolumeOpensTheDeviceAndSharesItsHandle) {
  T9xVolume Volume(4, ReportOpenFailure);
  ASSERT_TRUE(Volume.Open());
  ASSERT_EQ(Fake.Created, std::vector<std::string>{VWin32Open});
  EXPECT_TRUE(Volume.IsOpen());
  const HANDLE Device = VWin32Handle;
  EXPECT_NE(Device, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(VWin32GetDeviceParams(4, Fake.Fat32Params, 98)) << "the open device serves the query";
  EXPECT_EQ(Fake.Created.size(), 1u) << "nothing opened twice";
  EXPECT_EQ(Fake.Calls.back().Device, Device);
  Volume.Close();
  EXPECT_EQ(Fake.Closed, std::vector<HANDLE>{Device});
  EXPECT_EQ(VWin32Handle, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Volume.IsOpen());
}

TEST_F(VWin32Test, AFailedOpenIsShownAndLeavesNoDevice) {
  struct Case {
    DWORD Error;
    const char* Text;
  } Cases[] = {
      {ERROR_ACCESS_DENIED, "Disk access denied. Make sure you have Administrator privileges."},
      {ERROR_SHARING_VIOLATION, "Failed to open disk because is is being used by another program."},
      {ERROR_FILE_NOT_FOUND, "Failed to open disk. Error 2."},
  };
  for (const Case& c : Cases) {
    Fake.CreateError = c.Error;
    T9xVolume Volume(3, ReportOpenFailure);
    EXPECT_EQ(MessageShownBy([&] { EXPECT_FALSE(Volume.Open()); }), c.Text);
    EXPECT_FALSE(Volume.IsOpen());
    EXPECT_EQ(VWin32Handle, INVALID_HANDLE_VALUE);
  }
}

TEST_F(VWin32Test, TheExtendedReadServesTheReadAlone) {
  T9xVolume Volume(4, ReportOpenFailure);
  ASSERT_TRUE(Volume.Open());
  uint8_t Buffer[3 * 512] = {};
  ASSERT_TRUE(Volume.ReadSectors(0x12345678, 3, 512, Buffer));
  ASSERT_EQ(Fake.Calls.size(), 1u) << "no device-parameter query";
  const TSeenCall& c = Fake.Calls[0];
  EXPECT_EQ(c.Device, VWin32Handle);
  EXPECT_EQ(c.Code, 6u);
  EXPECT_EQ(c.In.reg_EAX, 0x7305u);
  EXPECT_EQ(c.In.reg_ECX, 0xFFFFFFFFu);
  EXPECT_EQ(c.In.reg_EDX, 4u) << "drives count from 1 = A:";
  EXPECT_EQ(c.In.reg_ESI, 0u) << "read, not write";
  EXPECT_EQ(c.In.reg_Flags, 0u);
  EXPECT_EQ(c.Packet.StartSector, 0x12345678u);
  EXPECT_EQ(c.Packet.Count, 3);
  EXPECT_EQ(c.Packet.Buffer, Address(Buffer));
  EXPECT_TRUE(HoldsSectors(Buffer, 0x12345678, 3));
  EXPECT_FALSE(Volume.ReadSectors(uint64_t{1} << 32, 1, 512, Buffer)) << "DOS has 32-bit sector numbers";
  EXPECT_EQ(Fake.Calls.size(), 1u);
}

TEST_F(VWin32Test, ACarrySetExtendedReadFallsBackToTheClassicRead) {
  Fake.ExtendedReadCarry = true;
  SetVolume(0, 1000000);  // about 488 MiB: the packet form
  T9xVolume Volume(3, ReportOpenFailure);
  ASSERT_TRUE(Volume.Open());
  uint8_t Buffer[2 * 512] = {};
  ASSERT_TRUE(Volume.ReadSectors(70000, 2, 512, Buffer));
  ASSERT_EQ(Fake.Calls.size(), 3u);
  EXPECT_EQ(Fake.Calls[0].In.reg_EAX, 0x7305u);
  const TSeenCall& Query = Fake.Calls[1];
  EXPECT_EQ(Query.Code, 1u);
  EXPECT_EQ(Query.In.reg_EAX, 0x440Du);
  EXPECT_EQ(Query.In.reg_EBX, 3u);
  EXPECT_EQ(Query.In.reg_ECX, 0x4860u) << "the FAT32 form first";
  const TSeenCall& Read = Fake.Calls[2];
  EXPECT_EQ(Read.Code, 2u);
  EXPECT_EQ(Read.In.reg_EAX, 2u) << "INT 25h counts drives from 0";
  EXPECT_EQ(Read.In.reg_ECX, 0xFFFFFFFFu);
  EXPECT_EQ(Read.Packet.StartSector, 70000u);
  EXPECT_EQ(Read.Packet.Count, 2);
  EXPECT_EQ(Read.Packet.Buffer, Address(Buffer));
  EXPECT_TRUE(HoldsSectors(Buffer, 70000, 2));

  Fake.Int25Carry = true;
  EXPECT_FALSE(Volume.ReadSectors(70000, 2, 512, Buffer)) << "both reads failed";
}

TEST_F(VWin32Test, TheClassicReadTakesItsSmallDiskFormUpTo32MiB) {
  Fat32ApiAvailable = false;
  struct Case {
    uint16_t Total16;
    uint32_t Total32;
    uint16_t SectorSize;
    bool Packet;
  } Cases[] = {
      {0, 65536, 512, false},     // exactly 33,554,432 bytes
      {0, 65537, 512, true},
      {65535, 0, 512, false},
      {0, 16384, 2048, false},    // 32 MiB in 2 KiB sectors
      {0, 16385, 2048, true},
      {2880, 99999999, 512, false},  // the 16-bit count wins when it is not 0
      {0, 0x800000, 512, true},   // 4 GiB: the size does not wrap to 0
  };
  for (const Case& c : Cases) {
    SetVolume(c.Total16, c.Total32, c.SectorSize);
    Fake.Calls.clear();
    uint8_t Buffer[2 * 512] = {};
    ASSERT_TRUE(VWin32ReadSectors(1, 40, 2, Buffer)) << c.Total32;
    ASSERT_EQ(Fake.Calls.size(), 2u);
    EXPECT_EQ(Fake.Calls[0].In.reg_ECX, 0x0860u) << "no FAT32 services: the classic query only";
    const TSeenCall& Read = Fake.Calls[1];
    EXPECT_EQ(Read.Code, 2u);
    EXPECT_EQ(Read.In.reg_EAX, 0u) << "A: is drive 0";
    EXPECT_EQ(Read.In.reg_Flags, 0u);
    if (c.Packet) {
      EXPECT_EQ(Read.In.reg_ECX, 0xFFFFFFFFu) << c.Total16 << "/" << c.Total32;
      EXPECT_EQ(Read.Packet.StartSector, 40u);
      EXPECT_EQ(Read.Packet.Count, 2);
      EXPECT_EQ(Read.Packet.Buffer, Address(Buffer));
    } else {
      EXPECT_EQ(Read.In.reg_EBX, Address(Buffer)) << c.Total16 << "/" << c.Total32;
      EXPECT_EQ(Read.In.reg_ECX, 2u);
      EXPECT_EQ(Read.In.reg_EDX, 40u);
    }
    EXPECT_TRUE(HoldsSectors(Buffer, 40, 2)) << c.Total16 << "/" << c.Total32;
  }
}

TEST_F(VWin32Test, WithoutParametersTheClassicReadUsesThePacket) {
  Fat32ApiAvailable = false;
  Fake.ClassicParamsCarry = true;
  uint8_t Buffer[512] = {};
  ASSERT_TRUE(VWin32ReadSectors(3, 100000, 1, Buffer));
  ASSERT_EQ(Fake.Calls.size(), 2u);
  EXPECT_EQ(Fake.Calls[1].In.reg_ECX, 0xFFFFFFFFu);
  EXPECT_EQ(Fake.Calls[1].Packet.StartSector, 100000u);
}

TEST_F(VWin32Test, TheFat32FormAskedForWithoutFat32ServicesIsMadeFromTheClassicOne) {
  Fat32ApiAvailable = false;
  uint8_t Params[DeviceParams::Fat32Size];
  std::memset(Params, 0xCC, sizeof(Params));
  ASSERT_TRUE(VWin32GetDeviceParams(5, Params, 98));
  ASSERT_EQ(Fake.Calls.size(), 1u);
  const TSeenCall& c = Fake.Calls[0];
  EXPECT_EQ(c.Code, 1u);
  EXPECT_EQ(c.In.reg_EAX, 0x440Du);
  EXPECT_EQ(c.In.reg_EBX, 5u);
  EXPECT_EQ(c.In.reg_ECX, 0x0860u);
  EXPECT_EQ(std::memcmp(Params, Fake.Fat32Params, 32), 0) << "the classic part as the service gave it";
  EXPECT_EQ(Get32(Params, DeviceParams::SectorsPerFat32), 0u);
  EXPECT_EQ(Get16(Params, DeviceParams::ExtendedFlags), 0);
  EXPECT_EQ(Get16(Params, DeviceParams::FsVersion), 0);
  EXPECT_EQ(Get32(Params, DeviceParams::RootCluster), 0u);
  EXPECT_EQ(Get16(Params, DeviceParams::FsInfoSector), 0xFFFF);
  EXPECT_EQ(Get16(Params, DeviceParams::BackupBootSector), 0xFFFF);
  for (size_t i = DeviceParams::Reserved; i < DeviceParams::Rest + DeviceParams::RestSize; ++i)
    EXPECT_EQ(Params[i], 0) << i;
}

TEST_F(VWin32Test, TheClassicFormAskedForFromTheFat32ServiceLosesTheFat32Fields) {
  uint8_t Params[DeviceParams::Fat32Size];
  std::memset(Params, 0xCC, sizeof(Params));
  ASSERT_TRUE(VWin32GetDeviceParams(3, Params, 44));
  ASSERT_EQ(Fake.Calls.size(), 1u);
  EXPECT_EQ(Fake.Calls[0].In.reg_ECX, 0x4860u);
  EXPECT_NE(Fake.Calls[0].In.reg_EDX, Address(Params)) << "98 bytes do not go into a 44-byte buffer";
  EXPECT_EQ(std::memcmp(Params, Fake.Fat32Params, 32), 0);
  for (size_t i = 32; i < 40; ++i) EXPECT_EQ(Params[i], 0) << i;
  EXPECT_EQ(std::memcmp(Params + 40, Fake.Fat32Params + 40, 4), 0) << "bytes 40 to 43 are copied as they are";
  for (size_t i = DeviceParams::ClassicSize; i < sizeof(Params); ++i) EXPECT_EQ(Params[i], 0xCC) << i;
}

TEST_F(VWin32Test, EachFormFallsBackToTheClassicService) {
  struct Case {
    uint16_t Size;
    bool ClassicCarry, Result;
    bool ClassicIntoCaller;  // the classic answer goes straight into the caller's buffer
  } Cases[] = {
      {98, false, true, false},
      {44, false, true, true},
      {44, true, false, true},
      {98, true, false, false},
  };
  for (const Case& c : Cases) {
    Fake.Calls.clear();
    Fake.Fat32ParamsCarry = true;
    Fake.ClassicParamsCarry = c.ClassicCarry;
    uint8_t Params[DeviceParams::Fat32Size] = {};
    EXPECT_EQ(VWin32GetDeviceParams(2, Params, c.Size), c.Result) << c.Size;
    ASSERT_EQ(Fake.Calls.size(), 2u);
    EXPECT_EQ(Fake.Calls[0].In.reg_ECX, 0x4860u);
    EXPECT_EQ(Fake.Calls[0].In.reg_EDX == Address(Params), c.Size == 98) << c.Size;
    EXPECT_EQ(Fake.Calls[1].In.reg_ECX, 0x0860u);
    EXPECT_EQ(Fake.Calls[1].In.reg_EDX == Address(Params), c.ClassicIntoCaller) << c.Size;
    if (c.Result) {
      EXPECT_EQ(Params[DeviceParams::DeviceType], 5) << c.Size;
    }
    if (c.Result && c.Size == 98) {
      EXPECT_EQ(Get16(Params, DeviceParams::FsInfoSector), 0xFFFF);
    }
  }
  uint8_t Other[DeviceParams::Fat32Size] = {};
  Fake.Calls.clear();
  EXPECT_FALSE(VWin32GetDeviceParams(2, Other, 28)) << "only the two forms exist";
  EXPECT_TRUE(Fake.Calls.empty());
}

TEST_F(VWin32Test, TheDeviceIsOpenedOnDemandAndClosedAtUnload) {
  uint8_t Params[DeviceParams::Fat32Size] = {};
  ASSERT_TRUE(VWin32GetDeviceParams(3, Params, 98));
  ASSERT_TRUE(VWin32GetDeviceParams(3, Params, 44));
  ASSERT_EQ(Fake.Created, std::vector<std::string>{VWin32Open}) << "opened once, kept";
  const HANDLE Device = VWin32Handle;
  EXPECT_EQ(Fake.Calls[0].Device, Device);
  EXPECT_EQ(Fake.Calls[1].Device, Device);

  EXPECT_TRUE(VWin32Call(VWin32CloseDevice, Dummy));
  EXPECT_EQ(Fake.Closed, std::vector<HANDLE>{Device});
  EXPECT_EQ(VWin32Handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Fake.Calls.size(), 2u) << "closing is no control call";
  EXPECT_TRUE(VWin32Call(VWin32CloseDevice, Dummy)) << "closing a closed device is harmless";
  EXPECT_EQ(Fake.Closed.size(), 1u);

  // The plain control call opens nothing: without a device it fails.
  Fake.Calls.clear();
  EXPECT_FALSE(VWin32Ioctl(VWIN32_DIOC_DOS_IOCTL, Dummy));
  EXPECT_EQ(Fake.Created.size(), 1u);

  Fake.CreateError = ERROR_FILE_NOT_FOUND;
  EXPECT_FALSE(VWin32GetDeviceParams(3, Params, 44)) << "no device to ask";
  EXPECT_EQ(VWin32Handle, INVALID_HANDLE_VALUE);
}

TEST_F(VWin32Test, AVolumeTakesOverADeviceOpenedOnDemand) {
  uint8_t Params[DeviceParams::Fat32Size] = {};
  ASSERT_TRUE(VWin32GetDeviceParams(3, Params, 44));
  const HANDLE OnDemand = VWin32Handle;
  T9xVolume Volume(3, ReportOpenFailure);
  ASSERT_TRUE(Volume.Open());
  EXPECT_EQ(Fake.Closed, std::vector<HANDLE>{OnDemand}) << "not leaked";
  EXPECT_NE(VWin32Handle, OnDemand);
  Volume.Close();
  EXPECT_EQ(Fake.Closed.size(), 2u);
  EXPECT_EQ(VWin32Handle, INVALID_HANDLE_VALUE);
}

// The scanned disk is never opened for writing: this program's import of CreateFileA is pointed
// at a recorder while the plugin's own listings and host-mode recovery run over every mapped
// fixture drive. Every raw open of a volume ("\\.\X:") asks for read access alone, and the only
// opens that may write are those of the recovered files, in the chosen folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "host/drive_table.h"
#include "host/host_api.h"
#include "host/listing.h"
#include "host/plugin_state.h"
#include "host/retrieval.h"
#include "test_support.h"

namespace {

struct TOpen {
  std::string Path;
  DWORD Access, Share, Disposition;
};

std::vector<TOpen>& Opens() {
  static std::vector<TOpen> List;
  return List;
}

using TCreateFileA = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
TCreateFileA RealCreateFileA = nullptr;

HANDLE WINAPI RecordingCreateFileA(LPCSTR Name, DWORD Access, DWORD Share, LPSECURITY_ATTRIBUTES Security,
                                   DWORD Disposition, DWORD Flags, HANDLE Template) {
  Opens().push_back({Name != nullptr ? Name : "", Access, Share, Disposition});
  return RealCreateFileA(Name, Access, Share, Security, Disposition, Flags, Template);
}

// Points this program's import of kernel32's Function at Replacement; returns what it pointed at
// (nullptr when the program does not import it).
void* PatchImport(const char* Function, void* Replacement) {
  auto* Base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  const auto* Dos = reinterpret_cast<IMAGE_DOS_HEADER*>(Base);
  const auto* Nt = reinterpret_cast<IMAGE_NT_HEADERS*>(Base + Dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& Imports = Nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(Base + Imports.VirtualAddress); d->Name != 0; ++d) {
    if (lstrcmpiA(reinterpret_cast<char*>(Base + d->Name), "kernel32.dll") != 0) continue;
    auto* Names = reinterpret_cast<IMAGE_THUNK_DATA*>(Base + d->OriginalFirstThunk);
    auto* Slots = reinterpret_cast<IMAGE_THUNK_DATA*>(Base + d->FirstThunk);
    for (; Names->u1.AddressOfData != 0; ++Names, ++Slots) {
      if (IMAGE_SNAP_BY_ORDINAL(Names->u1.Ordinal)) continue;
      const auto* ByName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(Base + Names->u1.AddressOfData);
      if (strcmp(reinterpret_cast<const char*>(ByName->Name), Function) != 0) continue;
      DWORD Old = 0;
      VirtualProtect(&Slots->u1.Function, sizeof(void*), PAGE_READWRITE, &Old);
      void* Previous = reinterpret_cast<void*>(Slots->u1.Function);
      Slots->u1.Function = reinterpret_cast<ULONG_PTR>(Replacement);
      VirtualProtect(&Slots->u1.Function, sizeof(void*), Old, &Old);
      return Previous;
    }
  }
  return nullptr;
}

// Lists Path ("\X:\...\") and below as the host does, and copies every erased file into Out.
void ListAndCopy(const std::string& Path, const std::string& Out, int& Copied) {
  std::vector<WIN32_FIND_DATAA> Items;
  WIN32_FIND_DATAA Data;
  HANDLE h = ListFirst(Path.c_str(), &Data);
  if (h == INVALID_HANDLE_VALUE) return;
  do Items.push_back(Data);
  while (ListNext(h, &Data));
  ListClose(h);
  for (const WIN32_FIND_DATAA& Item : Items) {
    const std::string Name = Item.cFileName;
    if (Name == "." || Name == ".." || Name.find("::") != std::string::npos) continue;
    if (Item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ListAndCopy(Path + Name + "\\", Out, Copied);
    } else if (GetFile((Path + Name).c_str(), (Out + std::to_string(Copied) + ".bin").c_str(),
                       FS_COPYFLAGS_OVERWRITE) == FS_FILE_OK) {
      ++Copied;
    }
  }
}

}  // namespace

TEST(RawOpen, EveryVolumeOpenAsksForReadAccessAlone) {
  const char* Mapped = getenv("QUENRITH_REAL_DRIVES");
  if (Mapped == nullptr || *Mapped == '\0') GTEST_SKIP() << "QUENRITH_REAL_DRIVES is not set: no fixture drives mapped";
  // P:FAT:serial:label,Q:...: the first letter of each item.
  std::string Letters;
  for (const char* p = Mapped; *p != '\0'; ++p)
    if ((p == Mapped || p[-1] == ',') && p[1] == ':') Letters.push_back(*p);
  TTempFolder Out;
  EnumerateDrives();
  RealCreateFileA = reinterpret_cast<TCreateFileA>(PatchImport("CreateFileA", reinterpret_cast<void*>(RecordingCreateFileA)));
  ASSERT_NE(RealCreateFileA, nullptr) << "the program imports CreateFileA";
  Opens().clear();
  int Copied = 0;
  for (char Letter : Letters) {
    const std::string Drive = std::string("\\") + Letter + ":";
    StatusInfo(Drive.c_str(), FS_STATUS_START, FS_STATUS_OP_GET_MULTI);
    ListAndCopy(Drive + "\\", Out.Path(), Copied);
    StatusInfo(Drive.c_str(), FS_STATUS_END, FS_STATUS_OP_GET_MULTI);
  }
  PatchImport("CreateFileA", reinterpret_cast<void*>(RealCreateFileA));
  FreeEngines();

  EXPECT_GT(Copied, 0) << "erased files were recovered";
  std::string RawLetters;
  for (const TOpen& o : Opens()) {
    const bool Raw = o.Path.compare(0, 4, "\\\\.\\") == 0;
    if (Raw) {
      RawLetters.push_back(o.Path.size() > 4 ? o.Path[4] : '?');
      EXPECT_EQ(o.Access, static_cast<DWORD>(GENERIC_READ)) << o.Path;
      EXPECT_EQ(o.Disposition, static_cast<DWORD>(OPEN_EXISTING)) << o.Path;
    }
    const bool Writes = (o.Access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    if (Writes) {
      EXPECT_EQ(o.Path.compare(0, Out.Path().size(), Out.Path()), 0) << o.Path << " opened for writing";
    }
  }
  for (char Letter : Letters) EXPECT_NE(RawLetters.find(Letter), std::string::npos) << Letter << ": read raw";
}

// quenrith: the plugin's engines on the Linux command line, over a disk image or a block device.
//
//   quenrith tree IMAGE [PATH]                  every item below PATH (default: the root)
//   quenrith ls IMAGE PATH                      the items of one folder
//   quenrith get IMAGE REMOTE LOCAL [--overwrite]
//   quenrith parts IMAGE                        the partitions of a disk image and its table's damage
//
// On a disk image with a partition table, IMAGE@N (or --partition N) names partition N as
// "quenrith parts" numbers it; a disk with one FAT or NTFS partition alone needs no number.
// --offset BYTES reads the volume that starts so many bytes into the image.
//
// Paths inside the image are written like the host's, with backslashes (slashes work too):
// \Docs\Letters. Items are printed as the test host prints what the plugin gives the file
// manager: attributes, size, last-write time and name, one line each, then "total N", "empty"
// or "not found". On a terminal, an NTFS scan and a recovery show a progress line on stderr.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../../disk/dos_time.h"
#include "../../disk/image_volume.h"
#include "../../disk/partition_table.h"
#include "../../engine/engine_host.h"
#include "../../engine/file_result.h"
#include "../../engine/file_system.h"
#include "../../engine/tree_walk.h"
#include "../../exfat/exfat.h"
#include "../../fat/fat.h"
#include "../../filetypes/ft_checker.h"
#include "../../ntfs/ntfs.h"
#include "../../settings/text_ids.h"

namespace {

struct TText {
  int Id;
  const char* Text;
};

const TText EnglishTexts[] = {
#include "texts_en.inc"
};

// The signature table that the plugin keeps as its "FTP" resource.
const uint8_t SignatureTable[] = {
#include "ftp_table.inc"
};

std::string ImagePath;
// The volume read: the bytes of the image from VolumeBase on, VolumeLength of them.
uint64_t VolumeBase = 0;
uint64_t VolumeLength = UINT64_MAX;
bool WholeImage = true;
// The engines name the volume by a drive; the program prints paths without it.
constexpr uint8_t DriveNumber = 3;  // C:

// The engine host of a console: English texts, messages and progress on stderr, recovered files
// written with the entry's write time.
class TConsoleHost : public TEngineHost {
 public:
  TConsoleHost() : Terminal(isatty(STDERR_FILENO) != 0) {}

  std::string Text(int Id) override {
    for (const TText& t : EnglishTexts)
      if (t.Id == Id) return t.Text;
    return TEngineHost::Text(Id);
  }
  void Message(const std::string& Caption, const std::string& Text) override {
    EndLine();
    fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
  }

  bool HostProgress(int Percent) override {
    LastPercent = Percent;
    if (Terminal) Show(Text(TXT_RECOVERING) + std::to_string(Percent) + "%");
    return false;
  }
  void SetTargetTimes(const std::string& Path, const TFileRec& Entry) override {
    // The stored local time is given to the file unchanged, as UTC, like the plugin does.
    if (!IsCalendarDate(Entry.WriteDate) || !IsClockTime(Entry.WriteTime)) return;
    const TDosDate d = DecodeDosDate(Entry.WriteDate);
    const TDosTime t = DecodeDosTime(Entry.WriteTime);
    struct tm Broken = {};
    Broken.tm_year = d.Year - 1900;
    Broken.tm_mon = d.Month - 1;
    Broken.tm_mday = d.Day;
    Broken.tm_hour = t.Hour;
    Broken.tm_min = t.Minute;
    Broken.tm_sec = t.Second;
    struct timeval Times[2];
    gettimeofday(&Times[0], nullptr);
    Times[1].tv_sec = timegm(&Broken);
    Times[1].tv_usec = 0;
    utimes(Path.c_str(), Times);
  }

  void BeginScanDialog(TFileSystem&, const std::string& Line1, const std::string& Line2) override {
    ScanLine1 = Line1;
    ScanLine2 = Line2;
    Scanning = true;
  }
  void SetScanLine(const std::string& Line2) override {
    if (!Terminal) return;
    ScanLine2 = Line2;
  }
  void SetProgressPercent(int Percent) override {
    if (Scanning && Terminal) Show(ScanLine1 + std::to_string(Percent > 100 ? 100 : Percent) + "%  " + ScanLine2);
  }
  void EndScanDialog() override {
    Scanning = false;
    EndLine();
  }

  // Ends a progress line so that what follows starts on a line of its own.
  void EndLine() {
    if (!Shown) return;
    fprintf(stderr, "\r%*s\r", static_cast<int>(LastWidth), "");
    fflush(stderr);
    Shown = false;
    LastWidth = 0;
  }

  int LastPercent = -1;

 private:
  // At most ten updates a second: a scan reports every record.
  void Show(const std::string& Line) {
    const auto Now = std::chrono::steady_clock::now();
    if (Shown && Now - LastShown < std::chrono::milliseconds(100)) return;
    LastShown = Now;
    fprintf(stderr, "\r%s", Line.c_str());
    if (Line.size() < LastWidth) fprintf(stderr, "%*s", static_cast<int>(LastWidth - Line.size()), "");
    fflush(stderr);
    LastWidth = Line.size();
    Shown = true;
  }

  const bool Terminal;
  bool Scanning = false;
  bool Shown = false;
  size_t LastWidth = 0;
  std::chrono::steady_clock::time_point LastShown;
  std::string ScanLine1, ScanLine2;
};

TConsoleHost Host;

// Digits of Value, Width of them at least, zero-filled, written at At; returns their end.
char* PutNumber(char* At, uint64_t Value, int Width) {
  char Digits[24];
  int n = 0;
  do {
    Digits[n++] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (n < Width) Digits[n++] = '0';
  while (n > 0) *At++ = Digits[--n];
  return At;
}

// Two digits of a value below 100.
char* PutTwo(char* At, uint32_t Value) {
  At[0] = static_cast<char>('0' + Value / 10 % 10);
  At[1] = static_cast<char>('0' + Value % 10);
  return At + 2;
}

// What the file manager shows of an entry's last-write time: none for an existing folder or an
// item the engine made up, else the stored DOS date and time, or the zero file time (1601-01-01)
// when they form no valid time.
char* PutWriteTime(const TFileRec& e, char* Out) {
  if (!e.HasListedTime()) {
    *Out++ = '-';
    return Out;
  }
  const TDosDate d = DecodeDosDate(e.WriteDate);
  const TDosTime t = DecodeDosTime(e.WriteTime);
  if (!IsCalendarDate(e.WriteDate) || !IsClockTime(e.WriteTime)) {
    static const char Zero[] = "1601-01-01 00:00:00";
    memcpy(Out, Zero, sizeof(Zero) - 1);
    return Out + sizeof(Zero) - 1;
  }
  Out = PutNumber(Out, static_cast<uint32_t>(d.Year), 4);
  *Out++ = '-';
  Out = PutTwo(Out, static_cast<uint32_t>(d.Month));
  *Out++ = '-';
  Out = PutTwo(Out, static_cast<uint32_t>(d.Day));
  *Out++ = ' ';
  Out = PutTwo(Out, static_cast<uint32_t>(t.Hour));
  *Out++ = ':';
  Out = PutTwo(Out, static_cast<uint32_t>(t.Minute));
  *Out++ = ':';
  return PutTwo(Out, static_cast<uint32_t>(t.Second));
}

// The head of an item's line as the test host prints the find data: "%08lX %llu " attributes and
// size, then the time and a space; returns its end. Head holds 64 characters (50 at most are
// written). Written digit by digit rather than through printf: no format is parsed for each of
// the hundreds of thousands of lines a large tree prints.
char* PutItemHead(const TFileRec& e, char* Head) {
  const uint64_t Size = e.IsFolder() ? 0 : e.SizeTextValue();
  static const char Hex[] = "0123456789ABCDEF";
  char* At = Head;
  for (int i = 0; i < 6; ++i) *At++ = '0';
  const uint8_t Attributes = e.ListedAttributes();
  *At++ = Hex[Attributes >> 4];
  *At++ = Hex[Attributes & 15];
  *At++ = ' ';
  At = PutNumber(At, Size, 1);
  *At++ = ' ';
  At = PutWriteTime(e, At);
  *At++ = ' ';
  return At;
}

// One item as the test host prints the find data: attributes, size, time, name.
void PrintItem(const TFileRec& e, const std::string& Prefix, std::string_view Shown, std::string& Out) {
  char Head[64];
  Out.append(Head, static_cast<size_t>(PutItemHead(e, Head) - Head));
  Out += Prefix;
  // A name of no more bytes than the find data holds units fits whole.
  if (Shown.size() <= HostNameLength)
    Out.append(Shown.data(), Shown.size());
  else
    Out += CutToUnits(std::string(Shown), HostNameLength);
  Out.push_back('\n');
  // Long listings go out in large writes.
  if (Out.size() > (1u << 16)) {
    fwrite(Out.data(), 1, Out.size(), stdout);
    Out.clear();
  }
}

class TSession {
 public:
  std::unique_ptr<TFileSystem> Engine;
  bool Listed = false;  // a folder was listed already

  // Which engine reads the image: NTFS and exFAT by their boot sectors' names, FAT by its boot
  // signature.
  bool Open() {
    const int Fd = open(ImagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
      fprintf(stderr, "quenrith: cannot open %s: %s\n", ImagePath.c_str(), strerror(errno));
      return false;
    }
    uint8_t Boot[512] = {};
    const ssize_t Read = pread(Fd, Boot, sizeof(Boot), static_cast<off_t>(VolumeBase));
    close(Fd);
    const size_t Got = Read < 0 ? 0 : static_cast<size_t>(Read);
    const bool Ntfs = Got >= 11 && memcmp(Boot + 3, "NTFS    ", 8) == 0;
    const bool ExFat = Got >= 11 && memcmp(Boot + 3, "EXFAT   ", 8) == 0;
    const bool Fat = Got == 512 && Boot[510] == 0x55 && Boot[511] == 0xAA && !Ntfs && !ExFat;
    if (!Ntfs && !ExFat && !Fat) {
      fprintf(stderr, "quenrith: %s holds neither a FAT, an exFAT nor an NTFS volume\n", ImagePath.c_str());
      return false;
    }
    std::error_code Error;
    uintmax_t Bytes = std::filesystem::file_size(ImagePath, Error);
    if (!Error && !WholeImage) Bytes = std::min<uintmax_t>(VolumeLength, Bytes > VolumeBase ? Bytes - VolumeBase : 0);
    // A block device has no file size: its scans keep to the engines' own bounds.
    const TEngineContext Context{Host, Error ? TScanLimits{} : ScanLimitsFor(Bytes), true, FileTypeChecker.get()};
    auto Volume = WholeImage ? std::make_unique<TImageVolume>(ImagePath)
                             : std::make_unique<TImageVolume>(ImagePath, VolumeBase, VolumeLength);
    if (Ntfs)
      Engine = std::make_unique<TNTFS>(DriveNumber, std::move(Volume), Context);
    else if (ExFat)
      Engine = std::make_unique<TExFat>(DriveNumber, std::move(Volume), Context);
    else
      Engine = std::make_unique<TFAT>(DriveNumber, std::move(Volume), Context);
    if (!Engine->Valid) {
      fprintf(stderr, "quenrith: the volume in %s cannot be read\n", ImagePath.c_str());
      return false;
    }
    return true;
  }

  // The folder's first child, as a listing of the host finds it; false when the path names no
  // folder. Path is as the user wrote it (UTF-8, the entries' Unicode names), without the drive;
  // EnginePath is the folder as the engine walks it.
  bool List(const std::string& Path, TFileRec*& First, std::string& EnginePath) {
    std::string Folder = std::string(1, Engine->DriveLetter) + ":" + Path;
    if (Folder.back() != '\\') Folder.push_back('\\');
    // The first listing reads the volume; those that follow keep its tree, as the host's do
    // inside a drive.
    const bool Found =
        OpenUnicodeFolder(*Engine, Folder, Listed ? TScanMode::KeepTree : TScanMode::Rescan, First, EnginePath);
    Host.EndLine();
    if (Found) Listed = true;
    return Found;
  }
  bool List(const std::string& Path, TFileRec*& First) {
    std::string EnginePath;
    return List(Path, First, EnginePath);
  }
};

// A folder's path below the drive in Unicode names, "\\A\\B\\", as the listing shows it; the
// folder last asked for is remembered, as a walk asks for each folder's entries in a row.
class TUnicodePaths {
 public:
  const std::string& Of(const TFileRec* Folder) {
    if (Folder != Last) {
      Last = Folder;
      Path.clear();
      std::vector<const TFileRec*> Up;
      for (const TFileRec* f = Folder; f != nullptr && f->Parent != nullptr && Up.size() < 100000; f = f->Parent)
        Up.push_back(f);
      Path = "\\";
      for (auto i = Up.rbegin(); i != Up.rend(); ++i) Path += CutToUnits(std::string((*i)->UnicodeName()), HostNameLength) + "\\";
    }
    return Path;
  }

 private:
  const TFileRec* Last = nullptr;
  std::string Path;
};

// "\Docs/Letters\" to "\Docs\Letters": backslashes, one at the start, none at the end.
std::string InnerPath(std::string Path) {
  for (char& c : Path)
    if (c == '/') c = '\\';
  if (Path.empty() || Path[0] != '\\') Path.insert(Path.begin(), '\\');
  while (Path.size() > 1 && Path.back() == '\\') Path.pop_back();
  return Path == "\\" ? std::string() : Path;
}

void PrintEnding(bool Found, size_t Count, std::string& Out) {
  if (Count > 0)
    Out += "total " + std::to_string(Count) + "\n";
  else
    Out += Found ? "empty\n" : "not found\n";
}

int Tree(TSession& s, const std::string& Path) {
  std::string Out;
  TFileRec* First = nullptr;
  std::string EnginePath;
  const bool Found = s.List(Path, First, EnginePath);
  size_t Count = 0;
  if (Found) {
    // The tree stands while the command runs: the children of a folder are walked after it.
    TUnicodePaths Paths;
    const auto Print = [&](const std::string&, TFileRec& e) {
      PrintItem(e, Paths.Of(e.Parent), e.UnicodeName(), Out);
      ++Count;
      return true;
    };
    const auto Scanned = [&](const std::string&, bool) { Host.EndLine(); };
    // The folder of files found by content is listed, not entered, unless the tree starts in it:
    // carving a large disk's free space is asked for by name (or by quenrith carve).
    TTreeWalkLimits Limits;
    Limits.EnterContentFolder = s.Engine->InContentFolder(EnginePath);
    WalkTreeBelow(*s.Engine, EnginePath, First, Print, Limits, Scanned);
  }
  PrintEnding(Found, Count, Out);
  fwrite(Out.data(), 1, Out.size(), stdout);
  return Found ? 0 : 1;
}

int Ls(TSession& s, const std::string& Path) {
  std::string Out;
  TFileRec* First = nullptr;
  const bool Found = s.List(Path, First);
  size_t Count = 0;
  for (TFileRec* e = First; e != nullptr; e = e->NextSibling, ++Count) PrintItem(*e, std::string(), e->UnicodeName(), Out);
  PrintEnding(Found, Count, Out);
  fwrite(Out.data(), 1, Out.size(), stdout);
  return Found ? 0 : 1;
}

int Get(TSession& s, const std::string& Remote, const std::string& Local, bool Overwrite) {
  const char* Result = "FS_FILE_NOTFOUND";
  struct stat Status;
  if (!Overwrite && stat(Local.c_str(), &Status) == 0 && !S_ISDIR(Status.st_mode)) {
    Result = "FS_FILE_EXISTS";
  } else {
    const size_t Slash = Remote.find_last_of('\\');
    const std::string Name = Remote.substr(Slash + 1);
    TFileRec* First = nullptr;
    TFileRec* Found = nullptr;
    if (!Name.empty() && s.List(Remote.substr(0, Slash), First)) Found = FindUnicodeEntry(*s.Engine, s.Engine->Current, Name);
    if (Found != nullptr) {
      s.Engine->AnalyzeEntry(*Found);
      TFileRec Entry = *Found;
      // The writer splits its target at backslashes and colons, as on Windows; it is given the
      // file's name alone, in the file's folder.
      const size_t Cut = Local.find_last_of('/');
      const std::string Dir = Cut == std::string::npos ? std::string(".") : Local.substr(0, Cut == 0 ? 1 : Cut);
      const int Here = open(".", O_RDONLY | O_DIRECTORY);
      // A folder that does not exist yet is made, with those above it, as the plugin does.
      std::error_code Error;
      std::filesystem::create_directories(Dir, Error);
      if (chdir(Dir.c_str()) == 0) {
        s.Engine->RecoverEntry(Entry, Local.substr(Cut + 1), true);
      } else {
        s.Engine->Outcome = TRecoveryOutcome::WriteError;
      }
      if (Here >= 0 && fchdir(Here) == 0) close(Here);
      Host.EndLine();
      Result = FileResultName(FileResultOf(s.Engine->Outcome));
    }
  }
  printf("%s %s -> %s progress %d\n", Result, Remote.c_str(), Local.c_str(), Host.LastPercent);
  return strcmp(Result, "FS_FILE_OK") == 0 ? 0 : 1;
}

// Writes every file the carving scan finds into OutDir, a folder per format: OutDir/jpg/c00000123.jpg.
// One line per file: its result, its path under OutDir and its size.
int Carve(TSession& s, const std::string& OutDir) {
  TFileRec* First = nullptr;
  std::string EnginePath;
  if (!s.List("\\" + Host.Text(TXT_FOUND_BY_CONTENT), First, EnginePath)) {
    fprintf(stderr, "quenrith: no carving on this volume\n");
    return 2;
  }
  std::error_code Error;
  std::filesystem::create_directories(OutDir, Error);
  const int Here = open(".", O_RDONLY | O_DIRECTORY);
  size_t Files = 0, Written = 0;
  for (TFileRec* Folder = First; Folder != nullptr; Folder = Folder->NextSibling) {
    if (!Folder->IsFolder()) continue;
    const std::string Dir = OutDir + "/" + Folder->Name;
    std::filesystem::create_directories(Dir, Error);
    for (TFileRec* e = Folder->FirstChild; e != nullptr; e = e->NextSibling) {
      if (e->Kind != TEntryKind::Carved) continue;
      ++Files;
      TFileRec Entry = *e;
      if (chdir(Dir.c_str()) == 0) {
        s.Engine->RecoverEntry(Entry, e->Name, true);
      } else {
        s.Engine->Outcome = TRecoveryOutcome::WriteError;
      }
      if (Here >= 0 && fchdir(Here) != 0) break;
      Host.EndLine();
      const char* Result = FileResultName(FileResultOf(s.Engine->Outcome));
      if (strcmp(Result, "FS_FILE_OK") == 0) ++Written;
      printf("%s %s/%s %llu\n", Result, Folder->Name.c_str(), e->Name.c_str(), static_cast<unsigned long long>(e->Size));
    }
  }
  if (Here >= 0) close(Here);
  printf("carved %zu files, %zu written%s\n", Files, Written, s.Engine->CarveStopped ? " (the scan was stopped)" : "");
  return Written == Files ? 0 : 1;
}

// The image's bytes through pread, for the partition table's reader.
struct TImageBytes {
  int Fd = -1;
  uint64_t Size = 0;
  bool Open() {
    Fd = open(ImagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
      fprintf(stderr, "quenrith: cannot open %s: %s\n", ImagePath.c_str(), strerror(errno));
      return false;
    }
    struct stat Status;
    if (fstat(Fd, &Status) == 0 && S_ISREG(Status.st_mode)) {
      Size = static_cast<uint64_t>(Status.st_size);
    } else {
      const off_t End = lseek(Fd, 0, SEEK_END);
      Size = End > 0 ? static_cast<uint64_t>(End) : 0;
    }
    return true;
  }
  ~TImageBytes() {
    if (Fd >= 0) close(Fd);
  }
  bool Read(uint64_t Offset, size_t Bytes, void* Buffer) const {
    size_t Got = 0;
    while (Got < Bytes) {
      const ssize_t n = pread(Fd, static_cast<uint8_t*>(Buffer) + Got, Bytes - Got, static_cast<off_t>(Offset + Got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      Got += static_cast<size_t>(n);
    }
    return true;
  }
  TPartitionTable Table() const {
    return ReadPartitionTable([this](uint64_t Offset, size_t Bytes, void* Buffer) { return Read(Offset, Bytes, Buffer); },
                              Size);
  }
  // The file system at byte Start: "FAT32", "NTFS", ... or "-".
  std::string FileSystemAt(uint64_t Start) const {
    uint8_t Boot[512] = {};
    if (Start >= Size || Size - Start < sizeof(Boot) || !Read(Start, sizeof(Boot), Boot)) return "-";
    return FileSystemOfBootSector(TByteReader(Boot, sizeof(Boot)));
  }
};

int ListPartitions() {
  TImageBytes Image;
  if (!Image.Open()) return 2;
  const TPartitionTable Table = Image.Table();
  if (Table.Scheme == TPartitionScheme::None) {
    printf("no partition table (file system %s)\n", Image.FileSystemAt(0).c_str());
    return 1;
  }
  printf("%s\n", Table.Scheme == TPartitionScheme::Gpt ? "GPT" : "MBR");
  for (const TPartition& p : Table.Partitions)
    printf("%u %llu %llu %s %s\n", p.Number, static_cast<unsigned long long>(p.Start),
           static_cast<unsigned long long>(p.Length), p.Type.c_str(), Image.FileSystemAt(p.Start).c_str());
  for (const std::string& m : Table.Messages) printf("message: %s\n", m.c_str());
  return 0;
}

// Sets the volume read: the one at Offset bytes when it is given (>= 0), else partition Number
// when it is given (> 0), else the one FAT or NTFS partition of a disk image with a table, else
// the whole image as before.
bool ChooseVolume(long long Offset, long Number) {
  if (Offset >= 0) {
    WholeImage = false;
    VolumeBase = static_cast<uint64_t>(Offset);
    return true;
  }
  TImageBytes Image;
  if (!Image.Open()) return false;
  const TPartitionTable Table = Image.Table();
  if (Number > 0) {
    for (const TPartition& p : Table.Partitions)
      if (p.Number == static_cast<unsigned long>(Number)) {
        WholeImage = false;
        VolumeBase = p.Start;
        VolumeLength = p.Length;
        return true;
      }
    fprintf(stderr, "quenrith: %s has no partition %ld\n", ImagePath.c_str(), Number);
    return false;
  }
  if (Table.Scheme == TPartitionScheme::None) return true;
  const TPartition* Found = nullptr;
  size_t Supported = 0;
  for (const TPartition& p : Table.Partitions)
    if (Image.FileSystemAt(p.Start) != "-") {
      Found = &p;
      ++Supported;
    }
  if (Supported != 1) {
    fprintf(stderr, "quenrith: %s holds %zu FAT or NTFS partitions; name one as IMAGE@N (quenrith parts lists them)\n",
            ImagePath.c_str(), Supported);
    return false;
  }
  WholeImage = false;
  VolumeBase = Found->Start;
  VolumeLength = Found->Length;
  return true;
}

// A partition number or byte offset as given: digits only, else -1.
long long NumberArgument(const char* Text) {
  if (Text == nullptr || *Text == '\0' || strlen(Text) > 18) return -1;
  long long Value = 0;
  for (const char* c = Text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return -1;
    Value = Value * 10 + (*c - '0');
  }
  return Value;
}

int Usage() {
  fprintf(stderr,
          "usage: quenrith tree IMAGE [PATH]\n"
          "       quenrith ls IMAGE PATH\n"
          "       quenrith get IMAGE REMOTE LOCAL [--overwrite]\n"
          "       quenrith parts IMAGE\n"
          "       quenrith carve IMAGE OUTDIR\n"
          "IMAGE may be DISK@N, or take --partition N or --offset BYTES, for a volume inside a disk image.\n");
  return 2;
}

// A scan allocates hundreds of thousands of small records. Backed by transparent huge pages the
// heap takes a small part of the page faults, which otherwise cost a third of a large scan's
// time. glibc reads that choice from its tunables when a program starts, so the program starts
// once more with it.
void UseHugePages(char** argv) {
#if defined(__GLIBC__) && defined(__linux__)
  if (getenv("QUENRITH_HEAP") != nullptr) return;
  setenv("QUENRITH_HEAP", "huge", 1);
  const char* Old = getenv("GLIBC_TUNABLES");
  const std::string Tunables =
      (Old != nullptr && *Old != '\0' ? std::string(Old) + ":" : std::string()) + "glibc.malloc.hugetlb=1";
  setenv("GLIBC_TUNABLES", Tunables.c_str(), 1);
  execv("/proc/self/exe", argv);
  // Without /proc it goes on as it is.
#else
  (void)argv;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  UseHugePages(argv);
  // The volume's options come out of the arguments; what is left is read as before.
  long long Offset = -1, Number = -1;
  std::vector<char*> Args;
  for (int i = 0; i < argc; ++i) {
    if ((strcmp(argv[i], "--partition") == 0 || strcmp(argv[i], "--offset") == 0) && i + 1 < argc) {
      const long long Value = NumberArgument(argv[i + 1]);
      if (Value < 0 || (argv[i][2] == 'p' && Value == 0)) return Usage();
      (argv[i][2] == 'p' ? Number : Offset) = Value;
      ++i;
      continue;
    }
    Args.push_back(argv[i]);
  }
  if (Offset >= 0 && Number >= 0) return Usage();
  argc = static_cast<int>(Args.size());
  argv = Args.data();
  if (argc < 3) return Usage();
  const std::string Command = argv[1];
  std::string Given = argv[2];
  // DISK@N, unless a file is named so.
  struct stat Status;
  const size_t At = Given.find_last_of('@');
  if (At != std::string::npos && stat(Given.c_str(), &Status) != 0) {
    const long long Value = NumberArgument(Given.c_str() + At + 1);
    if (Value > 0 && Number < 0 && Offset < 0) {
      Number = Value;
      Given.resize(At);
    }
  }
  // A recovery works in the target's folder and opens the volume again there: the image is
  // named by its full path.
  ImagePath = Given;
  if (char* Full = realpath(Given.c_str(), nullptr)) {
    ImagePath = Full;
    free(Full);
  }
  if (Command == "parts" && argc == 3 && Number < 0 && Offset < 0) return ListPartitions();
  FileTypeChecker = std::make_unique<TFTChecker>(SignatureTable, static_cast<uint32_t>(sizeof(SignatureTable)));
  TSession Session;
  const auto Open = [&] { return ChooseVolume(Offset, static_cast<long>(Number)) && Session.Open(); };
  if (Command == "tree" && argc <= 4) {
    if (!Open()) return 2;
    const int Status = Tree(Session, InnerPath(argc == 4 ? argv[3] : ""));
    // A large tree is not taken apart record by record: the process ends with it.
    fflush(stdout);
    _exit(Status);
  }
  if (Command == "ls" && argc == 4) {
    if (!Open()) return 2;
    return Ls(Session, InnerPath(argv[3]));
  }
  if (Command == "get" && (argc == 5 || (argc == 6 && strcmp(argv[5], "--overwrite") == 0))) {
    if (!Open()) return 2;
    return Get(Session, InnerPath(argv[3]), argv[4], argc == 6);
  }
  if (Command == "carve" && argc == 4) {
    if (!Open()) return 2;
    const int Status = Carve(Session, argv[3]);
    fflush(stdout);
    _exit(Status);
  }
  return Usage();
}

// The archive, database and executable carving formats (ZIP family, OLE2, RAR, 7z, gzip, bzip2,
// SQLite, PE) on files made by the real tools: the samples (tests/samples/make-samples) and files
// zip, gzip, bzip2, tar, 7z and sqlite3 make here at run time. Each is measured with random bytes
// after it, as a carved file has the next clusters' contents after it. Compound files come from
// Windows' own structured storage (carve_make_docfile.c, run under Wine) and, for the layouts it
// does not write (DIFAT sectors, the rarer stream names), are assembled here from the sector
// layout. No RAR writer is on this machine: RAR 4 and RAR 5 archives are assembled here from the
// documented block layouts. Then damaged and hostile files, which must end honestly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "carve/carve_formats.h"
#include "tests/native/carve_input.h"
#include "tests/native/fixture_required.h"

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Concat(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void Put16(TBytes& b, size_t At, uint16_t v) {
  b[At] = static_cast<uint8_t>(v), b[At + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(TBytes& b, size_t At, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[At + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const TBytes& b, size_t At) {
  return b[At] | (b[At + 1] << 8) | (b[At + 2] << 16) | (static_cast<uint32_t>(b[At + 3]) << 24);
}
uint32_t Crc(const uint8_t* p, size_t n) { return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n))); }

TCarveMeasure Measure(const TCarveFormat& Format, const TBytes& Bytes, std::vector<uint64_t> Starts = {}) {
  TMemoryCarveInput In(Bytes);
  In.FileStarts = std::move(Starts);
  return Format.Measure(In);
}

bool HeaderAccepts(const TCarveFormat& Format, const TBytes& Bytes) {
  TBytes First(Bytes.begin(), Bytes.begin() + std::min<size_t>(Bytes.size(), 4096));
  First.resize(std::max<size_t>(First.size(), 512));
  return Format.Header(First.data(), First.size());
}

// A folder of files the tools make, removed afterwards.
class TToolDir {
 public:
  TToolDir() {
    char Template[] = "/tmp/carve-archive-XXXXXX";
    Path = mkdtemp(Template) ? Template : "";
  }
  ~TToolDir() {
    if (!Path.empty()) Run("rm -rf '" + Path + "'");
  }
  // Runs a shell command in the folder, in UTC; true when it succeeds.
  bool Sh(const std::string& Command) const { return Run("cd '" + Path + "' && export TZ=UTC && " + Command); }
  TBytes Read(const std::string& Name) const { return ReadWholeFile(Path + "/" + Name); }
  std::string Path;

 private:
  static bool Run(const std::string& Command) { return std::system(Command.c_str()) == 0; }
};

std::string SamplesDir() {
  const char* Dir = std::getenv("QUENRITH_SAMPLES");
  return Dir != nullptr ? Dir : "";
}

struct TCase {
  const char* Name;  // a sample's name, or a file the tool commands make
  const char* Make;  // shell commands that make Name in a fresh folder; nullptr: a sample
  const TCarveFormat* Format;
  const char* Extension;  // the subtype Measure names ("" for the format's own)
  TCarveEnd End;
  bool Time;  // made with the time below as its members' modification time
};

// The tool-made archives marked "Time" give their members this modification time (touch, in
// UTC; zip keeps it as written): 2021-03-04 05:06:08.

const TCase Cases[] = {
    {"zip-tree.zip", nullptr, &ZipFormat, "", TCarveEnd::Walk, false},
    {"jar-tree.jar", nullptr, &ZipFormat, "jar", TCarveEnd::Walk, false},
    {"a.docx", "mkdir -p _rels word && printf '<Types/>' > '[Content_Types].xml' && printf '<R/>' > _rels/.rels && "
               "head -c 20000 /dev/urandom | base64 > word/document.xml && "
               "touch -d '2021-03-04 05:06:08' '[Content_Types].xml' _rels/.rels word/document.xml && "
               "zip -q -X a.docx '[Content_Types].xml' _rels/.rels word/document.xml",
     &ZipFormat, "docx", TCarveEnd::Walk, true},
    {"a.xlsx", "mkdir -p _rels xl && printf '<Types/>' > '[Content_Types].xml' && printf '<R/>' > _rels/.rels && "
               "printf '<workbook/>' > xl/workbook.xml && "
               "zip -q -X a.xlsx '[Content_Types].xml' _rels/.rels xl/workbook.xml",
     &ZipFormat, "xlsx", TCarveEnd::Walk, false},
    {"a.pptx", "mkdir -p _rels ppt && printf '<Types/>' > '[Content_Types].xml' && printf '<R/>' > _rels/.rels && "
               "printf '<presentation/>' > ppt/presentation.xml && "
               "zip -q -X a.pptx '[Content_Types].xml' _rels/.rels ppt/presentation.xml",
     &ZipFormat, "pptx", TCarveEnd::Walk, false},
    {"a.odt", "mkdir META-INF && printf 'application/vnd.oasis.opendocument.text' > mimetype && "
              "seq 1 3000 > content.xml && printf '<manifest/>' > META-INF/manifest.xml && "
              "zip -q -X -0 a.odt mimetype && zip -q -X -r a.odt content.xml META-INF",
     &ZipFormat, "odt", TCarveEnd::Walk, false},
    {"a.ods", "mkdir META-INF && printf 'application/vnd.oasis.opendocument.spreadsheet' > mimetype && "
              "printf '<s/>' > content.xml && printf '<manifest/>' > META-INF/manifest.xml && "
              "zip -q -X -0 a.ods mimetype && zip -q -X -r a.ods content.xml META-INF",
     &ZipFormat, "ods", TCarveEnd::Walk, false},
    {"a.apk", "mkdir META-INF && printf 'x' > AndroidManifest.xml && printf 'Manifest-Version: 1.0\\n' > "
              "META-INF/MANIFEST.MF && head -c 5000 /dev/urandom > classes.dex && "
              "zip -q -X a.apk AndroidManifest.xml META-INF/MANIFEST.MF classes.dex",
     &ZipFormat, "apk", TCarveEnd::Walk, false},
    {"z64.zip", "seq 1 5000 > a.txt && head -c 3000 /dev/urandom > b.bin && touch -d '2021-03-04 05:06:08' a.txt && "
                "zip -q -X -fz z64.zip a.txt b.bin",
     &ZipFormat, "", TCarveEnd::Walk, true},
    {"commented.zip", "seq 1 2000 > a.txt && zip -q -X commented.zip a.txt && echo 'a comment of some length' | "
                      "zip -q -z commented.zip",
     &ZipFormat, "", TCarveEnd::Walk, false},
    {"nested.zip", "seq 1 2000 > a.txt && zip -q -X -0 inner.zip a.txt && zip -q -X -0 nested.zip inner.zip a.txt",
     &ZipFormat, "", TCarveEnd::Walk, false},
    {"7z-tree.7z", nullptr, &SevenZipFormat, "", TCarveEnd::SizeField, false},
    {"r.7z", "head -c 70000 /dev/urandom > r.bin && seq 1 9000 > s.txt && 7z a -bd -bso0 r.7z r.bin s.txt",
     &SevenZipFormat, "", TCarveEnd::SizeField, false},
    {"gzip-gpl.gz", nullptr, &GzipFormat, "", TCarveEnd::Walk, false},
    {"gzip-noise.gz", nullptr, &GzipFormat, "", TCarveEnd::Walk, false},
    {"cat.gz", "seq 1 9000 | gzip -9 > a.gz && head -c 100000 /dev/urandom | gzip -n > b.gz && "
               "printf '' | gzip > c.gz && cat a.gz b.gz c.gz > cat.gz",
     &GzipFormat, "", TCarveEnd::Walk, false},
    {"big.gz", "seq 1 400000 | gzip -1 > big.gz", &GzipFormat, "", TCarveEnd::Walk, false},
    {"t.tgz", "mkdir d && seq 1 3000 > d/a && tar czf t.tgz d", &GzipFormat, "tgz", TCarveEnd::Walk, false},
    {"bzip2-gpl.bz2", nullptr, &Bzip2Format, "", TCarveEnd::Trailer, false},
    {"r1.bz2", "head -c 333331 /dev/urandom | bzip2 -1 > r1.bz2", &Bzip2Format, "", TCarveEnd::Trailer, false},
    {"r2.bz2", "head -c 12345 /dev/urandom | bzip2 -9 > r2.bz2", &Bzip2Format, "", TCarveEnd::Trailer, false},
    {"r3.bz2", "head -c 777 /dev/urandom | bzip2 > r3.bz2", &Bzip2Format, "", TCarveEnd::Trailer, false},
    {"cat.bz2", "seq 1 9000 | bzip2 > a.bz2 && head -c 5001 /dev/urandom | bzip2 > b.bz2 && "
                "printf '' | bzip2 > c.bz2 && "
                "cat a.bz2 c.bz2 b.bz2 > cat.bz2",
     &Bzip2Format, "", TCarveEnd::Trailer, false},
    {"sqlite-sample.db", nullptr, &SqliteFormat, "", TCarveEnd::SizeField, false},
    {"pages.db", "sqlite3 pages.db 'PRAGMA page_size=1024; CREATE TABLE t(a, b); "
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
                 "INSERT INTO t SELECT i, hex(randomblob(40)) FROM n; CREATE INDEX ti ON t(b);'",
     &SqliteFormat, "", TCarveEnd::SizeField, false},
    {"mingw32-prog.exe", nullptr, &PeFormat, "", TCarveEnd::Walk, false},
    {"mingw64-prog.exe", nullptr, &PeFormat, "", TCarveEnd::Walk, false},
    {"mingw32-lib.dll", nullptr, &PeFormat, "dll", TCarveEnd::Walk, false},
    {"mingw64-lib.dll", nullptr, &PeFormat, "dll", TCarveEnd::Walk, false},
    {"stripped.exe", "printf 'int main(void){return 3;}' > p.c && x86_64-w64-mingw32-gcc -s -o stripped.exe p.c",
     &PeFormat, "", TCarveEnd::Walk, false},
};

TEST(CarveArchiveFormats, FilesOfTheRealToolsMeasureToTheirSize) {
  const std::string Samples = SamplesDir();
  if (Samples.empty()) FIXTURE_MISSING("QUENRITH_SAMPLES is not set; tests/run makes the samples and sets it");
  uint32_t Seed = 1;
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    TBytes File;
    TToolDir Dir;
    if (c.Make == nullptr) {
      File = ReadWholeFile(Samples + "/" + c.Name);
    } else {
      ASSERT_TRUE(Dir.Sh(std::string("(") + c.Make + ") >/dev/null 2>&1"));
      File = Dir.Read(c.Name);
    }
    ASSERT_GE(File.size(), 64u);
    EXPECT_TRUE(HeaderAccepts(*c.Format, File));
    TCarveMeasure m = Measure(*c.Format, Concat(File, RandomBytes(9000, Seed++)));
    EXPECT_TRUE(m.Found);
    EXPECT_TRUE(m.Complete);
    EXPECT_EQ(m.Length, File.size());
    EXPECT_EQ(m.Extension, c.Extension);
    EXPECT_EQ(static_cast<int>(m.End), static_cast<int>(c.End));
    if (c.Time) {
      uint16_t Date, Time;
      ASSERT_TRUE(CarveDosTime(2021, 3, 4, 5, 6, 8, Date, Time));
      EXPECT_EQ(m.DosDate, Date);
      EXPECT_EQ(m.DosTime, Time);
    }
    // No other format of these takes the file.
    for (const TCarveFormat* f : {&ZipFormat, &OleFormat, &RarFormat, &SevenZipFormat, &GzipFormat, &Bzip2Format,
                                  &SqliteFormat, &PeFormat})
      if (f != c.Format) {
        EXPECT_FALSE(HeaderAccepts(*f, File)) << f->Extension;
      }
  }
}

// The formats are in the scanner's table, once each.
TEST(CarveArchiveFormats, AreInTheTable) {
  TCarveFormatTable t = CarveFormats();
  for (const TCarveFormat* f : {&ZipFormat, &OleFormat, &RarFormat, &SevenZipFormat, &GzipFormat, &Bzip2Format,
                                &SqliteFormat, &PeFormat}) {
    int Seen = 0;
    for (size_t i = 0; i < t.Count; ++i) Seen += t.Formats[i] == f;
    EXPECT_EQ(Seen, 1) << f->Extension;
  }
}

// --- Compound files, assembled from the sector layout (version 3, 512-byte sectors). ---------

struct TCfbLayout {
  uint32_t FatSectors = 1;        // the FAT's length in sectors (more than 109 needs DIFAT sectors)
  std::vector<std::string> Names;  // streams in the root storage
  uint32_t StreamSectors = 8;      // each stream's length, in sectors
};

TBytes CompoundFile(const TCfbLayout& l) {
  const uint32_t PerFat = 128, PerDifat = 127;
  uint32_t DifatSectors = l.FatSectors <= 109 ? 0 : (l.FatSectors - 109 + PerDifat - 1) / PerDifat;
  // Sectors: FAT, then DIFAT, then the directory (one sector, 4 entries), then the streams.
  uint32_t Dir = l.FatSectors + DifatSectors, Data = Dir + 1;
  uint32_t Used = Data + l.StreamSectors * static_cast<uint32_t>(l.Names.size());
  TBytes f((Used + 1) * 512, 0);
  static const uint8_t Magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  memcpy(f.data(), Magic, 8);
  Put16(f, 0x18, 0x3E), Put16(f, 0x1A, 3), Put16(f, 0x1C, 0xFFFE), Put16(f, 0x1E, 9), Put16(f, 0x20, 6);
  Put32(f, 0x2C, l.FatSectors), Put32(f, 0x30, Dir), Put32(f, 0x38, 4096);
  Put32(f, 0x3C, 0xFFFFFFFE), Put32(f, 0x40, 0);
  Put32(f, 0x44, DifatSectors ? l.FatSectors : 0xFFFFFFFE), Put32(f, 0x48, DifatSectors);
  for (uint32_t i = 0; i < 109; ++i) Put32(f, 0x4C + 4 * i, i < l.FatSectors ? i : 0xFFFFFFFF);
  auto At = [](uint32_t Sector) { return (Sector + 1) * 512; };
  // The DIFAT sectors: the FAT sectors past 109, and the next DIFAT sector last.
  for (uint32_t d = 0; d < DifatSectors; ++d) {
    uint32_t s = l.FatSectors + d;
    for (uint32_t i = 0; i < PerDifat; ++i) {
      uint32_t k = 109 + d * PerDifat + i;
      Put32(f, At(s) + 4 * i, k < l.FatSectors ? k : 0xFFFFFFFF);
    }
    uint32_t Next = d + 1 < DifatSectors ? s + 1 : 0xFFFFFFFE;
    Put32(f, At(s) + 508, Next);
  }
  // The FAT: all free, then the chains.
  for (uint32_t k = 0; k < l.FatSectors; ++k) memset(&f[At(k)], 0xFF, 512);
  auto SetFat = [&](uint32_t Index, uint32_t Value) { Put32(f, At(Index / PerFat) + 4 * (Index % PerFat), Value); };
  for (uint32_t k = 0; k < l.FatSectors; ++k) SetFat(k, 0xFFFFFFFD);
  for (uint32_t d = 0; d < DifatSectors; ++d) SetFat(l.FatSectors + d, 0xFFFFFFFC);
  SetFat(Dir, 0xFFFFFFFE);
  // The directory: the root, then the streams, as a chain of right siblings.
  auto Entry = [&](uint32_t n, const std::string& Name, uint8_t Type, uint32_t Start, uint32_t Size, uint32_t Child,
                   uint32_t Right) {
    size_t e = At(Dir) + 128 * n;
    for (size_t i = 0; i < Name.size(); ++i) f[e + 2 * i] = static_cast<uint8_t>(Name[i]);
    Put16(f, e + 64, static_cast<uint16_t>(2 * (Name.size() + 1)));
    f[e + 66] = Type, f[e + 67] = 1;
    Put32(f, e + 68, 0xFFFFFFFF), Put32(f, e + 72, Right), Put32(f, e + 76, Child);
    Put32(f, e + 116, Start), Put32(f, e + 120, Size);
  };
  for (uint32_t n = 0; n < 4; ++n) Put32(f, At(Dir) + 128 * n + 68, 0xFFFFFFFF);
  Entry(0, "Root Entry", 5, 0xFFFFFFFE, 0, l.Names.empty() ? 0xFFFFFFFF : 1, 0xFFFFFFFF);
  for (uint32_t s = 0; s < l.Names.size(); ++s) {
    uint32_t Start = Data + s * l.StreamSectors;
    Entry(s + 1, l.Names[s], 2, Start, l.StreamSectors * 512, 0xFFFFFFFF, s + 1 < l.Names.size() ? s + 2 : 0xFFFFFFFF);
    for (uint32_t i = 0; i < l.StreamSectors; ++i) {
      SetFat(Start + i, i + 1 < l.StreamSectors ? Start + i + 1 : 0xFFFFFFFE);
      for (uint32_t b = 0; b < 512; ++b) f[At(Start + i) + b] = static_cast<uint8_t>(s * 31 + i + b);
    }
  }
  return f;
}

TEST(CarveArchiveFormats, CompoundFilesEndAtTheirLastUsedSector) {
  struct {
    std::vector<std::string> Names;
    uint32_t FatSectors;
    const char* Extension;
  } Cases[] = {
      {{"\x01" "CompObj", "WordDocument", "1Table"}, 1, "doc"},
      {{"Workbook"}, 2, "xls"},
      {{"Book"}, 1, "xls"},
      {{"Current User", "PowerPoint Document"}, 1, "ppt"},
      {{"__substg1.0_0037001F", "__properties_version1.0"}, 1, "msg"},
      {{"Contents"}, 1, ""},
      {{"WordDocument"}, 240, "doc"},  // 240 FAT sectors: two DIFAT sectors hold the last 131
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Extension);
    TCfbLayout l;
    l.Names = c.Names;
    l.FatSectors = c.FatSectors;
    TBytes File = CompoundFile(l);
    EXPECT_TRUE(HeaderAccepts(OleFormat, File));
    TCarveMeasure m = Measure(OleFormat, Concat(File, RandomBytes(5000, 7)));
    EXPECT_TRUE(m.Found);
    EXPECT_TRUE(m.Complete);
    EXPECT_EQ(m.Length, File.size());
    EXPECT_EQ(m.Extension, c.Extension);
  }
}

// Compound files Windows' own structured storage writes (ole32, under Wine): the end the FAT
// gives is the file's size, from a few sectors to several FAT sectors' worth.
TEST(CarveArchiveFormats, CompoundFilesOfWindowsStorageMeasureToTheirSize) {
  TToolDir Dir;
  const std::string Source = std::string(QUENRITH_SOURCE_DIR) + "/tests/native/carve_make_docfile.c";
  ASSERT_TRUE(Dir.Sh("x86_64-w64-mingw32-gcc -O1 -o make-docfile.exe '" + Source + "' -lole32 -luuid"));
  const std::string Wine =
      "WINEPREFIX=\"$PWD/prefix\" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine make-docfile.exe ";
  struct {
    const char* Name;
    const char* Args;
    const char* Extension;
  } Cases[] = {
      {"small.doc", "10 WordDocument 1Table", "doc"},
      {"mid.xls", "5000 Workbook", "xls"},
      {"big.ppt", "700000 \"PowerPoint Document\" \"Current User\" Pictures", "ppt"},
      {"other.bin", "90000 Contents", ""},
  };
  for (const auto& c : Cases) ASSERT_TRUE(Dir.Sh(Wine + c.Name + " " + c.Args + " >/dev/null 2>&1")) << c.Name;
  Dir.Sh("WINEPREFIX=\"$PWD/prefix\" wineserver -k >/dev/null 2>&1");
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    TBytes File = Dir.Read(c.Name);
    ASSERT_GE(File.size(), 1536u);
    EXPECT_TRUE(HeaderAccepts(OleFormat, File));
    TCarveMeasure m = Measure(OleFormat, Concat(File, RandomBytes(5000, 3)));
    EXPECT_TRUE(m.Found);
    EXPECT_TRUE(m.Complete);
    EXPECT_EQ(m.Length, File.size());
    EXPECT_EQ(m.Extension, c.Extension);
  }
}

// --- RAR, assembled from the block layouts (no rar writer here). ----------------------------

// A RAR 4 archive: marker, main block, one file block per payload with its packed data, end.
TBytes Rar4(const std::vector<TBytes>& Files, uint16_t MainFlags = 0) {
  TBytes r = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  auto Block = [&](uint8_t Type, uint16_t Flags, TBytes Body, const TBytes& Data) {
    TBytes h(7);
    h[2] = Type;
    Put16(h, 3, Flags);
    h.insert(h.end(), Body.begin(), Body.end());
    Put16(h, 5, static_cast<uint16_t>(h.size()));
    Put16(h, 0, static_cast<uint16_t>(Crc(h.data() + 2, h.size() - 2)));
    r.insert(r.end(), h.begin(), h.end());
    r.insert(r.end(), Data.begin(), Data.end());
  };
  Block(0x73, MainFlags, TBytes(6, 0), {});
  for (size_t i = 0; i < Files.size(); ++i) {
    TBytes b(25, 0);  // PACK_SIZE, UNP_SIZE, HOST_OS, FILE_CRC, FTIME, UNP_VER, METHOD, NAME_SIZE, ATTR
    Put32(b, 0, static_cast<uint32_t>(Files[i].size()));
    Put32(b, 4, static_cast<uint32_t>(Files[i].size()));
    Put32(b, 9, Crc(Files[i].data(), Files[i].size()));
    uint16_t Date, Time;
    CarveDosTime(2019 + static_cast<int>(i), 7, 8, 9, 10, 12, Date, Time);
    Put16(b, 13, Time), Put16(b, 15, Date);
    b[17] = 29, b[18] = 0x30;
    std::string Name = "file" + std::to_string(i) + ".bin";
    Put16(b, 19, static_cast<uint16_t>(Name.size()));
    b.insert(b.end(), Name.begin(), Name.end());
    Block(0x74, 0x8000, b, Files[i]);
  }
  Block(0x7B, 0x4000, {}, {});
  return r;
}

TBytes Vint(uint64_t v) {
  TBytes b;
  do {
    b.push_back(static_cast<uint8_t>((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
    v >>= 7;
  } while (v != 0);
  return b;
}

// A RAR 5 archive: signature, main header, one file header per payload and its data, end.
TBytes Rar5(const std::vector<TBytes>& Files, bool Encrypted = false) {
  TBytes r = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
  auto Header = [&](TBytes Fields, const TBytes& Data) {
    TBytes Size = Vint(Fields.size());
    TBytes h(4);
    h.insert(h.end(), Size.begin(), Size.end());
    h.insert(h.end(), Fields.begin(), Fields.end());
    Put32(h, 0, Crc(h.data() + 4, h.size() - 4));
    r.insert(r.end(), h.begin(), h.end());
    r.insert(r.end(), Data.begin(), Data.end());
  };
  auto Cat = [](std::initializer_list<TBytes> Pieces) {
    TBytes b;
    for (const auto& p : Pieces) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  if (Encrypted) Header(Cat({Vint(4), Vint(0), Vint(0), Vint(0), Vint(15), TBytes(16, 0x5A)}), {});
  Header(Cat({Vint(1), Vint(0), Vint(0)}), {});  // main: type 1, no flags, archive flags 0
  for (size_t i = 0; i < Files.size(); ++i) {
    std::string Name = "file" + std::to_string(i) + ".bin";
    // type 2, flags 02 (data), data size, file flags 04 (CRC), unpacked size, attributes, CRC,
    // compression info, host OS, name.
    TBytes Crc32(4);
    Put32(Crc32, 0, Crc(Files[i].data(), Files[i].size()));
    Header(Cat({Vint(2), Vint(2), Vint(Files[i].size()), Vint(4), Vint(Files[i].size()), Vint(0x20), Crc32, Vint(0),
                Vint(1), Vint(Name.size()), TBytes(Name.begin(), Name.end())}),
           Files[i]);
  }
  Header(Cat({Vint(5), Vint(4), Vint(0)}), {});  // end: flag 04, skip when unknown
  return r;
}

TEST(CarveArchiveFormats, RarBlockWalksEndAtTheEndBlock) {
  std::vector<TBytes> Files = {RandomBytes(3000, 1), RandomBytes(70000, 2), RandomBytes(1, 3)};
  for (int Version : {4, 5}) {
    SCOPED_TRACE(Version);
    TBytes File = Version == 4 ? Rar4(Files) : Rar5(Files);
    EXPECT_TRUE(HeaderAccepts(RarFormat, File));
    TCarveMeasure m = Measure(RarFormat, Concat(File, RandomBytes(6000, 4)));
    EXPECT_TRUE(m.Found);
    EXPECT_TRUE(m.Complete);
    EXPECT_EQ(m.Length, File.size());
    EXPECT_EQ(static_cast<int>(m.End), static_cast<int>(TCarveEnd::Walk));
    if (Version == 4) {
      uint16_t Date, Time;
      CarveDosTime(2019, 7, 8, 9, 10, 12, Date, Time);
      EXPECT_EQ(m.DosDate, Date);
      EXPECT_EQ(m.DosTime, Time);
    }
    // The usual end blocks.
    static const uint8_t End4[7] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
    static const uint8_t End5[8] = {0x1D, 0x77, 0x56, 0x51, 0x03, 0x05, 0x04, 0x00};
    if (Version == 4) {
      EXPECT_EQ(memcmp(&File[File.size() - 7], End4, 7), 0);
    } else {
      EXPECT_EQ(memcmp(&File[File.size() - 8], End5, 8), 0);
    }
  }
}

// --- Damaged and hostile files. -------------------------------------------------------------

struct THostile {
  const char* What;
  const TCarveFormat* Format;
  TBytes Bytes;
  bool Header;    // Header accepts the start
  bool Found;
  bool Complete;
  uint64_t Length;  // when Found
};

void CheckHostile(const std::vector<THostile>& Cases) {
  for (const THostile& c : Cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(HeaderAccepts(*c.Format, c.Bytes), c.Header);
    TCarveMeasure m = Measure(*c.Format, c.Bytes);
    EXPECT_EQ(m.Found, c.Found);
    if (!c.Found) continue;
    EXPECT_EQ(m.Complete, c.Complete);
    EXPECT_EQ(m.Length, c.Length);
    EXPECT_LE(m.Length, c.Bytes.size());
  }
}

TBytes Prefix(const TBytes& b, size_t n) { return TBytes(b.begin(), b.begin() + n); }

TEST(CarveArchiveFormats, DamagedSamplesEndHonestly) {
  const std::string Samples = SamplesDir();
  if (Samples.empty()) FIXTURE_MISSING("QUENRITH_SAMPLES is not set; tests/run makes the samples and sets it");
  TBytes Zip = ReadWholeFile(Samples + "/zip-tree.zip"), SevenZip = ReadWholeFile(Samples + "/7z-tree.7z");
  TBytes Gzip = ReadWholeFile(Samples + "/gzip-gpl.gz"), Bzip2 = ReadWholeFile(Samples + "/bzip2-gpl.bz2");
  TBytes Sqlite = ReadWholeFile(Samples + "/sqlite-sample.db"), Exe = ReadWholeFile(Samples + "/mingw64-prog.exe");
  ASSERT_GT(Zip.size(), 1000u);
  ASSERT_GT(SevenZip.size(), 1000u);
  ASSERT_GT(Gzip.size(), 1000u);
  ASSERT_GT(Bzip2.size(), 1000u);
  ASSERT_GT(Sqlite.size(), 4096u);
  ASSERT_GT(Exe.size(), 4096u);
  const TBytes Tail = RandomBytes(9000, 99);

  // ZIP: its EOCD's directory offset moved past the file; the members before the directory are
  // what the local headers reach.
  size_t Eocd = Zip.size() - 22;
  ASSERT_EQ(Get32(Zip, Eocd), 0x06054B50u);
  uint32_t CdOffset = Get32(Zip, Eocd + 16);
  TBytes ZipOutside = Zip;
  Put32(ZipOutside, Eocd + 16, 0xFFFFF000u);
  TBytes ZipHalf = Prefix(Zip, CdOffset / 2);

  // 7z: the next header said to lie past the input; and its bytes spoilt.
  TBytes SevenCut = Prefix(SevenZip, SevenZip.size() - 10);
  TBytes SevenBad = SevenZip;
  SevenBad[SevenBad.size() - 3] ^= 0x40;
  uint64_t SevenNext = 32 + (Get32(SevenZip, 12) | (static_cast<uint64_t>(Get32(SevenZip, 16)) << 32));

  // gzip: deflate data spoilt in the middle; and cut short.
  TBytes GzipBad = Gzip;
  for (size_t i = Gzip.size() / 2; i < Gzip.size() / 2 + 16; ++i) GzipBad[i] = 0xFF;
  TBytes GzipCut = Prefix(Gzip, Gzip.size() - 5);

  // PE: e_lfanew far out of the file.
  TBytes ExeFar = Exe;
  Put32(ExeFar, 0x3C, 0x7FFFFFF0u);

  // SQLite: cut short; and a stale page count (an older writer), kept to the next file's start.
  TBytes SqliteCut = Prefix(Sqlite, Sqlite.size() - 1000);
  TBytes SqliteStale = Concat(Sqlite, Tail);
  SqliteStale[95] ^= 1;  // version-valid-for no longer equals the change counter

  std::vector<THostile> Cases = {
      {"zip, directory outside", &ZipFormat, Concat(ZipOutside, Tail), true, true, false, CdOffset},
      {"zip, first half", &ZipFormat, ZipHalf, true, true, false, 0},
      {"7z, next header past the input", &SevenZipFormat, SevenCut, true, true, false, SevenCut.size()},
      {"7z, next header spoilt", &SevenZipFormat, Concat(SevenBad, Tail), true, true, false, SevenNext},
      {"gzip, deflate spoilt", &GzipFormat, Concat(GzipBad, Tail), true, true, false, 0},
      {"gzip, cut", &GzipFormat, GzipCut, true, true, false, GzipCut.size()},
      {"bzip2, cut before its end", &Bzip2Format, Prefix(Bzip2, Bzip2.size() - 8), true, true, false, Bzip2.size() - 8},
      {"PE, e_lfanew out of range", &PeFormat, ExeFar, false, false, false, 0},
      {"PE, cut", &PeFormat, Prefix(Exe, Exe.size() / 2), true, true, false, Exe.size() / 2},
      {"sqlite, cut", &SqliteFormat, SqliteCut, true, true, false, SqliteCut.size()},
  };
  // The half zip's prefix is the members wholly inside it, and the spoilt gzip's is before its
  // end: their exact lengths are checked below.
  for (THostile& c : Cases) {
    if (std::string(c.What) == "zip, first half") {
      TCarveMeasure m = Measure(ZipFormat, c.Bytes);
      EXPECT_TRUE(m.Found);
      EXPECT_FALSE(m.Complete);
      EXPECT_GT(m.Length, 0u);
      EXPECT_LE(m.Length, c.Bytes.size());
      // A whole member ends there: a local header follows it, or the cut.
      uint8_t Next[4] = {};
      if (m.Length + 4 <= c.Bytes.size()) memcpy(Next, &c.Bytes[m.Length], 4);
      EXPECT_TRUE(m.Length + 30 > c.Bytes.size() || memcmp(Next, "PK\3\4", 4) == 0);
      c.Length = m.Length;
    }
    if (std::string(c.What) == "gzip, deflate spoilt") {
      TCarveMeasure m = Measure(GzipFormat, c.Bytes);
      EXPECT_GE(m.Length, Gzip.size() / 2);
      EXPECT_LT(m.Length, Gzip.size());
      c.Length = m.Length;
    }
  }
  CheckHostile(Cases);

  TCarveMeasure Stale = Measure(SqliteFormat, SqliteStale, {8192});
  EXPECT_TRUE(Stale.Found);
  EXPECT_FALSE(Stale.Complete);
  EXPECT_EQ(Stale.Length, 8192u);
}

TEST(CarveArchiveFormats, HostileStructuresEndHonestly) {
  std::vector<TBytes> Files = {RandomBytes(3000, 5), RandomBytes(9000, 6)};
  TBytes R4 = Rar4(Files), R5 = Rar5(Files);
  // The second file block's header CRC spoilt: the archive ends before it.
  size_t Second4 = 7 + 13 + (7 + 25 + 9) + 3000;  // marker, main, the first file block and its data
  TBytes R4Bad = R4;
  R4Bad[Second4 + 8] ^= 1;
  TBytes R5Bad = R5;
  size_t Second5 = R5.size() - 8 - 9000 - 29;  // before the end header and its data: 4 + 1 + 24 bytes
  ASSERT_EQ(R5[Second5 + 4], 24);
  R5Bad[Second5 + 10] ^= 1;
  // A file block whose packed size runs past the input.
  TBytes R4Cut = Prefix(R4, R4.size() - 100);

  TCfbLayout Loop;
  Loop.FatSectors = 240;
  Loop.Names = {"WordDocument"};
  TBytes LoopFile = CompoundFile(Loop);
  // The first DIFAT sector (sector 240) names itself as the next: the FAT's last 4 sectors are
  // never found, though those read mark the whole file used.
  Put32(LoopFile, (240 + 1) * 512 + 508, 240);
  TCfbLayout Big;
  Big.Names = {"Workbook"};
  Big.StreamSectors = 40;
  TBytes OleCut = Prefix(CompoundFile(Big), 20 * 512);

  // A 7z start header naming a next header beyond any file of the format.
  TBytes SevenHuge(64, 0);
  const uint8_t Magic7[8] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
  memcpy(SevenHuge.data(), Magic7, 8);
  Put32(SevenHuge, 16, 0x7FFFFFFF);  // NextHeaderOffset's high half
  SevenHuge[20] = 20;
  Put32(SevenHuge, 8, Crc(SevenHuge.data() + 12, 20));
  SevenHuge.resize(512, 0);

  // bzip2 start followed by no magic for far longer than a level-1 block.
  TBytes BzNoise = Concat({'B', 'Z', 'h', '1', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59}, RandomBytes(400000, 8));

  std::vector<THostile> Cases = {
      {"rar4, second header's CRC wrong", &RarFormat, R4Bad, true, true, false, Second4},
      {"rar5, second header's CRC wrong", &RarFormat, Concat(R5Bad, RandomBytes(100, 9)), true, true, false, Second5},
      {"rar4, cut", &RarFormat, R4Cut, true, true, false, R4Cut.size()},
      {"rar5, cut", &RarFormat, Prefix(R5, R5.size() - 5), true, true, false, R5.size() - 5},
      {"ole, DIFAT loop", &OleFormat, LoopFile, true, true, false, LoopFile.size()},
      {"ole, cut", &OleFormat, OleCut, true, true, false, OleCut.size()},
      {"7z, next header beyond the cap", &SevenZipFormat, SevenHuge, true, false, false, 0},
  };
  CheckHostile(Cases);
  // The bzip2 noise is cut after a level-1 block's room, well before the input's end.
  TCarveMeasure Noise = Measure(Bzip2Format, BzNoise);
  EXPECT_TRUE(Noise.Found);
  EXPECT_FALSE(Noise.Complete);
  EXPECT_GT(Noise.Length, 100000u);
  EXPECT_LT(Noise.Length, 200000u);
  // The encrypted RAR 5 headers and RAR 4's encrypted-header flag: kept to the next file.
  TBytes Enc5 = Concat(Rar5(Files, true), RandomBytes(20000, 10));
  TBytes Enc4 = Concat(Rar4(Files, 0x0080), RandomBytes(20000, 11));
  for (const TBytes* e : {&Enc5, &Enc4}) {
    EXPECT_TRUE(HeaderAccepts(RarFormat, *e));
    TCarveMeasure m = Measure(RarFormat, *e, {12288});
    EXPECT_TRUE(m.Found);
    EXPECT_FALSE(m.Complete);
    EXPECT_EQ(m.Length, 12288u);
  }
}

}  // namespace

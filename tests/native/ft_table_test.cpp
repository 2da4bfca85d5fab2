// The generated signature table: parsed back independently of the checker, and used on headers
// of files made by real tools.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "filetypes/ft_checker.h"

namespace {

std::vector<uint8_t> ReadFile(const char* Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

uint32_t Get16(const std::vector<uint8_t>& t, size_t p) { return t[p] | (t[p + 1] << 8); }

class FTTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Table = new std::vector<uint8_t>(ReadFile(QUENRITH_FTP_TABLE)); }
  static void TearDownTestSuite() { delete Table; }
  void SetUp() override {
    ASSERT_GT(Table->size(), 12u);
    ASSERT_TRUE(Checker.LoadTable(Table->data(), static_cast<uint32_t>(Table->size())));
  }
  bool Accepts(const std::string& Ext, const std::vector<uint8_t>& Sample) const {
    return Checker.CheckFile(Ext, Sample.data(), static_cast<uint32_t>(Sample.size()));
  }
  static std::vector<uint8_t>* Table;
  TFTChecker Checker;
};
std::vector<uint8_t>* FTTable::Table = nullptr;

// Headers of files made on this machine: ImageMagick's PNG and JPEG, Info-ZIP's zip.
const std::vector<uint8_t> PngHeader = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x01, 0x03, 0x00, 0x00, 0x00, 0xfe, 0xc1, 0x2c,
    0xc8, 0x00, 0x00, 0x00, 0x04, 0x67, 0x41, 0x4d, 0x41, 0x00, 0x00, 0xb1, 0x8f, 0x0b, 0xfc, 0x61};
const std::vector<uint8_t> JpegHeader = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x02, 0x02, 0x02, 0x03};
const std::vector<uint8_t> ZipHeader = {
    0x50, 0x4b, 0x03, 0x04, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x56, 0x1c, 0x96, 0x5d, 0x20, 0x30,
    0x3a, 0x36, 0x06, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x05, 0x00, 0x1c, 0x00, 0x68, 0x2e};

// Leading bytes of files made on this machine by the tools named; each must be accepted for its
// own extension and refused for the extensions of the other samples. Targa has no magic, so an
// icon header passes as one.
struct TRealSample {
  const char* Ext;
  const char* Hex;
  const char* AlsoAcceptedAs;
};
const TRealSample RealSamples[] = {
    {"gif", "47494638396108000800f20000ff0000db0024b6004992006d6d00924900b624", ""},  // ImageMagick
    {"bmp", "424d4a010000000000008a0000007c0000000800000008000000010018000000", ""},  // ImageMagick
    {"tif", "49492a0088010000ffff00000000ffff00000000ffff00000000ffff00000000", ""},  // ImageMagick
    {"ico", "0000010001000808000001002000480100001600000028000000080000001000", "tga"},  // ImageMagick
    {"pcx", "0a05010800000000070007000000000000000000000000000000000000000000", ""},  // ImageMagick
    {"psd", "3842505300010000000000000003000000080000000800100003000000000000", ""},  // ImageMagick
    {"tga", "000002000000000000000000080008001800", ""},  // ImageMagick
    {"wav", "52494646ec00000057415645666d74201000000001000100401f0000803e0000", ""},  // Python wave
    {"aifc", "464f524d00000116414946434656455200000004a2805140434f4d4d00000026", ""},  // Python aifc
    {"au", "2e736e6400000020000000640000000100001f40000000010000000000000000", ""},  // Python sunau
    {"db", "53514c69746520666f726d6174203300", ""},  // Python sqlite3
    {"gz", "1f8b080804f3296b0003682e74787400cb48cdc9c9e7020020303a3606000000", ""},  // gzip
    {"bz2", "425a6839314159265359c1c080e2000001410000100244a00030cd00c3462997", ""},  // bzip2
    {"exe", "4d5a90000300000004000000ffff0000b80000000000000040000000000000000000000000000000000000000000000000000000000000000000000080000000", ""},  // mingw-w64 ld
    {"pyc", "a70d0d0a0000000004f3296b04000000e3000000000000000000000000010000", ""},  // py_compile
    {"dds", "444453207c00000007100a000800000008000000200000000000000004000000", ""},  // ImageMagick
    {"jp2", "0000000c6a5020200d0a870a00000014667479706a703220000000006a703220", ""},  // ImageMagick
    {"exr", "762f3101020000006368616e6e656c730063686c697374003700000042000100", ""},  // ImageMagick
    {"mng", "8a4d4e470d0a1a0a0000001c4d48445200000008000000080000000000000000", ""},  // ImageMagick
    {"sgi", "01da00020003000800080003000000000000ffff000000000000000000000000", ""},  // ImageMagick
    {"xwd", "0000006500000007", ""},  // ImageMagick
    {"ras", "59a66a95000000080000000800000018000000c0000000030000000000000000", ""},  // ImageMagick
    {"pbm", "50340a3820380a0000000000000000", ""},  // ImageMagick
    {"fts", "53494d504c4520203d202020202020202020202020202020202020202054", ""},  // ImageMagick
    {"img", "eb3c906d6b66732e666174", ""},  // mkfs.fat
};

std::vector<uint8_t> FromHex(const char* Hex) {
  std::vector<uint8_t> b;
  for (const char* p = Hex; p[0] && p[1]; p += 2) b.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  return b;
}

}  // namespace

TEST_F(FTTable, RecordsParseBackWithTheExpectedExtensionLists) {
  std::ifstream f(QUENRITH_FT_EXPECTED);
  std::vector<std::string> Expected;
  for (std::string Line; std::getline(f, Line);) Expected.push_back(Line);
  ASSERT_EQ(Expected.size(), 1004u);
  ASSERT_EQ(Checker.RecordCount, 1004u);

  const std::vector<uint8_t>& t = *Table;
  size_t p = 12;
  for (size_t r = 0; r < Expected.size(); ++r) {
    SCOPED_TRACE("record " + std::to_string(r) + " " + Expected[r]);
    ASSERT_LE(p + 2, t.size());
    const size_t End = p + Get16(t, p);
    ASSERT_LE(End, t.size());
    size_t q = p + 2;
    std::string List;
    while (q < End && t[q] != 0) List += static_cast<char>(t[q] == '\n' ? ',' : t[q]), ++q;
    ASSERT_LT(q, End);
    EXPECT_EQ(List, Expected[r]);
    ++q;
    bool LastGroup = false;
    while (!LastGroup) {
      ASSERT_LE(q + 2, End);
      LastGroup = Get16(t, q) & 0x8000;
      q += 2;
      bool LastItem = false;
      for (int Item = 0; !LastItem; ++Item) {
        ASSERT_LE(q + 2, End);
        const uint8_t Flags = t[q], Kind = Flags >> 4, L = t[q + 1];
        ASSERT_GE(Kind, 1);
        ASSERT_LE(Kind, 6);
        EXPECT_EQ(Flags & 0x0C, 0);
        EXPECT_EQ((Flags & 2) != 0, Item > 0);  // every item after the first is ORed in
        if (Kind == 5) {
          EXPECT_EQ(L, 0);
        }
        LastItem = Flags & 1;
        q += 2 + (Kind == 1 || Kind == 3 || Kind == 5 ? L : Kind == 4 ? 1 : 0);
        ASSERT_LE(q, End);
      }
    }
    EXPECT_EQ(q, End);  // nothing after the last group
    p = End;
  }
  EXPECT_EQ(p, t.size());
}

TEST_F(FTTable, TellingRecordsHoldTheirExactTests) {
  // Finds the signature bytes of the first record whose list is exactly List.
  auto Signature = [&](const std::string& List) {
    const std::vector<uint8_t>& t = *Table;
    for (size_t p = 12; p < t.size(); p += Get16(t, p)) {
      std::string l(reinterpret_cast<const char*>(&t[p + 2]));
      if (l == List) return std::vector<uint8_t>(t.begin() + p + 3 + l.size(), t.begin() + p + Get16(t, p));
    }
    return std::vector<uint8_t>();
  };
  EXPECT_EQ(Signature("png"), (std::vector<uint8_t>{0x00, 0x00, 0x11, 0x04, 0x89, 'P', 'N', 'G', 0x04, 0x00, 0x11, 0x04,
                                                     0x0D, 0x0A, 0x1A, 0x0A, 0x0C, 0x80, 0x11, 0x04, 'I', 'H', 'D', 'R'}));
  EXPECT_EQ(Signature("7z"), (std::vector<uint8_t>{0x00, 0x80, 0x11, 0x06, 0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}));
  EXPECT_EQ(Signature("tar"), (std::vector<uint8_t>{0x00, 0x00, 0x21, 100, 157, 0x80, 0x21, 100}));
  EXPECT_EQ(Signature("arc\npak"), (std::vector<uint8_t>{0x00, 0x00, 0x11, 0x01, 0x1A, 0x02, 0x80, 0x61, 12}));
  EXPECT_EQ(Signature("jpg\njpeg\njpe"),
            (std::vector<uint8_t>{0x00, 0x00, 0x11, 0x02, 0xFF, 0xD8, 0x06, 0x80, 0x30, 0x04, 'J', 'F', 'I', 'F', 0x33,
                                  0x04, 'E', 'X', 'I', 'F'}));
  EXPECT_EQ(Signature("bmp\nrle\ndib"),
            (std::vector<uint8_t>{0x00, 0x00, 0x11, 0x02, 'B', 'M', 0x06, 0x80, 0x41, 0x04, 0x00}));
}

TEST_F(FTTable, ZipSampleIsAcceptedForZipJarAndTheEmptyExtensionOnly) {
  std::vector<uint8_t> Sample(512, 0);
  std::copy(ZipHeader.begin(), ZipHeader.end(), Sample.begin());
  EXPECT_TRUE(Accepts("zip", Sample));
  EXPECT_TRUE(Accepts("jar", Sample));
  EXPECT_TRUE(Accepts("", Sample));
  EXPECT_FALSE(Accepts("txt", Sample));
  EXPECT_FALSE(Accepts("png", Sample));
}

TEST_F(FTTable, RealHeadersAreAcceptedForTheirOwnExtensions) {
  EXPECT_TRUE(Accepts("png", PngHeader));
  EXPECT_TRUE(Accepts("jpg", JpegHeader));
  EXPECT_TRUE(Accepts("jpeg", JpegHeader));
  EXPECT_FALSE(Accepts("png", JpegHeader));
  EXPECT_FALSE(Accepts("jpg", PngHeader));
  EXPECT_FALSE(Accepts("gif", PngHeader));
}

TEST_F(FTTable, APngCutBeforeItsIhdrTagIsRefused) {
  EXPECT_FALSE(Accepts("png", std::vector<uint8_t>(PngHeader.begin(), PngHeader.begin() + 10)));
  EXPECT_TRUE(Accepts("png", std::vector<uint8_t>(PngHeader.begin(), PngHeader.begin() + 16)));
}

TEST_F(FTTable, TextIsAcceptedUntilAControlByteAppears) {
  EXPECT_TRUE(Accepts("txt", {'H', 'e', 'l', 'l', 'o'}));
  EXPECT_FALSE(Accepts("txt", {'H', 'e', 'l', 'l', 'o', 0x01}));
  EXPECT_FALSE(Checker.CheckFile("txt", "Hello", 0));
}

TEST_F(FTTable, RandomDataIsRefusedForFormatsWithASignature) {
  std::vector<uint8_t> Sample(512);
  uint32_t x = 2463534242u;  // xorshift: the same bytes on every run
  for (uint8_t& b : Sample) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  for (const char* Ext : {"png", "jpg", "zip", "gif", "psd", "pdf", "7z", "rar", "txt", "html", "exe", "wav", "class"})
    EXPECT_FALSE(Accepts(Ext, Sample)) << Ext;
}

TEST_F(FTTable, RealSamplesOfManyFormatsAreAcceptedForTheirOwnExtensionOnly) {
  for (const TRealSample& s : RealSamples) {
    const std::vector<uint8_t> Sample = FromHex(s.Hex);
    EXPECT_TRUE(Accepts(s.Ext, Sample)) << s.Ext;
    for (const TRealSample& Other : RealSamples) {
      if (std::string(Other.Ext) == s.Ext || std::string(Other.Ext) == s.AlsoAcceptedAs) continue;
      EXPECT_FALSE(Accepts(Other.Ext, Sample)) << s.Ext << " sample taken for " << Other.Ext;
    }
  }
}

TEST_F(FTTable, NoRecordAcceptsEveryKindOfSector) {
  // A zero sector, a sector of FFh, one of text and one of random bytes: a record that takes all
  // four tells nothing, and no record may rest on a lone zero byte found anywhere.
  std::vector<std::vector<uint8_t>> Probes = {std::vector<uint8_t>(512, 0x00), std::vector<uint8_t>(512, 0xFF),
                                              std::vector<uint8_t>(512, 'A'), std::vector<uint8_t>(512)};
  uint32_t x = 88172645u;
  for (uint8_t& b : Probes[3]) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  const std::vector<uint8_t>& t = *Table;
  size_t r = 0;
  for (size_t p = 12; p + 2 <= t.size(); p += Get16(t, p), ++r) {
    const size_t End = p + Get16(t, p);
    ASSERT_LE(End, t.size());
    size_t q = p + 2;
    while (q < End && t[q] != 0) ++q;
    ASSERT_LT(q, End);
    const uint8_t* Signature = &t[q + 1];
    const uint32_t Length = static_cast<uint32_t>(End - q - 1);
    int Accepted = 0;
    for (const auto& Probe : Probes)
      Accepted += TFTChecker::MatchSignature(Signature, Length, Probe.data(), static_cast<uint32_t>(Probe.size()));
    EXPECT_LT(Accepted, 4) << "record " << r;
    // Walk the items: a search for one zero byte is the old catch-all.
    for (size_t i = 0; i + 2 <= Length;) {
      i += 2;  // group header
      for (bool Last = false; !Last && i + 2 <= Length;) {
        const uint8_t Kind = Signature[i] >> 4, L = Signature[i + 1];
        Last = Signature[i] & 1;
        EXPECT_FALSE(Kind == 3 && L == 1 && Signature[i + 2] == 0) << "record " << r << " searches for a zero byte";
        i += 2 + (Kind == 1 || Kind == 3 || Kind == 5 ? L : Kind == 4 ? 1 : 0);
      }
    }
  }
  EXPECT_EQ(r, 1004u);
}

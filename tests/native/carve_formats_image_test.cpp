// The image, RIFF and PDF carving formats (carve/format_jpeg, png, gif, bmp, tiff, riff, pdf) on
// files made by the real tools (the samples of tests/samples/make-samples, and files ImageMagick,
// ffmpeg and sox make here), on files these tests put together where a tool cannot write what is
// wanted (an Exif block with a thumbnail and times, an MP index, a PDF with an incremental update,
// a TIFF with raw camera tags), and on damaged and hostile forms of them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "carve/carve_crc.h"
#include "carve/carve_formats.h"
#include "fixture_required.h"
#include "tests/native/carve_input.h"

namespace {

using TBytes = std::vector<uint8_t>;
const uint32_t Cluster = 4096;

void Append(TBytes& To, const TBytes& From) { To.insert(To.end(), From.begin(), From.end()); }
void Append(TBytes& To, const std::string& Text) { To.insert(To.end(), Text.begin(), Text.end()); }
void Le16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(TBytes& b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}
void Put32Le(TBytes& b, size_t At, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[At + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put32Be(TBytes& b, size_t At, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[At + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}
// A TIFF entry, little-endian.
void Entry(TBytes& b, uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Value) {
  Le16(b, Tag);
  Le16(b, Type);
  Le32(b, Count);
  Le32(b, Value);
}

// What the scanner would offer: the file, the rest of its last cluster and two clusters more of
// noise; with Next, another file's bytes start at the cluster after the file's last one.
struct TCandidate {
  TBytes Bytes;
  std::vector<uint64_t> Starts;
};
TCandidate Followed(const TBytes& File, const TBytes* Next = nullptr, uint32_t Seed = 7) {
  TCandidate c;
  c.Bytes = File;
  size_t End = (File.size() / Cluster + 1) * Cluster;
  Append(c.Bytes, RandomBytes(End - File.size(), Seed));
  if (Next != nullptr) {
    c.Starts.push_back(End);
    Append(c.Bytes, *Next);
  }
  Append(c.Bytes, RandomBytes(2 * Cluster, Seed + 1));
  return c;
}

// The header check as the scanner runs it: at least 512 bytes, at most a cluster.
bool HeaderOf(const TCarveFormat& F, const TBytes& Bytes) {
  TBytes Head(Bytes.begin(), Bytes.begin() + static_cast<long>(std::min<size_t>(Bytes.size(), Cluster)));
  if (Head.size() < 512) Head.resize(512, 0);
  return F.Header(Head.data(), Head.size());
}

TCarveMeasure MeasureOf(const TCarveFormat& F, const TBytes& Bytes, const std::vector<uint64_t>& Starts = {}) {
  TMemoryCarveInput In(Bytes, Cluster);
  In.FileStarts = Starts;
  return F.Measure(In);
}

std::string SamplesDir() {
  const char* d = std::getenv("QUENRITH_SAMPLES");
  return d != nullptr ? d : "";
}

bool RunQuiet(const std::string& Command) { return system((Command + " >/dev/null 2>&1").c_str()) == 0; }

// The files the tools make, once for all tests, in a folder of their own.
class CarveImages : public ::testing::Test {
 protected:
  static std::string Dir;
  static std::string Missing;

  static void SetUpTestSuite() {
    char Template[] = "/tmp/carve-images-XXXXXX";
    if (mkdtemp(Template) == nullptr) {
      Missing = "no temporary folder";
      return;
    }
    Dir = Template;
    const std::string d = Dir + "/";
    const char* Tools[] = {"convert", "ffmpeg", "sox", "gs"};
    for (const char* t : Tools)
      if (!RunQuiet(std::string("command -v ") + t)) Missing += std::string(t) + " is not installed; ";
    if (!Missing.empty()) return;
    const std::string Commands[] = {
        "convert -size 160x120 gradient:red-blue " + d + "base.png",
        "convert " + d + "base.png -quality 85 " + d + "base.jpg",
        "convert " + d + "base.png -interlace Plane " + d + "progressive.jpg",
        "convert -size 16x16 gradient:yellow-green " + d + "thumb.jpg",
        "convert -size 64x48 gradient:white-black " + d + "second.jpg",
        "convert " + d + "base.png " + d + "lossy.webp",
        "convert " + d + "base.png -define webp:lossless=true " + d + "lossless.webp",
        "convert " + d + "base.png " + d + "base.gif",
        "convert " + d + "base.png -type palette " + d + "palette.bmp",
        "convert " + d + "base.png TIFF64:" + d + "big.tif",
        "convert " + d + "base.png -define tiff:tile-geometry=32x32 " + d + "tiled.tif",
        "convert " + d + "base.png -compress jpeg " + d + "jpeg.tif",
        "convert " + d + "base.png " + d + "base.png " + d + "base.png " + d + "pages.tif",
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=1:size=64x48 -c:v mjpeg " + d + "mjpeg.avi",
        "ffmpeg -loglevel error -y -f lavfi -i sine=duration=0.5 -rf64 always " + d + "rf64.wav",
        "sox -n -r 8000 -c 1 " + d + "sine.wav synth 0.5 sine 440",
        "gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dFastWebView=true -sOutputFile=" + d + "linearized.pdf " +
            SamplesDir() + "/gs-gpl.pdf",
    };
    for (const std::string& c : Commands)
      if (!RunQuiet(c)) Missing += "could not run: " + c + "; ";
  }
  static void TearDownTestSuite() {
    if (!Dir.empty()) RunQuiet("rm -rf '" + Dir + "'");
  }
  void SetUp() override {
    if (!Missing.empty()) FIXTURE_MISSING(Missing);
    if (SamplesDir().empty()) FIXTURE_MISSING("QUENRITH_SAMPLES is not set; tests/run makes the samples and sets it");
  }
  static TBytes Made(const std::string& Name) { return ReadWholeFile(Dir + "/" + Name); }
  static TBytes Sample(const std::string& Name) { return ReadWholeFile(SamplesDir() + "/" + Name); }
};
std::string CarveImages::Dir;
std::string CarveImages::Missing;

// An Exif APP1 with IFD0 (DateTime), the Exif IFD (DateTimeOriginal) and IFD1 holding Thumb.
TBytes ExifApp1(const TBytes& Thumb, const char* DateTime, const char* Original) {
  TBytes t = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
  Le16(t, 2);  // IFD0 at 8
  Entry(t, 0x0132, 2, 20, 38);
  Entry(t, 0x8769, 4, 1, 58);
  Le32(t, 96);  // IFD1
  t.insert(t.end(), DateTime, DateTime + 20);
  Le16(t, 1);  // Exif IFD at 58
  Entry(t, 0x9003, 2, 20, 76);
  Le32(t, 0);
  t.insert(t.end(), Original, Original + 20);
  Le16(t, 3);  // IFD1 at 96
  Entry(t, 0x0103, 3, 1, 6);
  Entry(t, 0x0201, 4, 1, 138);
  Entry(t, 0x0202, 4, 1, static_cast<uint32_t>(Thumb.size()));
  Le32(t, 0);
  Append(t, Thumb);
  TBytes a = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  Append(a, t);
  a[2] = static_cast<uint8_t>((a.size() - 2) >> 8);
  a[3] = static_cast<uint8_t>(a.size() - 2);
  return a;
}

TBytes InsertAfterSoi(const TBytes& Jpeg, const TBytes& Segment) {
  TBytes r(Jpeg.begin(), Jpeg.begin() + 2);
  Append(r, Segment);
  r.insert(r.end(), Jpeg.begin() + 2, Jpeg.end());
  return r;
}

// A JPEG with an MP index listing Second after Gap bytes: the first image, the gap, the second.
TBytes WithMpIndex(const TBytes& First, const TBytes& Second, size_t Gap) {
  const size_t SegmentBytes = 2 + 2 + 4 + 50 + 32;
  size_t FirstSize = First.size() + SegmentBytes;
  TBytes s = {0xFF, 0xE2, 0, static_cast<uint8_t>(SegmentBytes - 2), 'M', 'P', 'F', 0};
  TBytes t = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
  Le16(t, 3);
  Entry(t, 0xB000, 7, 4, 0x30303130);  // "0100"
  Entry(t, 0xB001, 4, 1, 2);
  Entry(t, 0xB002, 7, 32, 50);
  Le32(t, 0);
  Le32(t, 0x20030000);
  Le32(t, static_cast<uint32_t>(FirstSize));
  Le32(t, 0);
  Le32(t, 0);
  Le32(t, 0);
  Le32(t, static_cast<uint32_t>(Second.size()));
  Le32(t, static_cast<uint32_t>(FirstSize + Gap - 10));  // from the byte order mark at 2 + 8
  Le32(t, 0);
  Append(s, t);
  TBytes r = InsertAfterSoi(First, s);
  r.resize(r.size() + Gap, 0);
  Append(r, Second);
  return r;
}

// The segments of a JPEG but those with marker Drop.
TBytes WithoutSegments(const TBytes& Jpeg, uint8_t Drop) {
  TBytes r(Jpeg.begin(), Jpeg.begin() + 2);
  size_t p = 2;
  while (p + 4 <= Jpeg.size() && Jpeg[p] == 0xFF && Jpeg[p + 1] != 0xDA) {
    size_t n = 2 + ((Jpeg[p + 2] << 8) | Jpeg[p + 3]);
    if (Jpeg[p + 1] != Drop) r.insert(r.end(), Jpeg.begin() + p, Jpeg.begin() + p + n);
    p += n;
  }
  r.insert(r.end(), Jpeg.begin() + p, Jpeg.end());
  return r;
}

// A PDF of its own making: a catalog, an empty page tree, an Info dictionary with a creation
// date; Extra goes before the xref. With Update, an incremental update replaces the Info.
struct TPdf {
  TBytes Bytes;
  size_t FirstEnd = 0;  // after the first revision's %%EOF line
};
std::string Offset10(size_t v) {
  char b[32];
  snprintf(b, sizeof b, "%010zu 00000 n \n", v);
  return b;
}
TPdf MakePdf(const char* Date, const TBytes& Extra = {}, const char* UpdateDate = nullptr) {
  TPdf p;
  TBytes& b = p.Bytes;
  Append(b, std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
  std::vector<size_t> At;
  At.push_back(b.size());
  Append(b, std::string("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"));
  At.push_back(b.size());
  Append(b, std::string("2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"));
  At.push_back(b.size());
  Append(b, std::string("3 0 obj\n<< /Producer (carve test) /CreationDate (D:") + Date + ") >>\nendobj\n");
  Append(b, Extra);
  size_t Xref = b.size();
  std::string x = "xref\n0 4\n0000000000 65535 f \n";
  for (size_t a : At) x += Offset10(a);
  x += "trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(Xref) + "\n%%EOF\n";
  Append(b, x);
  p.FirstEnd = b.size();
  if (UpdateDate != nullptr) {
    size_t Obj = b.size();
    Append(b, std::string("3 0 obj\n<< /Producer (carve test) /CreationDate (D:") + UpdateDate + ") >>\nendobj\n");
    size_t Xref2 = b.size();
    Append(b, "xref\n0 1\n0000000000 65535 f \n3 1\n" + Offset10(Obj) +
                  "trailer\n<< /Size 4 /Root 1 0 R /Info 3 0 R /Prev " + std::to_string(Xref) +
                  " >>\nstartxref\n" + std::to_string(Xref2) + "\n%%EOF\r\n");
  }
  return p;
}

// A little-endian TIFF: a 4x4 grey strip after the IFDs, Make, DateTime, an Exif IFD with
// DateTimeOriginal. NextOfIfd0 and NextOfExif are their next-IFD links (0: none).
TBytes MakeTiff(const char* Make, uint32_t NextOfIfd0 = 0, uint32_t StripAt = 250) {
  TBytes b = {'I', 'I', 0x2A, 0, 24, 0, 0, 0};
  b.resize(24, 0);
  Le16(b, 12);  // IFD0 at 24, 150 bytes
  Entry(b, 256, 3, 1, 4);
  Entry(b, 257, 3, 1, 4);
  Entry(b, 258, 3, 1, 8);
  Entry(b, 259, 3, 1, 1);
  Entry(b, 262, 3, 1, 1);
  Entry(b, 271, 2, 18, 174);
  Entry(b, 273, 4, 1, StripAt);
  Entry(b, 277, 3, 1, 1);
  Entry(b, 278, 3, 1, 4);
  Entry(b, 279, 4, 1, 16);
  Entry(b, 306, 2, 20, 192);
  Entry(b, 34665, 4, 1, 212);
  Le32(b, NextOfIfd0);
  TBytes m(18, 0);
  memcpy(m.data(), Make, std::min<size_t>(strlen(Make), 17));
  Append(b, m);
  Append(b, std::string("2003:04:05 06:07:08", 20));
  Le16(b, 1);  // Exif IFD at 212
  Entry(b, 0x9003, 2, 20, 230);
  Le32(b, NextOfIfd0 != 0 ? 24 : 0);  // a damaged chain leads back to IFD0
  Append(b, std::string("2011:12:13 14:15:16", 20));
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(i * 16));
  return b;
}

uint16_t DosDate(int y, int m, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d); }
uint16_t DosTimeOf(int h, int m, int s) { return static_cast<uint16_t>((h << 11) | (m << 5) | (s / 2)); }

struct TWhole {
  const char* Name;     // what the case is
  const TCarveFormat* Format;
  const char* Extension;  // the measure's subtype; "" for the format's own
  TCarveEnd End;
  uint16_t Date, Time;  // expected from content; 0: not checked
};

// Every whole file is found to its last byte, followed by noise or by another file.
TEST_F(CarveImages, WholeFilesEndWhereTheyEnd) {
  const TBytes Base = Made("base.jpg"), Thumb = Made("thumb.jpg"), Second = Made("second.jpg");
  const TPdf Updated = MakePdf("20190506070810+02'00'", {}, "20200708091011Z");
  std::map<std::string, TBytes> Files = {
      {"im-jpg.jpg", Sample("im-jpg.jpg")},
      {"progressive.jpg", Made("progressive.jpg")},
      {"exif.jpg", InsertAfterSoi(Base, ExifApp1(Thumb, "2001:02:03 04:05:06", "2019:05:06 07:08:10"))},
      {"mjpeg-frame-without-dht.jpg", WithoutSegments(Base, 0xC4)},
      {"mp-index.jpg", WithMpIndex(Base, Second, 100)},
      {"two-images.jpg", [&] { TBytes b = Base; Append(b, Second); return b; }()},
      {"im-png.png", Sample("im-png.png")},
      {"base.png", Made("base.png")},
      {"im-gif.gif", Sample("im-gif.gif")},
      {"base.gif", Made("base.gif")},
      {"im-bmp.bmp", Sample("im-bmp.bmp")},
      {"im-bmp3-rle.bmp", Sample("im-bmp3-rle.bmp")},
      {"palette.bmp", Made("palette.bmp")},
      {"im-tif.tif", Sample("im-tif.tif")},
      {"im-lzw.tif", Sample("im-lzw.tif")},
      {"im-msb.tif", Sample("im-msb.tif")},
      {"big.tif", Made("big.tif")},
      {"tiled.tif", Made("tiled.tif")},
      {"jpeg.tif", Made("jpeg.tif")},
      {"pages.tif", Made("pages.tif")},
      {"nikon.tif", MakeTiff("NIKON CORPORATION")},
      {"pentax.tif", MakeTiff("PENTAX")},
      {"sox-wav.wav", Sample("sox-wav.wav")},
      {"sox-ulaw.wav", Sample("sox-ulaw.wav")},
      {"sine.wav", Made("sine.wav")},
      {"rf64.wav", Made("rf64.wav")},
      {"mjpeg.avi", Made("mjpeg.avi")},
      {"lossy.webp", Made("lossy.webp")},
      {"lossless.webp", Made("lossless.webp")},
      {"gs-gpl.pdf", Sample("gs-gpl.pdf")},
      {"updated.pdf", Updated.Bytes},
      {"linearized.pdf", Made("linearized.pdf")},
  };
  const TWhole Cases[] = {
      {"im-jpg.jpg", &JpegFormat, "", TCarveEnd::Walk, 0, 0},
      {"progressive.jpg", &JpegFormat, "", TCarveEnd::Walk, 0, 0},
      {"exif.jpg", &JpegFormat, "", TCarveEnd::Walk, DosDate(2019, 5, 6), DosTimeOf(7, 8, 10)},
      {"mjpeg-frame-without-dht.jpg", &JpegFormat, "", TCarveEnd::Walk, 0, 0},
      {"mp-index.jpg", &JpegFormat, "", TCarveEnd::Walk, 0, 0},
      {"two-images.jpg", &JpegFormat, "", TCarveEnd::Walk, 0, 0},
      {"im-png.png", &PngFormat, "", TCarveEnd::Walk, 0, 0},
      {"base.png", &PngFormat, "", TCarveEnd::Walk, 0, 0},
      {"im-gif.gif", &GifFormat, "", TCarveEnd::Walk, 0, 0},
      {"base.gif", &GifFormat, "", TCarveEnd::Walk, 0, 0},
      {"im-bmp.bmp", &BmpFormat, "", TCarveEnd::SizeField, 0, 0},
      {"im-bmp3-rle.bmp", &BmpFormat, "", TCarveEnd::SizeField, 0, 0},
      {"palette.bmp", &BmpFormat, "", TCarveEnd::SizeField, 0, 0},
      {"im-tif.tif", &TiffFormat, "", TCarveEnd::Walk, 0, 0},
      {"im-lzw.tif", &TiffFormat, "", TCarveEnd::Walk, 0, 0},
      {"im-msb.tif", &TiffFormat, "", TCarveEnd::Walk, 0, 0},
      {"big.tif", &TiffFormat, "", TCarveEnd::Walk, 0, 0},
      {"tiled.tif", &TiffFormat, "", TCarveEnd::Walk, 0, 0},
      {"jpeg.tif", &TiffFormat, "", TCarveEnd::Walk, 0, 0},
      {"pages.tif", &TiffFormat, "", TCarveEnd::Walk, 0, 0},
      {"nikon.tif", &TiffFormat, "nef", TCarveEnd::Walk, DosDate(2011, 12, 13), DosTimeOf(14, 15, 16)},
      {"pentax.tif", &TiffFormat, "pef", TCarveEnd::Walk, DosDate(2011, 12, 13), DosTimeOf(14, 15, 16)},
      {"sox-wav.wav", &RiffFormat, "wav", TCarveEnd::SizeField, 0, 0},
      {"sox-ulaw.wav", &RiffFormat, "wav", TCarveEnd::SizeField, 0, 0},
      {"sine.wav", &RiffFormat, "wav", TCarveEnd::SizeField, 0, 0},
      {"rf64.wav", &RiffFormat, "wav", TCarveEnd::SizeField, 0, 0},
      {"mjpeg.avi", &RiffFormat, "avi", TCarveEnd::SizeField, 0, 0},
      {"lossy.webp", &RiffFormat, "webp", TCarveEnd::SizeField, 0, 0},
      {"lossless.webp", &RiffFormat, "webp", TCarveEnd::SizeField, 0, 0},
      {"gs-gpl.pdf", &PdfFormat, "", TCarveEnd::Trailer, 0, 0},
      {"updated.pdf", &PdfFormat, "", TCarveEnd::Trailer, DosDate(2020, 7, 8), DosTimeOf(9, 10, 11)},
      {"linearized.pdf", &PdfFormat, "", TCarveEnd::Trailer, 0, 0},
  };
  const TBytes Png = Sample("im-png.png");
  ASSERT_GT(Png.size(), 100u);
  const TBytes& Linearized = Files.at("linearized.pdf");
  ASSERT_NE(std::string(Linearized.begin(), Linearized.end()).find("/Linearized"), std::string::npos);
  for (const TWhole& c : Cases) {
    const TBytes& File = Files.at(c.Name);
    ASSERT_GT(File.size(), 32u) << c.Name << " was not made";
    EXPECT_TRUE(HeaderOf(*c.Format, File)) << c.Name;
    for (int Next = 0; Next < 2; ++Next) {
      TCandidate In = Followed(File, Next ? &Png : nullptr);
      TCarveMeasure m = MeasureOf(*c.Format, In.Bytes, In.Starts);
      SCOPED_TRACE(std::string(c.Name) + (Next ? ", then a PNG" : ", then noise"));
      EXPECT_TRUE(m.Found);
      EXPECT_TRUE(m.Complete);
      EXPECT_EQ(m.Length, File.size());
      EXPECT_EQ(m.Extension, c.Extension);
      EXPECT_EQ(static_cast<int>(m.End), static_cast<int>(c.End));
      if (c.Date != 0) {
        EXPECT_EQ(m.DosDate, c.Date);
        EXPECT_EQ(m.DosTime, c.Time);
      }
    }
  }
}

// Where a file is cut short by the end of the input, the measure keeps a valid first part and
// says it is not whole; where the first part proves nothing, it takes nothing.
TEST_F(CarveImages, CutFilesKeepAValidFirstPart) {
  struct TCut {
    const char* Name;
    const TCarveFormat* Format;
    TBytes File;
    // The valid prefix of the first Cut bytes, when the format fixes it; 0: at most Cut.
    size_t Cut, Prefix;
  };
  const TBytes Png = Made("base.png"), Wav = Sample("sox-wav.wav"), Bmp = Sample("im-bmp.bmp");
  const TBytes Jpeg = Made("progressive.jpg"), Gif = Made("base.gif"), Avi = Made("mjpeg.avi");
  const TPdf Updated = MakePdf("20190506070810", {}, "20200708091011");
  ASSERT_GT(Png.size(), 200u);
  // PNG: the prefix ends at the start of the chunk the cut falls in.
  size_t PngCut = Png.size() - 20, PngPrefix = 8;
  while (PngPrefix < Png.size()) {
    size_t Next = PngPrefix + 12 + ((Png[PngPrefix] << 24) | (Png[PngPrefix + 1] << 16) | (Png[PngPrefix + 2] << 8) |
                                    Png[PngPrefix + 3]);
    if (Next > PngCut) break;
    PngPrefix = Next;
  }
  const TCut Cases[] = {
      {"png", &PngFormat, Png, PngCut, PngPrefix},
      {"wav", &RiffFormat, Wav, Wav.size() / 2, Wav.size() / 2},
      {"avi", &RiffFormat, Avi, Avi.size() / 2, Avi.size() / 2},
      {"bmp", &BmpFormat, Bmp, Bmp.size() / 2, Bmp.size() / 2},
      {"progressive jpeg", &JpegFormat, Jpeg, Jpeg.size() / 2, 0},
      {"gif", &GifFormat, Gif, Gif.size() / 2, 0},
      {"pdf without a %%EOF", &PdfFormat, Updated.Bytes, Updated.FirstEnd - 10, Updated.FirstEnd - 10},
  };
  for (const TCut& c : Cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_LT(c.Cut, c.File.size());
    TBytes Part(c.File.begin(), c.File.begin() + static_cast<long>(c.Cut));
    TCarveMeasure m = MeasureOf(*c.Format, Part);
    EXPECT_TRUE(m.Found);
    EXPECT_FALSE(m.Complete);
    EXPECT_GT(m.Length, 0u);
    EXPECT_LE(m.Length, c.Cut);
    if (c.Prefix != 0) {
      EXPECT_EQ(m.Length, c.Prefix);
    }
  }
  // A PDF cut after its first revision is that revision, whole.
  TBytes Part(Updated.Bytes.begin(), Updated.Bytes.begin() + static_cast<long>(Updated.FirstEnd + 20));
  TCarveMeasure m = MeasureOf(PdfFormat, Part);
  EXPECT_TRUE(m.Found && m.Complete);
  EXPECT_EQ(m.Length, Updated.FirstEnd);
  EXPECT_EQ(m.DosDate, DosDate(2019, 5, 6));
  // A TIFF whose first IFD (written after the image data) is cut off cannot be measured.
  const TBytes Tif = Sample("im-tif.tif");
  uint32_t Ifd0 = Tif[4] | (Tif[5] << 8) | (Tif[6] << 16) | (static_cast<uint32_t>(Tif[7]) << 24);
  ASSERT_GT(Ifd0, 512u);
  EXPECT_FALSE(MeasureOf(TiffFormat, TBytes(Tif.begin(), Tif.begin() + Ifd0)).Found);
}

// Damage inside a file ends the valid part where the damage starts.
TEST_F(CarveImages, DamageEndsTheValidPart) {
  // A PNG whose first IDAT has a wrong byte: the prefix ends before that chunk.
  TBytes Png = Made("base.png");
  size_t Idat = 8;
  while (memcmp(Png.data() + Idat + 4, "IDAT", 4) != 0)
    Idat += 12 + ((Png[Idat] << 24) | (Png[Idat + 1] << 16) | (Png[Idat + 2] << 8) | Png[Idat + 3]);
  TBytes Bad = Png;
  Bad[Idat + 8] ^= 0x40;
  TCarveMeasure m = MeasureOf(PngFormat, Followed(Bad).Bytes);
  EXPECT_TRUE(m.Found);
  EXPECT_FALSE(m.Complete);
  EXPECT_EQ(m.Length, Idat);
  // A chunk type that is not four letters (foreign data joined in) ends it too.
  Bad = Png;
  Bad[Idat + 5] = '1';
  m = MeasureOf(PngFormat, Followed(Bad).Bytes);
  EXPECT_TRUE(m.Found && !m.Complete);
  EXPECT_EQ(m.Length, Idat);
  // A PNG chunk that says it holds 2^31 bytes.
  Bad = Png;
  Put32Be(Bad, Idat, 0x80000000u);
  m = MeasureOf(PngFormat, Followed(Bad).Bytes);
  EXPECT_TRUE(m.Found && !m.Complete);
  EXPECT_EQ(m.Length, Idat);
  // A restart marker out of its cycle in a JPEG's entropy data: cut where it stands.
  TBytes Jpeg = Made("base.jpg");
  size_t Sos = 2;
  while (Jpeg[Sos + 1] != 0xDA) Sos += 2 + ((Jpeg[Sos + 2] << 8) | Jpeg[Sos + 3]);
  size_t Data = Sos + 2 + ((Jpeg[Sos + 2] << 8) | Jpeg[Sos + 3]);
  ASSERT_LT(Data + 100, Jpeg.size());
  size_t At = Data + 50;
  while (Jpeg[At - 1] == 0xFF || Jpeg[At] == 0xFF) ++At;  // not next to a marker or stuffing
  TBytes Rst = Jpeg;
  Rst.insert(Rst.begin() + static_cast<long>(At), {0xFF, 0xD3});
  m = MeasureOf(JpegFormat, Followed(Rst).Bytes);
  EXPECT_TRUE(m.Found && !m.Complete);
  EXPECT_EQ(m.Length, At);
  // A GIF whose block after the first image is neither an extension, an image nor the trailer.
  const TBytes Gif = Sample("im-gif.gif");
  TBytes Cut(Gif.begin(), Gif.end() - 1);  // the trailer
  Cut.push_back(0x99);
  m = MeasureOf(GifFormat, Followed(Cut).Bytes);
  EXPECT_TRUE(m.Found && !m.Complete);
  EXPECT_EQ(m.Length, Gif.size() - 1);
}

// Hostile structures end in bounded time and memory with an honest answer.
TEST_F(CarveImages, HostileStructuresGetAnHonestEnd) {
  // A JPEG header followed by endless comment segments: no scan, no file.
  TBytes Endless = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  while (Endless.size() < (8u << 20)) Append(Endless, TBytes{0xFF, 0xFE, 0, 4, 'x', 'y'});
  ASSERT_TRUE(HeaderOf(JpegFormat, Endless));
  TCarveMeasure m = MeasureOf(JpegFormat, Endless);
  EXPECT_FALSE(m.Found);
  // The same after a real image's first scan: the scan's part is kept, cut.
  const TBytes Jpeg = Made("progressive.jpg");
  size_t Sos = 2;
  while (Jpeg[Sos + 1] != 0xDA) Sos += 2 + ((Jpeg[Sos + 2] << 8) | Jpeg[Sos + 3]);
  size_t Next = Sos + 2;
  while (!(Jpeg[Next] == 0xFF && Jpeg[Next + 1] != 0 && (Jpeg[Next + 1] < 0xD0 || Jpeg[Next + 1] > 0xD7))) ++Next;
  ASSERT_GT(Next, Sos + 20);
  TBytes AfterScan(Jpeg.begin(), Jpeg.begin() + static_cast<long>(Next));
  while (AfterScan.size() < (8u << 20)) Append(AfterScan, TBytes{0xFF, 0xFE, 0, 4, 'x', 'y'});
  m = MeasureOf(JpegFormat, AfterScan);
  EXPECT_TRUE(m.Found && !m.Complete);
  EXPECT_GE(m.Length, Next);
  EXPECT_LT(m.Length, AfterScan.size());
  // A TIFF whose IFD chain leads back to itself and whose Exif IFD leads back to IFD0.
  TBytes Loop = MakeTiff("Canon", 24);
  m = MeasureOf(TiffFormat, Followed(Loop).Bytes);
  EXPECT_TRUE(m.Found && m.Complete);
  EXPECT_EQ(m.Length, Loop.size());
  // A TIFF strip far past the input: cut at the input's end, not taken as whole.
  TBytes Far = MakeTiff("Canon", 0, 0x40000000u - 64);
  TCandidate In = Followed(Far);
  m = MeasureOf(TiffFormat, In.Bytes);
  EXPECT_TRUE(m.Found && !m.Complete);
  EXPECT_EQ(m.Length, In.Bytes.size());
  // A BMP whose size is beyond the input.
  TBytes Bmp = Sample("im-bmp.bmp");
  Put32Le(Bmp, 2, 400u << 20);
  m = MeasureOf(BmpFormat, Bmp);
  EXPECT_TRUE(m.Found && !m.Complete);
  EXPECT_EQ(m.Length, Bmp.size());
  // A BMP whose rows do not fit in the size it states is none.
  Bmp = Sample("im-bmp.bmp");
  Put32Le(Bmp, 2, 100);
  EXPECT_FALSE(MeasureOf(BmpFormat, Bmp).Found);
  // A RIFF size beyond the input; a RIFF size of 0 (never finished) walks the chunks.
  TBytes Wav = Sample("sox-wav.wav");
  Put32Le(Wav, 4, 0xFFFFFF00u);
  m = MeasureOf(RiffFormat, Wav);
  EXPECT_TRUE(m.Found && !m.Complete);
  EXPECT_EQ(m.Length, Wav.size());
  Wav = Sample("sox-wav.wav");
  Put32Le(Wav, 4, 0);
  TBytes Zeros = Wav;
  Zeros.resize(Wav.size() + 3 * Cluster, 0);
  m = MeasureOf(RiffFormat, Zeros);
  EXPECT_TRUE(m.Found && m.Complete);
  EXPECT_EQ(m.Length, Wav.size());
  EXPECT_EQ(static_cast<int>(m.End), static_cast<int>(TCarveEnd::Walk));
  // Both sizes left 0 by a recorder that stopped: the samples run, cut, to the next file.
  Put32Le(Wav, 40, 0);
  ASSERT_EQ(memcmp(Wav.data() + 36, "data", 4), 0);
  const TBytes Png = Sample("im-png.png");
  TCandidate Unfinished = Followed(Wav, &Png);
  m = MeasureOf(RiffFormat, Unfinished.Bytes, Unfinished.Starts);
  EXPECT_TRUE(m.Found && !m.Complete);
  EXPECT_EQ(m.Length, Unfinished.Starts.at(0));
  // A PDF whose startxref points nowhere has no confirmed end.
  TPdf Pdf = MakePdf("20190506070810");
  std::string Text(Pdf.Bytes.begin(), Pdf.Bytes.end());
  size_t Sx = Text.rfind("startxref\n");
  ASSERT_NE(Sx, std::string::npos);
  TBytes Wrong = Pdf.Bytes;
  for (size_t i = Sx + 10; Wrong[i] != '\n'; ++i) Wrong[i] = '0';
  Wrong[Text.find('\n', Sx + 10) - 1] = '9';  // offset 9: the comment line, no xref there
  m = MeasureOf(PdfFormat, Wrong);
  EXPECT_TRUE(m.Found && !m.Complete);
  EXPECT_EQ(m.Length, Wrong.size());
}

// A PDF goes on over a JPEG it keeps at a cluster start, and stops at a cluster starting another
// kind of file or another PDF.
TEST_F(CarveImages, PdfStopsOnlyAtAnotherFile) {
  const TBytes Jpeg = Made("base.jpg");
  // An image object whose stream starts at the second cluster.
  std::string Head = "4 0 obj\n<< /Type /XObject /Subtype /Image /Filter /DCTDecode /Length " +
                     std::to_string(Jpeg.size()) + " ";
  // MakePdf puts the extra object after object 3, right before the xref.
  TPdf Plain = MakePdf("20190506070810");
  std::string PlainText(Plain.Bytes.begin(), Plain.Bytes.end());
  size_t ExtraAt = PlainText.find("xref\n");
  ASSERT_NE(ExtraAt, std::string::npos);
  TBytes Extra;
  Append(Extra, Head);
  size_t Pad = Cluster - (ExtraAt + Extra.size() + 10) % Cluster;
  Append(Extra, std::string(Pad, ' '));
  Append(Extra, std::string(">>\nstream\n"));
  ASSERT_EQ((ExtraAt + Extra.size()) % Cluster, 0u);
  Append(Extra, Jpeg);
  Append(Extra, std::string("\nendstream\nendobj\n"));
  TPdf WithImage = MakePdf("20190506070810", Extra);
  const TBytes Png = Sample("im-png.png");
  TCandidate In = Followed(WithImage.Bytes, &Png);
  In.Starts.push_back(Cluster);  // the JPEG inside
  ASSERT_EQ(In.Bytes[Cluster], 0xFF);
  TCarveMeasure m = MeasureOf(PdfFormat, In.Bytes, In.Starts);
  EXPECT_TRUE(m.Found && m.Complete);
  EXPECT_EQ(m.Length, WithImage.Bytes.size());
  // Cut at the JPEG and followed by a PNG at the next cluster: no end, the part up to the PNG.
  TBytes Part(WithImage.Bytes.begin(), WithImage.Bytes.begin() + Cluster + 100);
  TCandidate CutIn = Followed(Part, &Png);
  CutIn.Starts.push_back(Cluster);
  m = MeasureOf(PdfFormat, CutIn.Bytes, CutIn.Starts);
  EXPECT_TRUE(m.Found && !m.Complete);
  EXPECT_EQ(m.Length, 2u * Cluster);
  // Another PDF at the next cluster, its incremental update included, is not this one's.
  const TPdf Updated = MakePdf("20190506070810", {}, "20200708091011");
  TCandidate Two = Followed(Plain.Bytes, &Updated.Bytes);
  m = MeasureOf(PdfFormat, Two.Bytes, Two.Starts);
  EXPECT_TRUE(m.Found && m.Complete);
  EXPECT_EQ(m.Length, Plain.Bytes.size());
  // Even when the first file's revision is followed by something that looks like an update.
  TBytes Lookalike = Plain.Bytes;
  Append(Lookalike, std::string("12 0 obj\n"));
  TCandidate Three = Followed(Lookalike, &Updated.Bytes);
  m = MeasureOf(PdfFormat, Three.Bytes, Three.Starts);
  EXPECT_TRUE(m.Found && m.Complete);
  EXPECT_EQ(m.Length, Plain.Bytes.size());
}

// Every format's header check turns down the samples of the other formats.
TEST_F(CarveImages, HeadersTurnDownOtherFormats) {
  struct TOwn {
    const TCarveFormat* Format;
    std::vector<std::string> Extensions;  // the sample extensions that are its own
  };
  const TOwn Own[] = {
      {&JpegFormat, {"jpg"}},
      {&PngFormat, {"png"}},
      {&GifFormat, {"gif"}},
      {&BmpFormat, {"bmp"}},
      {&TiffFormat, {"tif"}},
      {&RiffFormat, {"wav"}},
      {&PdfFormat, {"pdf"}},
  };
  std::vector<std::string> Names;
  FILE* p = popen(("ls '" + SamplesDir() + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char Line[512];
  while (fgets(Line, sizeof Line, p)) {
    std::string n(Line);
    while (!n.empty() && (n.back() == '\n' || n.back() == '\r')) n.pop_back();
    Names.push_back(n);
  }
  pclose(p);
  ASSERT_GT(Names.size(), 50u);
  size_t OwnSeen = 0;
  for (const std::string& n : Names) {
    std::string Ext = n.substr(n.rfind('.') + 1);
    TBytes File = Sample(n);
    if (File.empty()) continue;
    for (const TOwn& o : Own) {
      bool Mine = false;
      for (const std::string& e : o.Extensions) Mine = Mine || e == Ext;
      if (Mine) {
        ++OwnSeen;
        EXPECT_TRUE(HeaderOf(*o.Format, File)) << n;
      } else {
        EXPECT_FALSE(HeaderOf(*o.Format, File)) << n << " taken for " << o.Format->Extension;
      }
    }
  }
  EXPECT_GE(OwnSeen, 11u);  // the samples of these formats were there to be taken
}

// The CRC is the one PNG and zlib use, seeded to go on over more bytes.
TEST(CarveCrc, IsTheZlibCrcAndContinues) {
  const char* Text = "123456789";
  const uint8_t* b = reinterpret_cast<const uint8_t*>(Text);
  EXPECT_EQ(CarveCrc32(b, 9, 0), 0xCBF43926u);
  EXPECT_EQ(CarveCrc32(b + 4, 5, CarveCrc32(b, 4, 0)), 0xCBF43926u);
  EXPECT_EQ(CarveCrc32(b, 0, 0), 0u);
  const uint8_t Iend[] = {'I', 'E', 'N', 'D'};
  EXPECT_EQ(CarveCrc32(Iend, 4, 0), 0xAE426082u);
}

}  // namespace

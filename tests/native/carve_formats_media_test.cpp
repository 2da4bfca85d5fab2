// The audio and video carving formats (MP3, ISO media, FLAC, Ogg, Matroska) on files that ffmpeg,
// ImageMagick and sox make, whole, followed by other bytes or by another file, cut, and damaged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "carve/carve_formats.h"
#include "fixture_required.h"
#include "tests/native/carve_input.h"

namespace {

constexpr uint32_t Cluster = 4096;

std::string SamplesDir() {
  const char* Dir = std::getenv("QUENRITH_SAMPLES");
  return Dir != nullptr && *Dir ? Dir : std::string(QUENRITH_SOURCE_DIR) + "/build/samples";
}

std::string WorkDir() {
  static const std::string Dir = [] {
    std::string Template = testing::TempDir() + "quenrith-carve-media-XXXXXX";
    std::vector<char> Name(Template.begin(), Template.end());
    Name.push_back('\0');
    return std::string(mkdtemp(Name.data()) != nullptr ? Name.data() : "");
  }();
  return Dir;
}

// The made files go when the tests end.
class TRemoveWorkDir : public testing::Environment {
 public:
  void TearDown() override {
    if (!WorkDir().empty()) (void)system(("rm -rf '" + WorkDir() + "'").c_str());
  }
};
testing::Environment* const RemoveWorkDir = testing::AddGlobalTestEnvironment(new TRemoveWorkDir);

// Makes a file with a tool, once per run: Command has OUT where the output path goes (and may
// make OUT.1 and the like on the way).
std::vector<uint8_t> Made(const std::string& Name, std::string Command) {
  static std::map<std::string, std::vector<uint8_t>> Cache;
  auto Found = Cache.find(Name);
  if (Found != Cache.end()) return Found->second;
  const std::string Path = WorkDir() + "/" + Name;
  for (size_t At = Command.find("OUT"); At != std::string::npos; At = Command.find("OUT", At + Path.size() + 2))
    Command.replace(At, 3, "'" + Path + "'");
  std::vector<uint8_t> Bytes;
  if (!WorkDir().empty() && system(("(" + Command + ") >/dev/null 2>&1").c_str()) == 0) Bytes = ReadWholeFile(Path);
  Cache[Name] = Bytes;
  return Bytes;
}

const std::string Ff = "ffmpeg -nostdin -hide_banner -y ";
const std::string Av = "-f lavfi -i testsrc=duration=1:size=64x48:rate=10 -f lavfi -i sine=duration=1 ";
const std::string Au = "-f lavfi -i sine=duration=1 ";

struct TCase {
  const char* Name;
  std::string Command;  // empty: Name is a file of the samples
  const TCarveFormat* Format;
  const char* Extension;
  TCarveEnd End;
};

void PrintTo(const TCase& c, std::ostream* Out) { *Out << c.Name; }

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> c = {
      {"moov-last.mp4", Ff + Av + "OUT", &IsoMediaFormat, "", TCarveEnd::Walk},
      {"moov-first.mp4", Ff + Av + "-movflags +faststart OUT", &IsoMediaFormat, "", TCarveEnd::Walk},
      {"movie.mov", Ff + Av + "OUT", &IsoMediaFormat, "mov", TCarveEnd::Walk},
      {"phone.3gp", Ff + Av + "-c:v h263 -s 176x144 -c:a aac -ar 8000 -ac 1 OUT", &IsoMediaFormat, "3gp",
       TCarveEnd::Walk},
      {"sound.m4a", Ff + Au + "OUT", &IsoMediaFormat, "m4a", TCarveEnd::Walk},
      {"image.heic", "convert -size 64x48 gradient:red-blue OUT", &IsoMediaFormat, "heic", TCarveEnd::Walk},
      {"image.avif", "convert -size 64x48 gradient:red-blue OUT", &IsoMediaFormat, "avif", TCarveEnd::Walk},
      {"movie.mkv", Ff + Av + "OUT", &MatroskaFormat, "", TCarveEnd::SizeField},
      {"movie.webm", Ff + Av + "-c:v libvpx -c:a libopus OUT", &MatroskaFormat, "webm", TCarveEnd::SizeField},
      {"live.mkv", Ff + Av + "-live 1 -f matroska OUT", &MatroskaFormat, "", TCarveEnd::Walk},
      {"vorbis.ogg", Ff + Au + "-c:a libvorbis OUT", &OggFormat, "", TCarveEnd::Walk},
      {"sound.opus", Ff + Au + "OUT", &OggFormat, "opus", TCarveEnd::Walk},
      {"movie.ogv", Ff + Av + "-c:v libtheora -c:a libvorbis OUT", &OggFormat, "ogv", TCarveEnd::Walk},
      {"flac.oga", Ff + Au + "-c:a flac OUT", &OggFormat, "oga", TCarveEnd::Walk},
      {"speech.spx", Ff + Au + "-ar 16000 -c:a libspeex OUT", &OggFormat, "spx", TCarveEnd::Walk},
      {"sox-ogg.ogg", "", &OggFormat, "", TCarveEnd::Walk},
      {"chained.ogg",
       Ff + Au + "-c:a libvorbis -f ogg OUT.1 && " + Ff + Au + "-f opus OUT.2 && cat OUT.1 OUT.2 >OUT", &OggFormat,
       "", TCarveEnd::Walk},
      {"sound.flac", Ff + Au + "OUT", &FlacFormat, "", TCarveEnd::Walk},
      {"sox-flac.flac", "", &FlacFormat, "", TCarveEnd::Walk},
      {"tagged.mp3", Ff + Au + "-id3v2_version 3 -write_id3v1 1 -metadata title=t OUT", &Mp3Format, "",
       TCarveEnd::Walk},
      {"bare.mp3", Ff + Au + "-id3v2_version 0 -write_xing 0 OUT", &Mp3Format, "", TCarveEnd::Walk},
      {"layer2.mp2", Ff + Au + "-c:a mp2 OUT", &Mp3Format, "mp2", TCarveEnd::Walk},
      {"sox-mp3.mp3", "", &Mp3Format, "", TCarveEnd::Walk},
  };
  return c;
}

std::vector<uint8_t> CaseBytes(const TCase& c) {
  return c.Command.empty() ? ReadWholeFile(SamplesDir() + "/" + c.Name) : Made(c.Name, c.Command);
}

bool HeaderAccepts(const TCarveFormat& f, const std::vector<uint8_t>& Bytes) {
  std::vector<uint8_t> Head(Bytes.begin(), Bytes.begin() + std::min<size_t>(Bytes.size(), Cluster));
  Head.resize(std::max<size_t>(Head.size(), 512), 0);  // the scanner always has a sector
  return f.Header(Head.data(), Head.size());
}

// The file, random bytes to the next cluster and two clusters more; with Next, another file's
// first cluster follows at the next cluster instead, and the input says a file starts there.
TMemoryCarveInput Followed(const std::vector<uint8_t>& File, uint32_t Seed, const std::vector<uint8_t>* Next) {
  std::vector<uint8_t> b = File;
  const size_t Boundary = (File.size() / Cluster + 1) * Cluster;
  std::vector<uint8_t> r = RandomBytes(Boundary - File.size() + 2 * Cluster, Seed);
  b.insert(b.end(), r.begin(), r.begin() + (Boundary - File.size()));
  if (Next != nullptr) {
    b.insert(b.end(), Next->begin(), Next->begin() + std::min<size_t>(Next->size(), 2 * Cluster));
  } else {
    b.insert(b.end(), r.begin() + (Boundary - File.size()), r.end());
  }
  TMemoryCarveInput In(std::move(b), Cluster);
  if (Next != nullptr) In.FileStarts.push_back(Boundary);
  return In;
}

class CarveMedia : public ::testing::TestWithParam<TCase> {};

TEST_P(CarveMedia, WholeFileFollowedByOtherBytesOrAnotherFile) {
  const TCase& c = GetParam();
  const std::vector<uint8_t> File = CaseBytes(c);
  if (File.empty()) {
    if (c.Command.empty()) FIXTURE_MISSING(std::string("sample ") + c.Name + " is not in " + SamplesDir());
    FAIL() << "could not make " << c.Name << " with: " << c.Command;
  }
  ASSERT_TRUE(HeaderAccepts(*c.Format, File)) << c.Name;
  const std::vector<uint8_t> Other = ReadWholeFile(SamplesDir() + "/im-png.png");
  if (Other.empty()) FIXTURE_MISSING("sample im-png.png is not in " + SamplesDir());
  for (int Variant = 0; Variant < 3; ++Variant) {
    SCOPED_TRACE(std::string(c.Name) + " variant " + std::to_string(Variant));
    // 0: random bytes after it; 1: a PNG at the next cluster; 2: the file alone.
    TMemoryCarveInput In = Variant == 2 ? TMemoryCarveInput(File, Cluster)
                                        : Followed(File, 7u + Variant, Variant == 1 ? &Other : nullptr);
    const TCarveMeasure m = c.Format->Measure(In);
    EXPECT_TRUE(m.Found);
    EXPECT_TRUE(m.Complete);
    EXPECT_EQ(m.Length, File.size());
    EXPECT_EQ(m.Extension, c.Extension);
    EXPECT_EQ(static_cast<int>(m.End), static_cast<int>(c.End));
  }
}

TEST_P(CarveMedia, CutInTheMiddleKeepsAValidPrefix) {
  const TCase& c = GetParam();
  const std::vector<uint8_t> File = CaseBytes(c);
  if (File.empty()) {
    if (c.Command.empty()) FIXTURE_MISSING(std::string("sample ") + c.Name + " is not in " + SamplesDir());
    FAIL() << "could not make " << c.Name << " with: " << c.Command;
  }
  // Cut off about the last third: what is left is the candidate's end, as where free space stops.
  // Off a round fraction, so the cut is inside an MP3 frame (a bare stream cut between frames
  // is whole as far as anything can tell).
  const size_t Cut = File.size() * 2 / 3 + 101;
  const std::vector<uint8_t> Prefix(File.begin(), File.begin() + Cut);
  TMemoryCarveInput In(Prefix, Cluster);
  const TCarveMeasure m = c.Format->Measure(In);
  EXPECT_TRUE(m.Found) << c.Name;
  EXPECT_FALSE(m.Complete) << c.Name;
  // Up to the end of the bytes there are: the file goes on past them, and the scanner may join
  // more clusters to it.
  EXPECT_EQ(m.Length, Cut) << c.Name;
  // Cut, then other bytes and another file at the next cluster: whatever the format makes of the
  // bytes after the cut, it does not take the next file's.
  const std::vector<uint8_t> Other = ReadWholeFile(SamplesDir() + "/im-png.png");
  if (Other.empty()) FIXTURE_MISSING("sample im-png.png is not in " + SamplesDir());
  TMemoryCarveInput Then = Followed(Prefix, 21, &Other);
  const TCarveMeasure n = c.Format->Measure(Then);
  EXPECT_TRUE(n.Found) << c.Name;
  EXPECT_GT(n.Length, 0u) << c.Name;
  // Except for ISO media: nothing in an mdat can be checked, and headers of other files are
  // expected inside one (JPEG frames of a motion-JPEG movie), so its stated sizes stand.
  if (c.Format != &IsoMediaFormat) {
    EXPECT_LE(n.Length, Then.FileStarts[0]) << c.Name;
  }
  EXPECT_LE(n.Length, Then.Size()) << c.Name;
}

std::string CaseName(const testing::TestParamInfo<TCase>& i) {
  std::string n = i.param.Name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Files, CarveMedia, testing::ValuesIn(Cases()), CaseName);

TEST(CarveMediaFormats, TheTableHoldsEachMediaFormatOnce) {
  const TCarveFormatTable t = CarveFormats();
  for (const TCarveFormat* f : {&Mp3Format, &IsoMediaFormat, &FlacFormat, &OggFormat, &MatroskaFormat}) {
    size_t Seen = 0;
    for (size_t i = 0; i < t.Count; ++i) Seen += t.Formats[i] == f;
    EXPECT_EQ(Seen, 1u) << f->Extension;
  }
}

TEST(CarveMediaFormats, MovieHeaderCreationTimeIsTheDosTime) {
  const std::vector<uint8_t> File =
      Made("dated.mp4", Ff + Av + "-metadata creation_time=2021-03-04T05:06:08Z OUT");
  ASSERT_FALSE(File.empty()) << "ffmpeg did not make dated.mp4";
  TMemoryCarveInput In(File, Cluster);
  const TCarveMeasure m = IsoMediaFormat.Measure(In);
  ASSERT_TRUE(m.Found && m.Complete);
  EXPECT_EQ(m.DosDate, ((2021 - 1980) << 9) | (3 << 5) | 4);
  EXPECT_EQ(m.DosTime, (5 << 11) | (6 << 5) | (8 / 2));
}

// Big-endian box header.
void PutBox(std::vector<uint8_t>& b, uint32_t Size, const char* Type) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(Size >> s));
  b.insert(b.end(), Type, Type + 4);
}

std::vector<uint8_t> Ftyp() {
  std::vector<uint8_t> b;
  PutBox(b, 24, "ftyp");
  b.insert(b.end(), {'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm', 'm', 'p', '4', '1'});
  return b;
}

TEST(CarveMediaFormats, IsoMediaBoxesThatRunToNoStatedEndOrPastTheInput) {
  struct THostile {
    const char* What;
    uint64_t BigSize;  // 0: a size-0 mdat; else a size-1 mdat with this 64-bit size
    bool NextFile;     // a file starts at cluster 4: the cut file ends there
  };
  const THostile Cases[] = {
      {"size 0", 0, false},
      {"size 0, another file after", 0, true},
      {"64-bit size past the input", 1ull << 62, false},
      {"64-bit size past the input, another file after", 1ull << 40, true},
      {"64-bit size below its header", 9, false},
  };
  for (const THostile& h : Cases) {
    SCOPED_TRACE(h.What);
    std::vector<uint8_t> b = Ftyp();
    PutBox(b, h.BigSize == 0 ? 0 : 1, "mdat");
    for (int s = 56; h.BigSize != 0 && s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(h.BigSize >> s));
    std::vector<uint8_t> Data = RandomBytes(8 * Cluster - b.size(), 3);
    b.insert(b.end(), Data.begin(), Data.end());
    TMemoryCarveInput In(b, Cluster);
    if (h.NextFile) In.FileStarts.push_back(4 * Cluster);
    ASSERT_TRUE(IsoMediaFormat.Header(b.data(), Cluster));
    const TCarveMeasure m = IsoMediaFormat.Measure(In);
    EXPECT_FALSE(m.Complete);
    EXPECT_LE(m.Length, In.Size());
    if (h.BigSize == 9) {
      EXPECT_FALSE(m.Found);  // ftyp and a broken box: nothing of a movie
    } else {
      EXPECT_TRUE(m.Found);
      EXPECT_EQ(m.Length, h.NextFile ? 4u * Cluster : In.Size());
    }
  }
}

TEST(CarveMediaFormats, IsoMediaInPiecesEndsBeforeTheFileBetween) {
  // A movie written in two pieces with another file between (mdat before moov): its first two
  // clusters, a PNG, then other bytes where the movie's moov does not come. The mdat's size runs
  // over the PNG, but nothing proves the movie whole, so it ends where the PNG starts.
  const std::vector<uint8_t> File = Made("moov-last.mp4", Ff + Av + "OUT");
  const std::vector<uint8_t> Png = ReadWholeFile(SamplesDir() + "/im-png.png");
  if (Png.empty()) FIXTURE_MISSING("sample im-png.png is not in " + SamplesDir());
  ASSERT_GT(File.size(), 3u * Cluster);
  std::vector<uint8_t> b(File.begin(), File.begin() + 2 * Cluster);
  b.insert(b.end(), Png.begin(), Png.end());
  const std::vector<uint8_t> r = RandomBytes(File.size() + 2 * Cluster, 9);
  b.insert(b.end(), r.begin(), r.end());
  TMemoryCarveInput In(b, Cluster);
  In.FileStarts.push_back(2 * Cluster);
  const TCarveMeasure m = IsoMediaFormat.Measure(In);
  EXPECT_TRUE(m.Found);
  EXPECT_FALSE(m.Complete);
  EXPECT_EQ(m.Length, 2u * Cluster);
  // Whole, the same movie keeps its stated sizes over a cluster that looks like another file's
  // start (a motion-JPEG frame, say): its moov proves it.
  TMemoryCarveInput Whole(File, Cluster);
  Whole.FileStarts.push_back(2 * Cluster);
  const TCarveMeasure n = IsoMediaFormat.Measure(Whole);
  EXPECT_TRUE(n.Found && n.Complete);
  EXPECT_EQ(n.Length, File.size());
}

TEST(CarveMediaFormats, RandomDataWithMp3SyncsIsNoMp3) {
  // Each cluster of random data starts with 0 to 4 chained frame headers of MPEG 1 layer III,
  // 128 kbit/s, 44.1 kHz (417 bytes a frame). Fewer than four in a row is no file; four are.
  constexpr size_t Clusters = 250, FrameBytes = 417;
  std::vector<uint8_t> b = RandomBytes(Clusters * Cluster, 11);
  const uint8_t Sync[4] = {0xFF, 0xFB, 0x90, 0x64};
  for (size_t c = 0; c < Clusters; ++c) {
    uint8_t* At = b.data() + c * Cluster;
    for (size_t k = 0; k < c % 5; ++k) std::copy(Sync, Sync + 4, At + k * FrameBytes);
    // Whatever follows the last planted frame must not chain on by chance.
    At[(c % 5) * FrameBytes] = 0;
  }
  for (size_t c = 0; c < Clusters; ++c) {
    SCOPED_TRACE("cluster " + std::to_string(c) + ", frames " + std::to_string(c % 5));
    TMemoryCarveInput From(std::vector<uint8_t>(b.begin() + c * Cluster, b.end()), Cluster);
    const TCarveMeasure m = Mp3Format.Measure(From);
    EXPECT_EQ(Mp3Format.Header(From.Bytes.data(), Cluster), c % 5 == 4);
    EXPECT_EQ(m.Found, c % 5 == 4);
    if (m.Found) {
      EXPECT_EQ(m.Length, 4 * FrameBytes);
    }
  }
  // Pure random data never starts one, at any sector.
  std::vector<uint8_t> r = RandomBytes(4u << 20, 12);
  for (size_t At = 0; At + Cluster <= r.size(); At += 512) EXPECT_FALSE(Mp3Format.Header(r.data() + At, Cluster));
}

TEST(CarveMediaFormats, Mp3StopsAtAnotherFileInsideAFrameOnly) {
  // 40 frames of MPEG 1 layer III, 128 kbit/s, 48 kHz: 384 bytes each, so with 512-byte clusters
  // every third cluster starts with one of them.
  constexpr size_t FrameBytes = 384, Frames = 40;
  std::vector<uint8_t> b(Frames * FrameBytes, 0);
  for (size_t k = 0; k < Frames; ++k) {
    const uint8_t Sync[4] = {0xFF, 0xFB, 0x94, 0x64};
    std::copy(Sync, Sync + 4, b.begin() + k * FrameBytes);
  }
  TMemoryCarveInput Own(b, 512);
  for (uint64_t At = 1536; At < b.size(); At += 1536) Own.FileStarts.push_back(At);
  const TCarveMeasure m = Mp3Format.Measure(Own);
  EXPECT_TRUE(m.Found && m.Complete);
  EXPECT_EQ(m.Length, b.size());  // clusters that start one of its own frames do not end it
  TMemoryCarveInput Foreign(b, 512);
  Foreign.FileStarts.push_back(20 * 512);  // inside frame 26, which starts at 9984
  const TCarveMeasure n = Mp3Format.Measure(Foreign);
  EXPECT_TRUE(n.Found);
  EXPECT_EQ(n.Length, 26 * FrameBytes);
}

TEST(CarveMediaFormats, OggPageWithBadCrcEndsTheFile) {
  const std::vector<uint8_t> File = Made("vorbis.ogg", Ff + Au + "-c:a libvorbis OUT");
  ASSERT_FALSE(File.empty());
  // The offset of the third page.
  size_t Third = 0;
  for (int Page = 0, At = 0; Page < 2; ++Page) {
    const size_t n = File[At + 26];
    size_t Length = 27 + n;
    for (size_t i = 0; i < n; ++i) Length += File[At + 27 + i];
    At += static_cast<int>(Length);
    Third = At;
  }
  ASSERT_LT(Third + 40, File.size());
  std::vector<uint8_t> Bad = File;
  Bad[Third + 30] ^= 0x01;
  TMemoryCarveInput In(Bad, Cluster);
  const TCarveMeasure m = OggFormat.Measure(In);
  EXPECT_TRUE(m.Found);
  EXPECT_FALSE(m.Complete);
  EXPECT_EQ(m.Length, Third);
  // A bad first page is no Ogg at all.
  std::vector<uint8_t> BadFirst = File;
  BadFirst[20] ^= 0x40;
  EXPECT_FALSE(OggFormat.Header(BadFirst.data(), Cluster));
}

TEST(CarveMediaFormats, FlacFrameWithBadCrcCutsTheFile) {
  const std::vector<uint8_t> File = Made("sound.flac", Ff + Au + "OUT");
  ASSERT_FALSE(File.empty());
  std::vector<uint8_t> Bad = File;
  Bad[File.size() / 2] ^= 0x10;
  TMemoryCarveInput In(Bad, Cluster);
  const TCarveMeasure m = FlacFormat.Measure(In);
  EXPECT_TRUE(m.Found);
  EXPECT_FALSE(m.Complete);
  EXPECT_LE(m.Length, File.size() / 2);
  EXPECT_GT(m.Length, File.size() / 4);
}

std::string Output(const std::string& Command) {
  std::string Out;
  FILE* p = popen(Command.c_str(), "r");
  if (p == nullptr) return Out;
  char Buffer[4096];
  size_t n;
  while ((n = fread(Buffer, 1, sizeof(Buffer), p)) > 0) Out.append(Buffer, n);
  return pclose(p) == 0 ? Out : std::string();
}

TEST(CarveMediaFormats, Mp3CutBetweenFramesIsShortOfTheInfoFrameCount) {
  // ffmpeg's Info header counts the frames; ffprobe says where the last one starts. Cut there,
  // the frames left are all whole, and only the count tells the file is not.
  const std::vector<uint8_t> File = Made("tagged.mp3", Ff + Au + "-id3v2_version 3 -write_id3v1 1 -metadata title=t OUT");
  ASSERT_FALSE(File.empty());
  const std::string Packets =
      Output("ffprobe -v error -show_entries packet=pos -of csv=p=0 '" + WorkDir() + "/tagged.mp3'");
  ASSERT_FALSE(Packets.empty()) << "ffprobe did not list the packets";
  size_t LastFrame = 0;
  for (size_t Line = 0; Line < Packets.size();) {
    size_t End = Packets.find('\n', Line);
    if (End == std::string::npos) End = Packets.size();
    if (End > Line && isdigit(static_cast<unsigned char>(Packets[Line]))) LastFrame = std::stoul(Packets.substr(Line, End - Line));
    Line = End + 1;
  }
  ASSERT_GT(LastFrame, 1000u);
  ASSERT_LT(LastFrame, File.size() - 128);
  TMemoryCarveInput In(std::vector<uint8_t>(File.begin(), File.begin() + LastFrame), Cluster);
  const TCarveMeasure m = Mp3Format.Measure(In);
  EXPECT_TRUE(m.Found);
  EXPECT_FALSE(m.Complete);
  EXPECT_EQ(m.Length, LastFrame);
  // Without its ID3v1 tag the stream is whole.
  TMemoryCarveInput NoTag(std::vector<uint8_t>(File.begin(), File.end() - 128), Cluster);
  const TCarveMeasure n = Mp3Format.Measure(NoTag);
  EXPECT_TRUE(n.Found && n.Complete);
  EXPECT_EQ(n.Length, File.size() - 128);
}

TEST(CarveMediaFormats, IsoMediaChunksPastTheWalkLeaveTheFileIncomplete) {
  // A moov-first movie and a HEIC image (meta before mdat) whose mdat header is broken: the walk
  // ends before it, and the track's chunk offsets or the image's item extents point beyond.
  for (const char* Name : {"moov-first.mp4", "image.heic"}) {
    SCOPED_TRACE(Name);
    std::vector<uint8_t> File = std::string(Name) == "image.heic"
                                    ? Made(Name, "convert -size 64x48 gradient:red-blue OUT")
                                    : Made(Name, Ff + Av + "-movflags +faststart OUT");
    ASSERT_FALSE(File.empty());
  size_t At = 0;
  for (int Box = 0; Box < 8 && At + 8 <= File.size(); ++Box) {
    const uint32_t Size = (File[At] << 24) | (File[At + 1] << 16) | (File[At + 2] << 8) | File[At + 3];
    if (std::string(File.begin() + At + 4, File.begin() + At + 8) == "mdat") break;
    ASSERT_GE(Size, 8u);
    At += Size;
  }
  ASSERT_LT(At + 8, File.size());
  File[At + 4] = 'x';
  TMemoryCarveInput In(File, Cluster);
  const TCarveMeasure m = IsoMediaFormat.Measure(In);
  EXPECT_TRUE(m.Found);
  EXPECT_FALSE(m.Complete);
  EXPECT_EQ(m.Length, At);
  }
}

std::vector<uint8_t> EbmlHeader() {
  return {0x1A, 0x45, 0xDF, 0xA3, 0x8B, 0x42, 0x82, 0x88, 'm', 'a', 't', 'r', 'o', 's', 'k', 'a'};
}

TEST(CarveMediaFormats, EbmlEndlessUnknownSizeChainIsBounded) {
  // A segment of unknown size whose level-1 elements are clusters of unknown size, each holding
  // nothing but the next: the walk must end at the input's end, not run on.
  std::vector<uint8_t> b = EbmlHeader();
  const uint8_t Segment[] = {0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  b.insert(b.end(), Segment, Segment + sizeof(Segment));
  const uint8_t Open[] = {0x1F, 0x43, 0xB6, 0x75, 0xFF};
  while (b.size() + sizeof(Open) <= (4u << 20)) b.insert(b.end(), Open, Open + sizeof(Open));
  TMemoryCarveInput In(b, Cluster);
  ASSERT_TRUE(MatroskaFormat.Header(b.data(), Cluster));
  const TCarveMeasure m = MatroskaFormat.Measure(In);
  EXPECT_TRUE(m.Found);
  EXPECT_LE(m.Length, In.Size());
  EXPECT_GT(m.Length, In.Size() / 2);
  // A segment that states more bytes than there are is a cut file.
  std::vector<uint8_t> c = EbmlHeader();
  const uint8_t Big[] = {0x18, 0x53, 0x80, 0x67, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
                         0x15, 0x49, 0xA9, 0x66, 0x84, 0x2A, 0xD7, 0xB1, 0x80};
  c.insert(c.end(), Big, Big + sizeof(Big));
  std::vector<uint8_t> r = RandomBytes(Cluster, 5);
  c.insert(c.end(), r.begin(), r.end());
  TMemoryCarveInput Cut(c, Cluster);
  const TCarveMeasure n = MatroskaFormat.Measure(Cut);
  EXPECT_TRUE(n.Found);
  EXPECT_FALSE(n.Complete);
  EXPECT_LE(n.Length, Cut.Size());
  // A DocType of neither is no Matroska file.
  std::vector<uint8_t> d = EbmlHeader();
  d[8] = 'x';
  d.insert(d.end(), Segment, Segment + sizeof(Segment));
  d.resize(Cluster, 0);
  EXPECT_FALSE(MatroskaFormat.Header(d.data(), Cluster));
}

}  // namespace

// The generated signature table on files made by real tools (tests/samples/make-samples, the
// folder named by QUENRITH_SAMPLES; tests/run makes it and sets the variable).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/native/ft_samples.h"
#include "fixture_required.h"

namespace {

// Cross accepts that follow from the formats themselves, not from a loose record.
struct TTolerated {
  const char* SampleExt;
  const char* TakenFor;
  const char* Why;
};
const TTolerated Tolerated[] = {
    {"ico", "wbm", "WBMP's only magic is its two zero header bytes"},
    {"jp2", "wbm", "WBMP's only magic is its two zero header bytes"},
    {"tga", "wbm", "WBMP's only magic is its two zero header bytes"},
    {"xwd", "wbm", "WBMP's only magic is its two zero header bytes"},
    {"sph", "tar", "a text header passes the tar record's zero-padded text tests"},
    {"wav", "mp3", "the mp3 record takes MPEG audio wrapped in RIFF"},
};

bool IsTolerated(const std::string& SampleExt, const std::string& TakenFor) {
  for (const TTolerated& t : Tolerated)
    if (SampleExt == t.SampleExt && TakenFor == t.TakenFor) return true;
  return false;
}

class FTSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Dir = std::getenv("QUENRITH_SAMPLES");
    if (Dir == nullptr || !*Dir) FIXTURE_MISSING("QUENRITH_SAMPLES is not set; tests/run makes the samples and sets it");
    Table = ftsamples::ReadWhole(QUENRITH_FTP_TABLE);
    ASSERT_TRUE(Checker.LoadTable(Table.data(), static_cast<uint32_t>(Table.size())));
    Samples = ftsamples::LoadSamples(Dir);
    ASSERT_FALSE(Samples.empty()) << "no samples in " << Dir;
  }
  std::vector<uint8_t> Table;
  TFTChecker Checker;
  std::vector<ftsamples::TSample> Samples;
};

}  // namespace

TEST_F(FTSamples, EachSampleIsAcceptedForItsOwnExtension) {
  for (const ftsamples::TSample& s : Samples) EXPECT_TRUE(ftsamples::Accepts(Checker, s.Ext, s)) << s.Name;
}

TEST_F(FTSamples, BinarySamplesAreNotTakenForUnrelatedBinaryFormats) {
  const std::vector<std::string> Binary = ftsamples::BinaryExtensions(Samples);
  for (const ftsamples::TSample& s : Samples) {
    if (s.Text) continue;
    for (const std::string& e : Binary) {
      if (ftsamples::Related(s.Ext, e) || IsTolerated(s.Ext, e)) continue;
      EXPECT_FALSE(ftsamples::Accepts(Checker, e, s)) << s.Name << " taken for " << e;
    }
  }
}

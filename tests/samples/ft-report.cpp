// Prints how the signature table does on the sample files: which samples are accepted for their
// own extension, and which binary samples are also taken for the extension of another,
// unrelated binary format. Usage: ft-report TABLE SAMPLEDIR
#include <cstdio>
#include <string>
#include <vector>

#include "filetypes/ft_checker.h"
#include "tests/native/ft_samples.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TABLE SAMPLEDIR\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> Table = ftsamples::ReadWhole(argv[1]);
  TFTChecker Checker;
  if (!Checker.LoadTable(Table.data(), static_cast<uint32_t>(Table.size()))) {
    std::fprintf(stderr, "%s: not a signature table\n", argv[1]);
    return 2;
  }
  const std::vector<ftsamples::TSample> Samples = ftsamples::LoadSamples(argv[2]);
  if (Samples.empty()) {
    std::fprintf(stderr, "%s: no samples\n", argv[2]);
    return 2;
  }
  const std::vector<std::string> Binary = ftsamples::BinaryExtensions(Samples);

  int Own = 0, Pairs = 0, Cross = 0, BinarySamples = 0, SamplesWithCross = 0;
  std::vector<std::string> Refused;
  for (const ftsamples::TSample& s : Samples) {
    const bool Ok = ftsamples::Accepts(Checker, s.Ext, s);
    Own += Ok;
    if (!Ok) Refused.push_back(s.Name);
    std::string Also;
    if (!s.Text) {
      ++BinarySamples;
      for (const std::string& e : Binary) {
        if (ftsamples::Related(s.Ext, e)) continue;
        ++Pairs;
        if (ftsamples::Accepts(Checker, e, s)) {
          ++Cross;
          Also += " " + e;
        }
      }
      SamplesWithCross += !Also.empty();
    }
    std::printf("%-28s %-5s %-6s %s%s\n", s.Name.c_str(), s.Ext.c_str(), Ok ? "ok" : "REFUSED",
                s.Text ? "text" : "binary", Also.empty() ? "" : ("; also taken for:" + Also).c_str());
  }
  std::printf("\nown extension: %d of %zu samples accepted (%.1f %%)\n", Own, Samples.size(),
              100.0 * Own / Samples.size());
  for (const std::string& n : Refused) std::printf("  refused: %s\n", n.c_str());
  std::printf("other binary formats: %d of %d sample/extension pairs accepted (%.2f %%); %d of %d binary samples "
              "taken for another format; %zu binary extensions\n",
              Cross, Pairs, Pairs ? 100.0 * Cross / Pairs : 0.0, SamplesWithCross, BinarySamples, Binary.size());
  return 0;
}

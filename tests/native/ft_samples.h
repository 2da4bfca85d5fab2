// Sample files made by tests/samples/make-samples, read for the signature checks: the first
// sector of each, the extension it must be accepted for, and which extensions count as related
// formats (so that accepting one for the other is no false accept).
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "filetypes/ft_checker.h"

namespace ftsamples {

constexpr uint32_t SectorSize = 512;

struct TSample {
  std::string Name;
  std::string Ext;
  std::vector<uint8_t> Head;  // the first sector, or the whole file when it is shorter
  bool Text;                  // the head is text as the table's text tests see it
};

// Formats built on one another, or one format under several extensions: a sample of one may
// rightly be accepted for another of the same line.
inline const std::vector<std::set<std::string>>& Families() {
  static const std::vector<std::set<std::string>> f = {
      {"zip", "jar"},                       // a JAR is a ZIP
      {"exe", "dll"},                       // both PE images
      {"ico", "cur"},                       // one header layout, type 1 or 2
      {"pbm", "pgm", "ppm", "pnm", "pam"},  // Netpbm: pnm lists every P form
      {"aif", "aiff", "aifc"},              // AIFF and AIFF-C
      {"sun", "ras"},                       // Sun raster under two names
      {"deb", "lib"},                       // a Debian package is an ar archive
      {"ps", "eps"},                        // EPS is PostScript
      {"htm", "html"},
  };
  return f;
}

inline bool Related(const std::string& A, const std::string& B) {
  if (A == B) return true;
  for (const auto& f : Families())
    if (f.count(A) && f.count(B)) return true;
  return false;
}

// Tab, line feed, carriage return and 32..255, as the text-to-the-end test takes them.
inline bool IsText(const std::vector<uint8_t>& Bytes) {
  return std::all_of(Bytes.begin(), Bytes.end(), [](uint8_t c) { return c == 9 || c == 10 || c == 13 || c >= 32; });
}

// Every regular file of Dir, sorted by name. Returns nothing when Dir cannot be read.
inline std::vector<TSample> LoadSamples(const std::string& Dir) {
  std::vector<TSample> Samples;
  DIR* d = opendir(Dir.c_str());
  if (d == nullptr) return Samples;
  while (dirent* e = readdir(d)) {
    const std::string Name = e->d_name;
    if (Name == "." || Name == "..") continue;
    std::ifstream f(Dir + "/" + Name, std::ios::binary);
    if (!f) continue;
    std::vector<uint8_t> Head(SectorSize);
    f.read(reinterpret_cast<char*>(Head.data()), SectorSize);
    Head.resize(static_cast<size_t>(f.gcount()));
    if (Head.empty()) continue;
    Samples.push_back({Name, TFTChecker::ExtractExtension(Name), Head, IsText(Head)});
  }
  closedir(d);
  std::sort(Samples.begin(), Samples.end(), [](const TSample& a, const TSample& b) { return a.Name < b.Name; });
  return Samples;
}

inline std::vector<uint8_t> ReadWhole(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline bool Accepts(const TFTChecker& Checker, const std::string& Ext, const TSample& s) {
  return Checker.CheckFile(Ext, s.Head.data(), static_cast<uint32_t>(s.Head.size()));
}

// The extensions of the binary sample kinds: the ones a sample of another, unrelated binary
// format must not be taken for.
inline std::vector<std::string> BinaryExtensions(const std::vector<TSample>& Samples) {
  std::set<std::string> e;
  for (const TSample& s : Samples)
    if (!s.Text) e.insert(s.Ext);
  return std::vector<std::string>(e.begin(), e.end());
}

}  // namespace ftsamples

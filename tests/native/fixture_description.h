// The descriptions that tests/fixtures/make-images writes beside each image (NAME.erased,
// NAME.present): "# KEY VALUE" lines, then one tab-separated line per item: kind, path, size and
// SHA-256, and for an erased item whether it is intact, its location (first cluster or MFT
// record), its layout and its flags (a comma list, "-" for none).
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct TDescribed {
  std::string Kind, Path;
  uint64_t Size = 0;
  std::string Sha;
  bool Detailed = false;  // the erased item's fields are there
  bool Intact = false;
  uint32_t Location = 0;
  std::string Layout;
  std::set<std::string> Flags;
  bool Flagged(const std::string& Flag) const { return Flags.count(Flag) != 0; }
};

// The items of File; Keys, when given, takes the "# KEY VALUE" lines.
inline std::vector<TDescribed> ReadDescription(const std::string& File,
                                               std::map<std::string, std::string>* Keys = nullptr) {
  std::vector<TDescribed> Out;
  std::ifstream In(File);
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty()) continue;
    if (Line[0] == '#') {
      const size_t Space = Line.find(' ', 2);
      if (Keys != nullptr && Line.size() > 2 && Line[1] == ' ' && Space != std::string::npos && Space > 2)
        (*Keys)[Line.substr(2, Space - 2)] = Line.substr(Space + 1);
      continue;
    }
    std::vector<std::string> f;
    std::stringstream s(Line);
    for (std::string Field; std::getline(s, Field, '\t');) f.push_back(Field);
    if (f.size() < 4) continue;
    TDescribed d;
    d.Kind = f[0];
    d.Path = f[1];
    d.Size = std::stoull(f[2]);
    d.Sha = f[3];
    if (f.size() >= 7) {
      d.Detailed = true;
      d.Intact = f[4] == "yes";
      d.Location = static_cast<uint32_t>(std::stoul(f[5]));
      d.Layout = f[6];
    }
    if (f.size() >= 8) {
      std::stringstream Flags(f[7]);
      for (std::string Flag; std::getline(Flags, Flag, ',');) d.Flags.insert(Flag);
    }
    Out.push_back(d);
  }
  return Out;
}

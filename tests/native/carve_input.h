// A carving candidate held in memory, for the format tests: the bytes of a file, or of a file
// with more after it, offered as the scanner offers a volume's clusters.
#pragma once

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "carve/carve_format.h"

class TMemoryCarveInput : public TCarveInput {
 public:
  explicit TMemoryCarveInput(std::vector<uint8_t> ABytes, uint32_t AClusterBytes = 4096)
      : Bytes(std::move(ABytes)), Cluster(AClusterBytes) {}
  uint64_t Size() const override { return Bytes.size(); }
  bool Read(uint64_t Offset, void* Buffer, size_t Count) override {
    ++Reads;
    if (Offset > Bytes.size() || Count > Bytes.size() - Offset) return false;
    if (Count != 0) memcpy(Buffer, Bytes.data() + Offset, Count);
    return true;
  }
  uint32_t ClusterBytes() const override { return Cluster; }
  // Cluster starts listed in FileStarts count as starting another file.
  bool StartsFile(uint64_t Offset) override {
    for (uint64_t s : FileStarts)
      if (s == Offset) return true;
    return false;
  }

  std::vector<uint8_t> Bytes;
  std::vector<uint64_t> FileStarts;
  uint64_t Reads = 0;

 private:
  uint32_t Cluster;
};

// A sample file's bytes (empty when it is not there).
inline std::vector<uint8_t> ReadWholeFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Bytes that no format's structure runs on into: what follows a file in the candidate.
inline std::vector<uint8_t> RandomBytes(size_t Count, uint32_t Seed) {
  std::mt19937 Gen(Seed);
  std::vector<uint8_t> b(Count);
  for (uint8_t& x : b) x = static_cast<uint8_t>(Gen());
  return b;
}

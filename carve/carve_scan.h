// The carving scan: finds files by their content in a volume's free clusters, where no entry of
// the file system names them any more. Portable: the engine gives its clusters and which of them
// are in use through TCarveDisk; memory does not grow with the volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "carve_format.h"

// A volume's clusters as the scanner reads them.
class TCarveDisk {
 public:
  virtual ~TCarveDisk() = default;
  virtual uint32_t BytesPerCluster() const = 0;
  // The data clusters are numbered FirstCluster() .. EndCluster() - 1 (FAT and exFAT: from 2).
  virtual uint32_t FirstCluster() const = 0;
  virtual uint32_t EndCluster() const = 0;
  // Which of Count clusters from First on are in use: bit i (least significant first) of Bits,
  // which has room for (Count + 7) / 8 bytes, for cluster First + i. False when the engine cannot
  // tell; the scanner then takes them as in use.
  virtual bool ReadUsage(uint32_t First, uint32_t Count, uint8_t* Bits) = 0;
  // Reads Count whole clusters from First on; true only when every byte was read.
  virtual bool ReadClusters(uint32_t First, uint32_t Count, uint8_t* Buffer) = 0;
};

struct TClusterRun {
  uint32_t First = 0;
  uint32_t Count = 0;
};

struct TCarvedFile {
  const TCarveFormat* Format = nullptr;
  std::string Extension;     // its folder and extension: the format's, or the subtype its content names
  uint32_t StartCluster = 0;
  uint64_t Size = 0;         // bytes of the file
  TCarveEnd End = TCarveEnd::Walk;
  bool Complete = false;     // false: cut short where the data stopped fitting
  uint16_t DosDate = 0, DosTime = 0;  // 0: the content keeps no time
  std::vector<TClusterRun> Runs;      // its clusters in file order; they hold Size bytes
};

// Told how the scan goes; false from Step stops it, keeping what was found.
class TCarveProgress {
 public:
  virtual ~TCarveProgress() = default;
  // Done of Total clusters looked at; Found files so far.
  virtual bool Step(uint64_t Done, uint64_t Total, uint64_t Found) = 0;
};

struct TCarveOptions {
  // Start clusters that erased entries of the drive already give, sorted: no file starts there.
  std::vector<uint32_t> Excluded;
  uint64_t MaxFiles = 1000000;  // the scan stops after so many
};

struct TCarveResult {
  std::vector<TCarvedFile> Files;  // by start cluster
  bool Stopped = false;            // the progress asked to stop, or MaxFiles was reached
  uint64_t ClustersRead = 0;       // free clusters looked at
};

// With the formats of CarveFormats().
TCarveResult CarveVolume(TCarveDisk& Disk, const TCarveOptions& Options, TCarveProgress& Progress);
// With the formats of Formats, tried in its order (the tests' own formats).
struct TCarveFormatTable;
TCarveResult CarveVolume(TCarveDisk& Disk, const TCarveOptions& Options, TCarveProgress& Progress,
                         const TCarveFormatTable& Formats);

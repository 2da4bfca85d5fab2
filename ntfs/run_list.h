// NTFS run lists (the mapping pairs of a non-resident attribute) decoded into cluster runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TRun {
  uint64_t Vcn = 0;     // index of the run's first cluster within the stream
  uint64_t Length = 0;  // clusters
  bool Sparse = false;  // not stored: reads as zeros, Lcn means nothing
  uint64_t Lcn = 0;     // first cluster on the volume
  // Clusters of the run at or past the volume's last cluster (from its end backwards): they
  // cannot be read and count as nothing. 0 for sparse runs.
  uint64_t Outside = 0;
  uint64_t Inside() const { return Sparse ? 0 : Length - Outside; }
};

enum class TRunListError : uint8_t {
  None,
  FieldPastEnd,  // a header announces more bytes than the list holds
  FieldTooWide,  // a length or offset field of more than 8 bytes
  ZeroLength,    // a run of no clusters
  NegativeLcn,   // the offsets lead before cluster 0
  Overflow,      // the cluster numbers or the stream's cluster count leave 63 bits
};

struct TRunList {
  std::vector<TRun> Runs;  // up to the first damaged run when Error is set
  TRunListError Error = TRunListError::None;
  uint64_t OutsideClusters = 0;  // sum of the runs' Outside
  bool Valid() const { return Error == TRunListError::None; }
  uint64_t Clusters() const { return Runs.empty() ? 0 : Runs.back().Vcn + Runs.back().Length; }
};

// Decodes at most Size bytes of a run list. Each run is a header byte (low nibble: bytes of the
// length, high nibble: bytes of the offset; 0 ends the list), the length unsigned, the offset
// signed and relative to the previous stored run's start; no offset makes a sparse run. Runs are
// numbered from FirstVcn (the attribute's starting VCN). Runs are checked against a volume of
// VolumeClusters clusters: what lies beyond is counted in Outside, not rejected.
TRunList DecodeRunList(const uint8_t* Bytes, size_t Size, uint64_t VolumeClusters, uint64_t FirstVcn = 0);
// The same into List, whose memory is used again: for the scan, which decodes a list per record.
void DecodeRunList(const uint8_t* Bytes, size_t Size, uint64_t VolumeClusters, uint64_t FirstVcn, TRunList& List);

// The run holding cluster Vcn of the stream, or nullptr when no run does.
const TRun* FindRun(const TRunList& List, uint64_t Vcn);

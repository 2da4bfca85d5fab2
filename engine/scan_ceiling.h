// How much memory one scan of a volume may take: a fixed allowance for the buffers of bounded
// size every scan may hold at once (a folder's chain of 2 MiB, an attribute list of 1 MiB, a
// compression unit of up to 16 MiB, the cluster buffers of a copy) and a quarter of the volume's
// real size for what grows with it (entries, the volume bitmap). A 32-bit process has 2 GiB in
// all; structures a damaged disk claims beyond its real size are never allocated.
#pragma once

#include <cstdint>

constexpr uint64_t ScanAllowance = uint64_t{48} << 20;

inline uint64_t ScanCeiling(uint64_t VolumeBytes) { return ScanAllowance + VolumeBytes / 4; }

// What the maker of an engine allows its scans. The engines' own bounds (chains, lists, units,
// a volume's real size) keep a scan within MemoryCeiling; a caller that knows the volume's size
// sets it to ScanCeiling of that size, and the measurements hold the scan to it.
struct TScanLimits {
  uint64_t MemoryCeiling = UINT64_MAX;  // no ceiling beyond the engine's own bounds
};

inline TScanLimits ScanLimitsFor(uint64_t VolumeBytes) { return TScanLimits{ScanCeiling(VolumeBytes)}; }

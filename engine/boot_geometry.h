// The sizes a boot sector's geometry fields may take, for both engines' boot sectors.
#pragma once

#include <cstdint>

// 512 to 4096 bytes, a power of two.
inline bool LegalBytesPerSector(uint32_t v) { return v == 512 || v == 1024 || v == 2048 || v == 4096; }
// A power of two up to 128.
inline bool LegalSectorsPerCluster(uint32_t v) { return v != 0 && v <= 128 && (v & (v - 1)) == 0; }
// The engines read a volume when either field is legal: one odd field (a damaged or unusual boot
// sector) does not turn a volume away, both do.
inline bool EitherGeometryFieldLegal(uint32_t BytesPerSector, uint32_t SectorsPerCluster) {
  return LegalBytesPerSector(BytesPerSector) || LegalSectorsPerCluster(SectorsPerCluster);
}

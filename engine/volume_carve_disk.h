// The carving scan's view of an engine's volume: its data clusters, read as sectors through the
// engine, and which of them are in use, as the engine's table says.
#pragma once

#include <functional>

#include "carve/carve_scan.h"
#include "file_system.h"

class TVolumeCarveDisk : public TCarveDisk {
 public:
  // Clusters First .. End - 1; cluster First starts at sector FirstSector of the volume.
  using TUsage = std::function<bool(uint32_t First, uint32_t Count, uint8_t* Bits)>;
  TVolumeCarveDisk(TFileSystem& AEngine, uint32_t AFirst, uint32_t AEnd, uint64_t AFirstSector, TUsage AUsage)
      : Engine(AEngine), First(AFirst), End(AEnd), FirstSector(AFirstSector), Usage(std::move(AUsage)) {}
  uint32_t BytesPerCluster() const override { return Engine.BytesPerCluster; }
  uint32_t FirstCluster() const override { return First; }
  uint32_t EndCluster() const override { return End; }
  bool ReadUsage(uint32_t From, uint32_t Count, uint8_t* Bits) override { return Usage(From, Count, Bits); }
  bool ReadClusters(uint32_t From, uint32_t Count, uint8_t* Buffer) override {
    if (From < First || From > End || Count > End - From) return false;
    const uint64_t Sectors = static_cast<uint64_t>(Count) * Engine.SectorsPerCluster;
    if (Sectors > UINT32_MAX) return false;
    return Engine.ReadSectors(FirstSector + static_cast<uint64_t>(From - First) * Engine.SectorsPerCluster,
                              static_cast<uint32_t>(Sectors), Buffer);
  }

 private:
  TFileSystem& Engine;
  const uint32_t First, End;
  const uint64_t FirstSector;
  const TUsage Usage;
};

// A volume read from an image file or a block device by path: the native build's reader, over
// a POSIX file. Read-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../engine/volume.h"

class TImageVolume : public TVolume {
 public:
  explicit TImageVolume(std::string APath) : Path(std::move(APath)) {}
  // The volume that starts Base bytes into the image and holds Length bytes (a partition):
  // its sector 0 is the one at Base, and reads past Length fail.
  TImageVolume(std::string APath, uint64_t ABase, uint64_t ALength)
      : Path(std::move(APath)), Base(ABase), Length(ALength) {}
  ~TImageVolume() override;
  TImageVolume(const TImageVolume&) = delete;
  TImageVolume& operator=(const TImageVolume&) = delete;

  // There is no message dialog here: a failure only returns false.
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return Fd >= 0; }
  // Sectors that reach past the end of the image fail the read.
  bool ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) override;

  const std::string& FileName() const { return Path; }

 private:
  // Reads Bytes at Offset, all of them or fail.
  bool ReadAt(uint64_t Offset, size_t Bytes, void* Buffer) const;
  // Up to Bytes at Offset: fewer only at the image's end or when the read fails.
  size_t ReadUpTo(uint64_t Offset, size_t Bytes, void* Buffer) const;

  std::string Path;
  uint64_t Base = 0;
  uint64_t Length = UINT64_MAX;
  int Fd = -1;
  // The engines read in order (a table's sectors, a file's next cluster): a small read that
  // starts where the last one ended fetches a whole window of the image, and those after it
  // are copied out. The window grows from 64 KiB to 1 MiB while the reads go on in order.
  std::vector<uint8_t> Window;
  uint8_t* WindowData = nullptr;  // inside Window, aligned to the cache line
  size_t WindowSize = 0;
  uint64_t WindowStart = 0;
  size_t WindowBytes = 0;  // what the window holds; fewer than its size at the image's end
  uint64_t LastEnd = UINT64_MAX;
};

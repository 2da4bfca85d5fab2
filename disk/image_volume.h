// A volume read from an image file or a block device by path: the native build's reader, with
// only the C library underneath. Read-only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../engine/volume.h"

class TImageVolume : public TVolume {
 public:
  explicit TImageVolume(std::string APath) : Path(std::move(APath)) {}
  ~TImageVolume() override { Close(); }
  TImageVolume(const TImageVolume&) = delete;
  TImageVolume& operator=(const TImageVolume&) = delete;

  // There is no message dialog here: a failure only returns false.
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return File != nullptr; }
  // Sectors that reach past the end of the image fail the read.
  bool ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) override;

  const std::string& FileName() const { return Path; }

 private:
  // Reads Bytes at Offset, all of them or fail.
  bool ReadAt(uint64_t Offset, size_t Bytes, void* Buffer);

  std::string Path;
  std::FILE* File = nullptr;
  // The engines read in order (an MFT batch, a file's next cluster): a read that starts where
  // the last one ended fetches a whole window of the image, and those after it are copied out.
  // The window grows from 64 KiB to 1 MiB while the reads go on in order.
  std::vector<uint8_t> Window;
  uint64_t WindowStart = 0;
  size_t WindowBytes = 0;    // what the window holds; fewer than its size at the image's end
  uint64_t LastEnd = UINT64_MAX;
};

// A volume held in memory, for engine tests; and an engine host that records its messages.
#pragma once

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "engine/volume.h"
#include "engine_context.h"

// Little-endian stores into a byte image, for building volumes by hand.
inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // The caller sizes the image beforehand; these stores index it directly and never grow it.
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
// Entry Cluster of a FAT12 table starting at Fat: 12 bits, two entries in three bytes.
inline void PutFat12(uint8_t* Fat, uint32_t Cluster, uint32_t Value) {
  const size_t At = Cluster * 3 / 2;
  // The two entries of a pair share the middle byte, so each branch masks in only its own half.
  // With value 0xABC, cluster 2 puts BC in byte 3 and A in the low half of byte 4; cluster 3 puts
  // C in the high half of byte 4 and AB in byte 5.
  if (Cluster & 1) {
    Fat[At] = static_cast<uint8_t>((Fat[At] & 0x0F) | ((Value & 0x0F) << 4));
    Fat[At + 1] = static_cast<uint8_t>(Value >> 4);
  } else {
    Fat[At] = static_cast<uint8_t>(Value & 0xFF);
    Fat[At + 1] = static_cast<uint8_t>((Fat[At + 1] & 0xF0) | ((Value >> 8) & 0x0F));
  }
}

class TMemoryVolume : public TVolume {
 public:
  std::vector<uint8_t> Bytes;
  // Both count calls, so reads that fail are included.
  int Opens = 0, Reads = 0;
  bool Opened = false;
  bool Open() override {
    ++Opens;
    Opened = true;
    return true;
  }
  void Close() override { Opened = false; }
  bool IsOpen() const override { return Opened; }
  bool ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) override {
    ++Reads;
    const uint64_t Offset = First * BytesPerSector, Length = static_cast<uint64_t>(Count) * BytesPerSector;
    // Offset is compared first so that the subtraction cannot go below zero. An empty read still
    // needs an open volume and a start no further than the end of Bytes.
    if (!Opened || Offset > Bytes.size() || Length > Bytes.size() - Offset) return false;
    if (Length > 0) memcpy(Buffer, Bytes.data() + Offset, static_cast<size_t>(Length));
    return true;
  }
};

// Engines made while a TVolumeSlot exists read the bytes it holds.
class TVolumeSlot {
 public:
  // Fill this before making the engine. The bytes are static and outlive the slot, so they stay
  // until they are replaced.
  static std::vector<uint8_t>& Next() {
    static std::vector<uint8_t> Bytes;
    return Bytes;
  }
  TVolumeSlot() { SetVolumeFactory(Make); }
  ~TVolumeSlot() { SetVolumeFactory(nullptr); }

 private:
  static std::unique_ptr<TVolume> Make(uint8_t, bool) {
    auto v = std::make_unique<TMemoryVolume>();
    // Each volume takes its own copy, so changing Next() later does not reach a volume already
    // made.
    v->Bytes = Next();
    return v;
  }
};

class TRecordingHost : public TEngineHost {
 public:
  std::vector<std::string> Messages;
  std::string Text(int Id) override { return std::to_string(Id); }
  void Message(const std::string& Caption, const std::string& Text) override { Messages.push_back(Caption + ":" + Text); }
};

// Takes what a recovery writes, in memory: the bytes and the path of the last target file.
class TCaptureHost : public TRecordingHost {
 public:
  std::vector<uint8_t> Data;
  std::string Path;
  class TTarget : public TTargetFile {
   public:
    explicit TTarget(std::vector<uint8_t>& AData) : Data(AData) { Data.clear(); }
    bool Write(const void* p, size_t n) override {
      Data.insert(Data.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
      return true;
    }
    uint64_t Written() const override { return Data.size(); }
    std::vector<uint8_t>& Data;
  };
  std::unique_ptr<TTargetFile> CreateTarget(const std::string& Target) override {
    Path = Target;
    return std::make_unique<TTarget>(Data);
  }
  void DeleteTarget(const std::string&) override { Data.clear(); }
};

// The test's host for the length of a scope, also when an assertion leaves it early.
struct THostScope {
  explicit THostScope(TEngineHost* Host) { SetTestHost(Host); }
  ~THostScope() { SetTestHost(nullptr); }
};

inline std::vector<uint8_t> ReadFile(const std::string& Path) {
  // Opening at the end lets tellg give the size. A file that cannot be opened and an empty one
  // both return no bytes.
  std::ifstream In(Path, std::ios::binary | std::ios::ate);
  if (!In) return {};
  std::vector<uint8_t> Bytes(static_cast<size_t>(In.tellg()));
  In.seekg(0);
  In.read(reinterpret_cast<char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  return Bytes;
}

inline std::string FixturesFolder() {
  // The result is empty when the variable is not set, which lets a test skip itself.
  const char* Folder = getenv("QUENRITH_FIXTURES");
  return Folder != nullptr ? std::string(Folder) + "/" : std::string();
}

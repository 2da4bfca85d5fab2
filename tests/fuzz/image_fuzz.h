// What the whole-engine fuzz targets share: a volume built from the input, and an engine host
// that answers every question, throws the recovered bytes away and stops long copies early.
//
// Input: byte 0 holds options (bit 0 smart mode, 1 type matching, 2 folder matching,
// 3 interactive recovery), bytes 1-4 the volume's size in 512-byte sectors (at most 64 MiB),
// then records of a 4-byte sector number and that sector's 512 bytes. Sectors no record gives
// read as zeros, so a seed holds only an image's non-zero metadata sectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/engine_host.h"
#include "engine/file_system.h"
#include "engine/tree_walk.h"
#include "engine/volume.h"
#include "tests/native/engine_context.h"

namespace ImageFuzz {

constexpr uint32_t Sector = 512;
constexpr uint32_t MaxSectors = 1u << 17;
constexpr size_t HeaderSize = 5;
constexpr size_t RecordSize = 4 + Sector;
// Clusters one recovery may read before the host stops it: enough to pass every reading mode's
// turns, few enough that a file claiming gigabytes stays quick.
constexpr int MaxProgressCalls = 300;

struct TImage {
  uint8_t Options = 0;
  uint64_t Sectors = 0;
  std::unordered_map<uint64_t, const uint8_t*> Data;
};

inline TImage& Current() {
  static TImage Image;
  return Image;
}

inline void Parse(const uint8_t* Bytes, size_t Size) {
  TImage& i = Current();
  i = TImage();
  if (Size < HeaderSize) return;
  i.Options = Bytes[0];
  uint32_t n = 0;
  memcpy(&n, Bytes + 1, 4);
  i.Sectors = n % MaxSectors + 1;
  for (size_t At = HeaderSize; At + RecordSize <= Size; At += RecordSize) {
    uint32_t s = 0;
    memcpy(&s, Bytes + At, 4);
    i.Data[s % i.Sectors] = Bytes + At + 4;
  }
}

class TSparseVolume : public TVolume {
 public:
  bool Open() override { return Opened = true; }
  void Close() override { Opened = false; }
  bool IsOpen() const override { return Opened; }
  bool ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) override {
    const TImage& i = Current();
    if (!Opened || BytesPerSector == 0 || BytesPerSector % Sector != 0) return false;
    const uint64_t Per = BytesPerSector / Sector;
    if (First > i.Sectors / Per || Count > i.Sectors / Per - First) return false;
    uint8_t* Out = static_cast<uint8_t*>(Buffer);
    for (uint64_t k = First * Per; k < (First + Count) * Per; ++k, Out += Sector) {
      auto Found = i.Data.find(k);
      if (Found != i.Data.end())
        memcpy(Out, Found->second, Sector);
      else
        memset(Out, 0, Sector);
    }
    return true;
  }

 private:
  bool Opened = false;
};

inline std::unique_ptr<TVolume> MakeVolume(uint8_t, bool) { return std::make_unique<TSparseVolume>(); }

// A target that fills up after 256 MiB, as a small disk does: a size of terabytes that a damaged
// record gives (NTFS sizes are 64 bits, holes cost the writer nothing) ends there as a write
// error instead of keeping the fuzzer for hours.
class TSink : public TTargetFile {
 public:
  static constexpr uint64_t Room = uint64_t{256} << 20;
  bool Write(const void*, size_t Size) override { return Skip(Size); }
  bool Skip(uint64_t Size) override {
    if (Size > Room - Count) return false;
    Count += Size;
    return true;
  }
  uint64_t Written() const override { return Count; }
  uint64_t Count = 0;
};

class THost : public TEngineHost {
 public:
  TFileSystem* Engine = nullptr;
  int Progress = 0;
  std::string Text(int Id) override { return "#" + std::to_string(Id) + " %s %c %d"; }
  void Message(const std::string&, const std::string&) override {}
  bool ReadOption(const std::string&, const char* Key, bool Default) override {
    const uint8_t o = Current().Options;
    const std::string k = Key;
    if (k == "DefaultSmart" || k == "SmartRecovery") return (o & 1) != 0;
    if (k == "DefaultTypeMatch") return (o & 2) != 0;
    if (k == "DefaultFolderMatch") return (o & 4) != 0;
    if (k == "DefaultInfer") return (o & 16) == 0;
    if (k == "Variants") return true;
    return Default;
  }
  std::unique_ptr<TTargetFile> CreateTarget(const std::string&) override { return std::make_unique<TSink>(); }
  void DeleteTarget(const std::string&) override {}
  void SetTargetTimes(const std::string&, const TFileRec&) override {}
  bool HostProgress(int) override { return ++Progress > MaxProgressCalls; }
  bool ChooseDestination(TFileSystem& AEngine, std::string& Folder) override {
    Engine = &AEngine;
    Folder = "out\\";
    return true;
  }
  bool ConfirmTarget(TFileSystem&, const std::string&, std::string&) override { return true; }
  void CannotCreate(const std::string&) override {}
  void SetProgressPercent(int) override {
    if (Engine != nullptr && ++Progress > MaxProgressCalls) Engine->SetCancelled(true);
  }
};

// Recovers Entry the way the input's options ask, then reads its cluster map.
inline void Recover(TFileSystem& Engine, THost& Host, TFileRec& Entry) {
  Host.Progress = 0;
  Host.Engine = nullptr;
  const bool Interactive = (Current().Options & 8) != 0;
  Engine.RecoverEntry(Entry, Interactive ? Entry.Name : "out\\" + Entry.Name, !Interactive);
  // The cluster page reads the map from the open volume.
  Engine.OpenVolume();
  if (Engine.BeginRead(Entry)) {
    TMapKind Kind = TMapKind::None;
    uint32_t Count = 0;
    Engine.GetClusterMap(Entry, Kind, Count);
    Engine.EndRead(Entry);
  }
  Engine.CloseVolume();
}

// Lists every folder below Folder (open, First its first entry) as the host's listings would,
// within Limits, analysing each erased entry and recovering erased files that have data
// (MaxFiles at most) as the input's options ask.
inline void WalkAndRecover(TFileSystem& Engine, THost& Host, const std::string& Folder, TFileRec* First,
                           const TTreeWalkLimits& Limits, int MaxFiles) {
  int Files = 0;
  WalkTreeBelow(
      Engine, Folder, First,
      [&](const std::string&, TFileRec& e) {
        if (!e.Erased) return true;
        Engine.AnalyzeEntry(e);
        if (e.IsFolder() || e.Location == NoLocation) return true;
        Recover(Engine, Host, e);
        return ++Files < MaxFiles;
      },
      Limits);
}

// One input: an engine of type TEngine (drive Number, whose root is Root) over the volume the
// input makes, every folder listed and the erased files recovered; Check, when given, sees the
// scanned tree before and after.
template <class TEngine>
void RunInput(const uint8_t* Data, size_t Size, uint8_t Number, const std::string& Root, const TTreeWalkLimits& Limits,
              int MaxFiles, void (*Check)(TEngine&) = nullptr) {
  Parse(Data, Size);
  THost Host;
  SetTestHost(&Host);
  {
    TEngine Engine(Number, TestVolume(Number), TestContext());
    // The host starts at the plugin root: the first listing of the drive scans it.
    TFileRec* First = nullptr;
    if (Engine.Valid && OpenFolder(Engine, Root, TScanMode::Rescan, First)) {
      if (Check != nullptr) Check(Engine);
      WalkAndRecover(Engine, Host, Root, First, Limits, MaxFiles);
      if (Check != nullptr) Check(Engine);
      Engine.ClearTree();
    }
  }
  SetTestHost(nullptr);
}

}  // namespace ImageFuzz

// A window of a candidate's bytes for the formats that read it byte by byte (JPEG's entropy data,
// GIF's sub-blocks, PDF's text): one buffer of at most 64 KiB, refilled at the byte asked for, so
// that memory stays the same however long the candidate is.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "carve_format.h"

class TCarveWindow {
 public:
  explicit TCarveWindow(TCarveInput& AInput, size_t AWindow = 64 * 1024) : Input(AInput), Window(AWindow) {}
  uint64_t Size() const { return Input.Size(); }
  // The byte at At; false past Size() or where it does not read.
  bool Byte(uint64_t At, uint8_t& V) {
    if (At < Start || At - Start >= Bytes.size()) {
      if (!Fill(At)) return false;
    }
    V = Bytes[static_cast<size_t>(At - Start)];
    return true;
  }

  // Where the first byte Value at or after At and before Limit is; false when there is none there
  // or the bytes do not read. Searches the buffered bytes a window at a time.
  bool Find(uint64_t At, uint64_t Limit, uint8_t Value, uint64_t& Found) {
    if (Limit > Input.Size()) Limit = Input.Size();
    while (At < Limit) {
      if (At < Start || At - Start >= Bytes.size()) {
        if (!Fill(At)) return false;
      }
      const size_t From = static_cast<size_t>(At - Start);
      size_t Count = Bytes.size() - From;
      if (Count > Limit - At) Count = static_cast<size_t>(Limit - At);
      if (const void* p = memchr(Bytes.data() + From, Value, Count)) {
        Found = At + static_cast<uint64_t>(static_cast<const uint8_t*>(p) - (Bytes.data() + From));
        return true;
      }
      At += Count;
    }
    return false;
  }

 private:
  bool Fill(uint64_t At) {
    uint64_t Total = Input.Size();
    if (At >= Total) return false;
    uint64_t Left = Total - At;
    size_t Count = Left < Window ? static_cast<size_t>(Left) : Window;
    Bytes.resize(Count);
    if (!Input.Read(At, Bytes.data(), Count)) {
      Bytes.clear();
      return false;
    }
    Start = At;
    return true;
  }

  TCarveInput& Input;
  size_t Window;
  uint64_t Start = 0;
  std::vector<uint8_t> Bytes;
};

#include "image_volume.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A window read to its end is followed by one twice as large, up to the largest: a long run of
// reads in order (a recovery's clusters) goes in large pieces, a short one (a few table sectors,
// a folder's clusters) takes little memory.
constexpr size_t SmallestWindow = 64u << 10;
constexpr size_t LargestWindow = 1u << 20;
// Larger requests are read straight into the caller's buffer.
constexpr uint64_t MaxWindowedRead = 16384;
// Pieces in order larger than this are read straight into the caller's buffer, without help.
constexpr uint64_t MaxPieceInOrder = 4u << 20;
constexpr size_t Alignment = 64;

// Where Size bytes start in Buffer, which is grown to hold them: aligned to the cache line, as
// the kernel's copy into an unaligned buffer is several times slower on some processors.
uint8_t* AlignedRoom(std::vector<uint8_t>& Buffer, size_t Size) {
  if (Buffer.size() < Size + Alignment) Buffer.resize(Size + Alignment);
  const uintptr_t At = reinterpret_cast<uintptr_t>(Buffer.data());
  return Buffer.data() + (Alignment - At % Alignment) % Alignment;
}

// The byte range of Count sectors of BytesPerSector bytes from sector First; false when it
// does not fit 64 bits or this process's memory.
bool ByteRange(uint64_t First, uint32_t Count, uint32_t BytesPerSector, uint64_t& Offset, uint64_t& Bytes) {
  if (BytesPerSector != 0 && First > UINT64_MAX / BytesPerSector) return false;
  Bytes = static_cast<uint64_t>(Count) * BytesPerSector;
  if (Bytes > SIZE_MAX) return false;
  Offset = First * BytesPerSector;
  return Offset <= UINT64_MAX - Bytes;
}

}  // namespace

TImageVolume::~TImageVolume() { Close(); }

bool TImageVolume::Open() {
  Close();
  Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  return Fd >= 0;
}

void TImageVolume::Close() {
  StopReader();
  if (Fd >= 0) close(Fd);
  Fd = -1;
  WindowBytes = 0;
  LastEnd = UINT64_MAX;
  AheadValid = false;
  std::vector<uint8_t>().swap(Ahead);
}

size_t TImageVolume::ReadUpTo(uint64_t Offset, size_t Bytes, void* Buffer) const {
  static_assert(sizeof(off_t) == 8, "64-bit file offsets");
  size_t Got = 0;
  while (Got < Bytes) {
    const uint64_t At = Offset + Got;
    if (At > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) break;
    const ssize_t n = pread(Fd, static_cast<uint8_t*>(Buffer) + Got, Bytes - Got, static_cast<off_t>(At));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    Got += static_cast<size_t>(n);
  }
  return Got;
}

bool TImageVolume::ReadAt(uint64_t Offset, size_t Bytes, void* Buffer) const {
  return ReadUpTo(Offset, Bytes, Buffer) == Bytes;
}

bool TImageVolume::ReadSectors(uint64_t First, uint32_t Count, uint32_t BytesPerSector, void* Buffer) {
  if (Fd < 0) return false;
  uint64_t Offset = 0, Bytes = 0;
  if (!ByteRange(First, Count, BytesPerSector, Offset, Bytes)) return false;
  if (Bytes == 0) return true;
  const bool InOrder = Offset == LastEnd;
  LastEnd = Offset + Bytes;
  if (WindowBytes != 0 && Offset >= WindowStart && Offset - WindowStart <= WindowBytes &&
      Bytes <= WindowBytes - (Offset - WindowStart)) {
    memcpy(Buffer, WindowData + (Offset - WindowStart), static_cast<size_t>(Bytes));
    return true;
  }
  if (InOrder && Bytes <= MaxWindowedRead) {
    const bool Continues = WindowBytes != 0 && Offset >= WindowStart && Offset - WindowStart <= WindowBytes;
    WindowSize = Continues ? std::min(WindowSize * 2, LargestWindow) : SmallestWindow;
    WindowData = AlignedRoom(Window, WindowSize);
    WindowBytes = 0;
    const size_t Got = ReadUpTo(Offset, WindowSize, WindowData);
    // Short only at the image's end: what lies beyond fails as a direct read would.
    if (Got < Bytes) return false;
    WindowStart = Offset;
    WindowBytes = Got;
    memcpy(Buffer, WindowData, static_cast<size_t>(Bytes));
    return true;
  }
  return ReadAt(Offset, static_cast<size_t>(Bytes), Buffer);
}

uint8_t* TImageVolume::ReadSectorsInOrder(uint64_t First, uint32_t Count, uint32_t BytesPerSector,
                                          std::vector<uint8_t>& Scratch) {
  if (Fd < 0) return nullptr;
  uint64_t Offset = 0, Bytes = 0;
  if (!ByteRange(First, Count, BytesPerSector, Offset, Bytes)) return nullptr;
  if (Bytes > MaxPieceInOrder || Bytes == 0) return TVolume::ReadSectorsInOrder(First, Count, BytesPerSector, Scratch);
  const size_t Size = static_cast<size_t>(Bytes);
  bool Have = false;
  {
    // Once the reader is idle, Ahead is this thread's.
    std::unique_lock<std::mutex> Held(Lock);
    Changed.wait(Held, [this] { return !Asked; });
    if (AheadValid && AheadStart == Offset && AheadWanted >= Size && AheadGot >= Size) {
      Scratch.swap(Ahead);
      Have = true;
    }
    AheadValid = false;
  }
  uint8_t* Piece = AlignedRoom(Scratch, Size);
  if (!Have && !ReadAt(Offset, Size, Piece)) return nullptr;
  // The next piece of the same size, read while the caller works on this one.
  if (Offset + Bytes <= UINT64_MAX - Bytes) {
    if (!Reader.joinable()) {
      Quit = false;
      try {
        Reader = std::thread(&TImageVolume::ReaderLoop, this);
      } catch (const std::system_error&) {
        return Piece;  // no thread: each piece is read when it is asked for
      }
    }
    AlignedRoom(Ahead, Size);
    std::lock_guard<std::mutex> Held(Lock);
    AheadStart = Offset + Bytes;
    AheadWanted = Size;
    AheadGot = 0;
    AheadValid = true;
    Asked = true;
    Changed.notify_all();
  }
  return Piece;
}

void TImageVolume::ReaderLoop() {
  std::unique_lock<std::mutex> Held(Lock);
  for (;;) {
    Changed.wait(Held, [this] { return Quit || Asked; });
    if (Quit) return;
    const uint64_t Start = AheadStart;
    const size_t Wanted = AheadWanted;
    Held.unlock();
    // Ahead is the reader's alone while it is asked for.
    const size_t Got = ReadUpTo(Start, Wanted, AlignedRoom(Ahead, Wanted));
    Held.lock();
    AheadGot = Got;
    Asked = false;
    Changed.notify_all();
  }
}

void TImageVolume::StopReader() {
  if (!Reader.joinable()) return;
  {
    std::lock_guard<std::mutex> Held(Lock);
    Quit = true;
  }
  Changed.notify_all();
  Reader.join();
  Asked = false;
}

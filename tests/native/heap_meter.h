// The most heap a piece of code had in use at once, counted through the sanitizer allocator's
// hooks (the native build always runs under AddressSanitizer).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*Malloc)(const volatile void*, size_t),
                                              void (*Free)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* Pointer);
}

class THeapMeter {
 public:
  THeapMeter() {
    static const bool Installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)Installed;
    Start = InUse().load();
    Peak().store(Start);
  }
  // Bytes above what was in use when the meter was made.
  uint64_t PeakBytes() const { return Peak().load() > Start ? Peak().load() - Start : 0; }

 private:
  int64_t Start = 0;
  static std::atomic<int64_t>& InUse() {
    static std::atomic<int64_t> Bytes{0};
    return Bytes;
  }
  static std::atomic<int64_t>& Peak() {
    static std::atomic<int64_t> Bytes{0};
    return Bytes;
  }
  static void OnMalloc(const volatile void*, size_t Size) {
    const int64_t Now = InUse().fetch_add(static_cast<int64_t>(Size)) + static_cast<int64_t>(Size);
    int64_t Seen = Peak().load();
    while (Now > Seen && !Peak().compare_exchange_weak(Seen, Now)) {
    }
  }
  static void OnFree(const volatile void* Pointer) {
    InUse().fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(Pointer)));
  }
};

// Owners of the Win32 handles the dialogs make: each frees its handle once, whichever way the
// code that made it is left.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <utility>

// One handle of type H, released by Release::Free; moves, never copies.
template <typename H, typename Release>
class THandle {
 public:
  THandle() = default;
  explicit THandle(H AHandle) : Handle(AHandle) {}
  ~THandle() { reset(); }
  THandle(THandle&& Other) noexcept : Handle(Other.release()) {}
  THandle& operator=(THandle&& Other) noexcept {
    if (this != &Other) reset(Other.release());
    return *this;
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;

  H get() const { return Handle; }
  explicit operator bool() const { return Handle != nullptr; }
  void reset(H AHandle = nullptr) {
    if (Handle != nullptr && Handle != AHandle) Release::Free(Handle);
    Handle = AHandle;
  }
  H release() { return std::exchange(Handle, nullptr); }

 private:
  H Handle = nullptr;
};

struct TDeleteObject {
  static void Free(HGDIOBJ Object) { DeleteObject(Object); }
};
struct TDeleteDC {
  static void Free(HDC DC) { DeleteDC(DC); }
};
struct TDestroyIcon {
  static void Free(HICON Icon) { DestroyIcon(Icon); }
};
struct TDestroyImageList {
  static void Free(HIMAGELIST List) { ImageList_Destroy(List); }
};

using TFont = THandle<HFONT, TDeleteObject>;
using TBrush = THandle<HBRUSH, TDeleteObject>;
using TBitmap = THandle<HBITMAP, TDeleteObject>;
using TMemoryDC = THandle<HDC, TDeleteDC>;
using TIcon = THandle<HICON, TDestroyIcon>;
using TImageList = THandle<HIMAGELIST, TDestroyImageList>;

// A window's device context (the screen's for nullptr), from GetDC to ReleaseDC.
class TWindowDC {
 public:
  explicit TWindowDC(HWND AWindow) : Window(AWindow), DC(GetDC(AWindow)) {}
  ~TWindowDC() {
    if (DC != nullptr) ReleaseDC(Window, DC);
  }
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  HDC get() const { return DC; }

 private:
  HWND Window;
  HDC DC;
};

// An object selected into a device context for the length of a scope; what was selected before
// comes back at its end. Nothing is selected for a null object.
class TSelection {
 public:
  TSelection(HDC ADC, HGDIOBJ Object) : DC(ADC), Old(Object != nullptr ? SelectObject(ADC, Object) : nullptr) {}
  ~TSelection() {
    if (Old != nullptr) SelectObject(DC, Old);
  }
  TSelection(const TSelection&) = delete;
  TSelection& operator=(const TSelection&) = delete;

 private:
  HDC DC;
  HGDIOBJ Old;
};

// A window timer, killed when it is stopped or its owner goes. The identifier is the caller's
// (a window timer keeps the one it is given).
class TWindowTimer {
 public:
  TWindowTimer() = default;
  ~TWindowTimer() { Stop(); }
  TWindowTimer(const TWindowTimer&) = delete;
  TWindowTimer& operator=(const TWindowTimer&) = delete;

  // False when the system gave no timer; a running one is replaced.
  bool Start(HWND AWindow, UINT_PTR AId, UINT Interval, TIMERPROC Procedure) {
    Stop();
    Id = SetTimer(AWindow, AId, Interval, Procedure);
    Window = AWindow;
    return Id != 0;
  }
  void Stop() {
    if (Id != 0) KillTimer(Window, Id);
    Id = 0;
  }
  // What SetTimer answered, 0 while none runs.
  UINT_PTR get() const { return Id; }
  explicit operator bool() const { return Id != 0; }

 private:
  HWND Window = nullptr;
  UINT_PTR Id = 0;
};

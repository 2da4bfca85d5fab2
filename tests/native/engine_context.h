// What the tests make engines with: the host a test names (the portable stand-in when it names
// none), the volume the test's factory makes (TVolumeSlot, an image file), the NT family.
#pragma once

#include <memory>

#include "engine/file_system.h"
#include "engine/volume.h"

inline TEngineHost*& TestHostSlot() {
  static TEngineHost* Host = nullptr;
  return Host;
}
// nullptr restores the portable stand-in.
inline void SetTestHost(TEngineHost* Host) { TestHostSlot() = Host; }
inline TEngineHost& TestHost() {
  static TEngineHost Portable;
  return TestHostSlot() != nullptr ? *TestHostSlot() : Portable;
}
inline TEngineContext TestContext(TScanLimits Limits = TScanLimits{}) { return TEngineContext{TestHost(), Limits, true}; }
// The reader of drive Number that the test's volume factory makes.
inline std::unique_ptr<TVolume> TestVolume(uint8_t Number) { return CreateVolume(Number, true); }

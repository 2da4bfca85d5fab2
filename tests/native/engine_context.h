// What the tests make engines with: the host a test names (the portable stand-in when it names
// none), the volume the test's factory makes (TVolumeSlot, an image file), the NT family.
#pragma once

#include <memory>

#include "engine/file_system.h"
#include "engine/volume.h"
#include "filetypes/ft_checker.h"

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
// With the signatures the test loaded into FileTypeChecker, if any.
inline TEngineContext TestContext(TScanLimits Limits = TScanLimits{}) {
  return TEngineContext{TestHost(), Limits, true, FileTypeChecker.get()};
}
// What makes the readers of the test's engines (TVolumeSlot, an image file); nullptr: none.
using TVolumeFactory = std::unique_ptr<TVolume> (*)(uint8_t DriveNumber, bool IsNT);
inline TVolumeFactory& TestVolumeFactory() {
  static TVolumeFactory Factory = nullptr;
  return Factory;
}
inline void SetVolumeFactory(TVolumeFactory Factory) { TestVolumeFactory() = Factory; }
// The reader of drive Number that the test's volume factory makes.
inline std::unique_ptr<TVolume> TestVolume(uint8_t Number) {
  return TestVolumeFactory() != nullptr ? TestVolumeFactory()(Number, true) : nullptr;
}

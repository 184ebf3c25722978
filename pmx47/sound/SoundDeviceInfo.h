#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/audio/AudioTypes.h"

// One sound driver of the driver list: a playback device of the system, named by a GUID (all
// zero for the default device, otherwise made from the device's name so that it names the same
// device from one run to the next), what the device reports of itself, the system's names for
// the device and its driver, and what the probe found.
struct SoundDeviceInfo {
  std::array<uint8_t, 16> guid{};
  audio::DeviceCaps caps;
  std::string description;
  std::string module;
  // How many of the eight format flags the device reports.
  int32_t capabilityCount = 0;
  bool usable = false;

  bool IsDefault() const { return guid == std::array<uint8_t, 16>{}; }
  bool operator==(const SoundDeviceInfo&) const = default;
  // The GUID of a device name (the empty name is the default device's).
  static std::array<uint8_t, 16> GuidOf(const std::string& deviceName);
};

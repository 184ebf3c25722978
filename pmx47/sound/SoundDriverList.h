#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pmx47/sound/SoundDeviceInfo.h"

namespace audio {
class MixerDevice;
class PlaybackDevices;
}  // namespace audio

// The list of sound drivers and their probe: one record per playback device that opens and tells
// its format (the default device first), each probed as the sound device would use it on that
// device, and the probe cache, a file holding the chosen driver's record after the 16 bytes
// "DSPREINFO01_____". Start-up does not use it: the sound device always plays on the default
// device.
class SoundDriverList {
 public:
  static constexpr std::string_view kCacheMagic = "DSPREINFO01_____";

  // Lists and probes the drivers of `devices`.
  void Enumerate(audio::PlaybackDevices& devices);
  const std::vector<SoundDeviceInfo>& Drivers() const { return drivers_; }
  // The usable driver with the most format flags, the earlier one on a tie; null when none is
  // usable.
  const SoundDeviceInfo* Chosen() const;

  // The probe cache. Writing replaces the file whole; reading checks the 16 leading bytes, then
  // the record, and answers nothing for a file that is not a probe cache or is damaged.
  [[nodiscard]] static bool WriteCache(std::string_view path, const SoundDeviceInfo& driver);
  static std::optional<SoundDeviceInfo> ReadCache(std::string_view path);

  // Runs on every device a probe makes, before it is used (tests make it refuse things).
  std::function<void(audio::MixerDevice&)> deviceSetup;

 private:
  // The caps of the mix on a device that plays `played`; then cooperative levels 3, 2, 1, a
  // primary buffer in hardware, else anywhere, and a secondary buffer of ten seconds of 22050 Hz
  // 8-bit stereo.
  bool Probe(const audio::PlaybackFormat& played, SoundDeviceInfo& driver) const;

  std::vector<SoundDeviceInfo> drivers_;
};

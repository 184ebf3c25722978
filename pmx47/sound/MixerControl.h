#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/audio/SystemMixer.h"

// One control of one system mixer line (a volume or a mute), copied out of the Mixer. Volumes
// are read and written either raw (0..65535) or, with use steps, as levels 0..127 through the
// mixer's step table. A control that was not found (or a closed mixer) does nothing.
class MixerControl {
 public:
  static constexpr int32_t kLevels = 128;
  using StepTable = std::array<uint16_t, kLevels>;

  // Nothing for a control that is not a volume; else the first channel's value as a level (the
  // first level whose step is at least the value, 0 when none) or raw.
  std::optional<int32_t> GetVolume() const;
  // Every channel of the line; levels outside 0..127 are taken as the nearest end.
  bool SetVolume(int32_t level);
  std::optional<bool> GetMute() const;
  bool SetMute(bool on);

  bool IsPresent() const { return mixer != nullptr && control.id != 0; }

  audio::SystemMixer::Line line;
  audio::SystemMixer::Control control;
  int32_t lineIndex = 0;
  int32_t controlType = 0;
  audio::SystemMixer* mixer = nullptr;
  bool useSteps = false;
  StepTable steps{};
};

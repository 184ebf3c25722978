/*
 * Reads and writes one volume or mute through the mixer pointer the control carries, after
 * checking that the control is present and of the right type. With use steps on, a table turns
 * levels into raw values and a search turns them back.
 */
#include "pmx47/sound/MixerControl.h"

std::optional<int32_t> MixerControl::GetVolume() const {
  if (!IsPresent() || control.type != audio::SystemMixer::kControlVolume) return std::nullopt;
  uint32_t values[audio::SystemMixer::kChannels] = {};
  if (!mixer->GetValues(control.id, values, line.channels)) return std::nullopt;
  if (!useSteps) return static_cast<int32_t>(values[0]);
  // Rounds up to a level: raw 1000 lies between the steps 516 and 1032 and reads as 2. A value
  // SetVolume took from the table reads back as the same level, since the steps rise strictly.
  for (int32_t level = 0; level < kLevels; ++level) {
    if (steps[static_cast<size_t>(level)] >= values[0]) return level;
  }
  return 0;
}

bool MixerControl::SetVolume(int32_t level) {
  if (!IsPresent() || control.type != audio::SystemMixer::kControlVolume) return false;
  uint32_t value = static_cast<uint32_t>(level < 0 ? 0 : level);
  if (useSteps) value = steps[static_cast<size_t>(level < 0 ? 0 : (level > 127 ? 127 : level))];
  uint32_t values[audio::SystemMixer::kChannels] = {value, value};
  return mixer->SetValues(control.id, values, line.channels);
}

std::optional<bool> MixerControl::GetMute() const {
  if (!IsPresent() || control.type != audio::SystemMixer::kControlMute) return std::nullopt;
  uint32_t value = 0;
  if (!mixer->GetValues(control.id, &value, 1)) return std::nullopt;
  return value != 0;
}

bool MixerControl::SetMute(bool on) {
  if (!IsPresent() || control.type != audio::SystemMixer::kControlMute) return false;
  const uint32_t value = on ? 1 : 0;
  return mixer->SetValues(control.id, &value, 1);
}

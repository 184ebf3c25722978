#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/audio/SystemMixer.h"
#include "platform/ui/UiTypes.h"
#include "pmx47/sound/MixerControl.h"

// The system mixer as the engine sees it: the lines found by a scan of the destinations and of
// the sources beneath the first destination, filed by component type (destinations 0-8 at line
// indices 0-8, sources 0x1000-0x100A at 9-19), with their controls filed by control type index
// (0-29; mute is 7, volume 20). The mixer is the process's own virtual one: changing it never
// touches the desktop's volume.
class Mixer {
 public:
  static constexpr int32_t kLineCount = 20;
  static constexpr int32_t kDestinationTypes = 9;
  static constexpr int32_t kSourceTypes = 11;
  static constexpr uint32_t kFirstSourceType = 0x1000;
  static constexpr int32_t kControlTypeCount = 30;
  static constexpr int32_t kMuteType = 7;
  static constexpr int32_t kVolumeType = 20;
  static constexpr int32_t kSpeakersLine = 4;
  static constexpr int32_t kCompactDiscLine = 14;
  static constexpr int32_t kWaveOutLine = 17;
  // Step table: 0, the truncated running sum of 65535 / 127 for levels 1..126, then 65535.
  static const MixerControl::StepTable kSteps;

  Mixer() = default;
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  [[nodiscard]] bool Open(kvr::ui::Hwnd notifyWindow);
  void Close();
  bool IsOpen() const { return mixer_ != nullptr; }
  // The control of a line by type index; an empty control when there is none.
  MixerControl GetControl(int32_t line, int32_t controlType, bool useSteps) const;

 private:
  void File(const audio::SystemMixer::Line& line, int32_t index);

  audio::SystemMixer* mixer_ = nullptr;
  std::array<std::optional<audio::SystemMixer::Line>, kLineCount> lines_{};
  std::array<std::array<std::optional<audio::SystemMixer::Control>, kControlTypeCount>, kLineCount>
      controls_{};
};

// The six controls the engine uses (master, wave and CD volume and mute), built at start-up
// from the opened mixer; empty while the mixer is off or closed.
struct MixerControls {
  Mixer mixer;
  MixerControl masterVolume;
  MixerControl masterMute;
  MixerControl waveVolume;
  MixerControl waveMute;
  MixerControl cdVolume;
  MixerControl cdMute;

  // Opens the mixer and fetches the six controls; false when it did not open.
  bool Open(kvr::ui::Hwnd notifyWindow);
  void Close();
};

MixerControls& TheMixerControls();

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace audio {

// The process's own system mixer: a speakers destination with the wave-out, synthesizer and
// CD-audio sources beneath it, each with a volume (0..65535 per channel) and a mute control.
// It never touches the desktop's volume: its levels scale only what this process's mixer
// device plays (master = speakers). Every line starts at full volume, unmuted, as a fresh
// application's mixer does. Any thread may read or write it.
class SystemMixer {
 public:
  static constexpr uint32_t kChannels = 2;
  static constexpr uint32_t kMaxValue = 65535;
  // Component types: destinations 0 to 8, sources 0x1000 to 0x100A.
  static constexpr uint32_t kDestinationSpeakers = 4;
  static constexpr uint32_t kSourceSynthesizer = 0x1004;
  static constexpr uint32_t kSourceCompactDisc = 0x1005;
  static constexpr uint32_t kSourceWaveOut = 0x1008;
  // Control types, by their position in the system's list of control kinds.
  static constexpr int32_t kControlMute = 7;
  static constexpr int32_t kControlVolume = 20;

  struct Control {
    uint32_t id = 0;
    int32_t type = 0;  // kControlMute or kControlVolume
  };
  struct Line {
    uint32_t id = 0;
    uint32_t componentType = 0;
    uint32_t channels = kChannels;
    std::vector<Control> controls;
  };

  SystemMixer();

  // The destination line at index, or the source line at index beneath a destination; nothing
  // past the last one.
  std::optional<Line> Destination(uint32_t index) const;
  std::optional<Line> Source(uint32_t destination, uint32_t index) const;
  // Values of a control: one per channel for a volume (0..65535), one for a mute (0 or 1).
  // False for an unknown control or a count of 0.
  bool GetValues(uint32_t controlId, uint32_t* values, uint32_t count) const;
  bool SetValues(uint32_t controlId, const uint32_t* values, uint32_t count);

  // The gain of each channel of a line, master included (0 when either is muted).
  std::array<float, 2> Gains(MixerLine line) const;
  // Back to full volume, unmuted.
  void Reset();

 private:
  enum LineIndex { kSpeakers, kWaveOut, kSynthesizer, kCompactDisc, kLineCount };
  struct LineState {
    std::array<std::atomic<uint32_t>, kChannels> volume;
    std::atomic<uint32_t> mute{0};
  };
  static Line Describe(LineIndex index);
  static std::array<float, 2> Level(const LineState& state);

  std::array<LineState, kLineCount> lines_;
};

// The one virtual system mixer of the process.
SystemMixer& TheSystemMixer();

}  // namespace audio

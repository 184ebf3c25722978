/*
 * Keeps volume and mute values for a fixed set of lines and turns them into mixing gains. Describe
 * hands out control ids that encode line and kind, and GetValues and SetValues take them apart
 * again by arithmetic, without a table. Each value is a separate atomic, so a reader may see one
 * channel changed before the other.
 */
#include "platform/audio/SystemMixer.h"

namespace audio {

namespace {

// Control ids: line index × 2 + 1 for the volume, + 2 for the mute.
constexpr uint32_t kVolumeOffset = 1;
constexpr uint32_t kMuteOffset = 2;

}  // namespace

SystemMixer::SystemMixer() {
  Reset();
}

void SystemMixer::Reset() {
  for (LineState& line : lines_) {
    for (auto& v : line.volume) v = kMaxValue;
    line.mute = 0;
  }
}

SystemMixer::Line SystemMixer::Describe(LineIndex index) {
  static constexpr uint32_t kTypes[kLineCount] = {kDestinationSpeakers, kSourceWaveOut,
                                                  kSourceSynthesizer, kSourceCompactDisc};
  Line line;
  line.id = static_cast<uint32_t>(index);
  line.componentType = kTypes[index];
  const uint32_t base = static_cast<uint32_t>(index) * 2;
  // The compact disc line, index 3, gets id 7 for its volume and 8 for its mute.
  line.controls = {{base + kVolumeOffset, kControlVolume}, {base + kMuteOffset, kControlMute}};
  return line;
}

std::optional<SystemMixer::Line> SystemMixer::Destination(uint32_t index) const {
  if (index != 0) return std::nullopt;
  return Describe(kSpeakers);
}

std::optional<SystemMixer::Line> SystemMixer::Source(uint32_t destination, uint32_t index) const {
  if (destination != 0 || index + 1 >= kLineCount) return std::nullopt;
  return Describe(static_cast<LineIndex>(index + 1));
}

bool SystemMixer::GetValues(uint32_t controlId, uint32_t* values, uint32_t count) const {
  if (controlId == 0 || count == 0 || values == nullptr) return false;
  const uint32_t line = (controlId - 1) / 2;
  if (line >= kLineCount) return false;
  const LineState& state = lines_[line];
  const bool mute = (controlId - 1) % 2 == 1;
  for (uint32_t i = 0; i < count; ++i) {
    // A mute fills every requested entry; a volume repeats its second channel in entries past the
    // second.
    values[i] = mute ? state.mute.load() : state.volume[i < kChannels ? i : kChannels - 1].load();
  }
  return true;
}

bool SystemMixer::SetValues(uint32_t controlId, const uint32_t* values, uint32_t count) {
  if (controlId == 0 || count == 0 || values == nullptr) return false;
  const uint32_t line = (controlId - 1) / 2;
  if (line >= kLineCount) return false;
  LineState& state = lines_[line];
  if ((controlId - 1) % 2 == 1) {
    // A mute reads only the first value and stores any non-zero one as 1.
    state.mute = values[0] != 0 ? 1 : 0;
    return true;
  }
  // One value sets every channel; more set the channels in order.
  for (uint32_t i = 0; i < kChannels; ++i) {
    const uint32_t v = values[i < count ? i : count - 1];
    // Too large a volume is clamped, not refused, so Level stays within 0 to 1.
    state.volume[i] = v > kMaxValue ? kMaxValue : v;
  }
  return true;
}

// Muting yields 0 without touching the stored volume, which applies again once the mute is lifted.
std::array<float, 2> SystemMixer::Level(const LineState& state) {
  if (state.mute.load() != 0) return {0.0f, 0.0f};
  return {static_cast<float>(state.volume[0].load()) / kMaxValue,
          static_cast<float>(state.volume[1].load()) / kMaxValue};
}

// Master and source multiply per channel: speakers at 65535 and a source at 32768 give about 0.5.
// A line that is neither compact disc nor synthesizer uses the wave-out levels.
std::array<float, 2> SystemMixer::Gains(MixerLine line) const {
  LineIndex index = kWaveOut;
  if (line == MixerLine::kCompactDisc) index = kCompactDisc;
  if (line == MixerLine::kSynthesizer) index = kSynthesizer;
  const std::array<float, 2> master = Level(lines_[kSpeakers]);
  const std::array<float, 2> source = Level(lines_[index]);
  return {master[0] * source[0], master[1] * source[1]};
}

SystemMixer& TheSystemMixer() {
  static SystemMixer mixer;
  return mixer;
}

}  // namespace audio

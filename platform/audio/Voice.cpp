/*
 * Registers voices in the mixer's list under its mutex and turns volumes and pans into linear
 * gains. The attached_ flag makes repeated Attach or Detach calls harmless, so a voice is listed
 * at most once.
 */
#include "platform/audio/Voice.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/MixerCore.h"

namespace audio {

void MixerCore::Add(Voice* voice) {
  std::lock_guard<std::mutex> lock(voicesMutex);
  voices.push_back(voice);
}

void MixerCore::Remove(Voice* voice) {
  std::lock_guard<std::mutex> lock(voicesMutex);
  voices.erase(std::remove(voices.begin(), voices.end(), voice), voices.end());
}

Voice::Voice(std::shared_ptr<MixerCore> core) : core_(std::move(core)) {}

Voice::~Voice() {
  // Does nothing when the derived destructor has already detached.
  Detach();
}

void Voice::Detach() {
  // Waits for a render pass that is mixing this voice.
  if (!attached_) return;
  attached_ = false;
  core_->Remove(this);
}

void Voice::Attach() {
  if (attached_) return;
  attached_ = true;
  core_->Add(this);
}

float Voice::VolumeGain(int32_t volume) {
  if (volume <= kVolumeMin) return 0.0f;
  if (volume >= kVolumeMax) return 1.0f;
  // Between the limits, 2000 hundredths of a decibel are a factor of ten in amplitude: -2000 gives
  // 0.1.
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

std::array<float, 2> Voice::PanGains(int32_t pan) {
  // A positive pan quietens the left side: 2000 gives {0.1, 1.0}.
  if (pan > 0) return {VolumeGain(-pan), 1.0f};
  if (pan < 0) return {1.0f, VolumeGain(pan)};
  return {1.0f, 1.0f};
}

}  // namespace audio

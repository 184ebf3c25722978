#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/audio/AudioTypes.h"

namespace audio {

class MixerCore;

// What one render pass tells every voice.
struct MixContext {
  uint32_t outputRate = 44100;
  bool focused = true;
  // The system mixer's gains per line (master included), left and right.
  std::array<std::array<float, 2>, 3> lineGains{{{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}}};
  const std::array<float, 2>& Line(MixerLine line) const {
    return lineGains[static_cast<size_t>(line)];
  }
};

// Something the mixer device plays: a sound buffer or a stream voice. Each voice has its own
// short lock, taken by the render pass while it mixes that voice and by every call on it; the
// render pass never waits for anything longer than a copy into or out of a buffer.
class Voice {
 public:
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;
  virtual ~Voice();

  // Adds `frames` stereo frames of this voice to `mix` (interleaved left, right). Called by the
  // render pass with the voice's lock held.
  virtual void MixLocked(float* mix, size_t frames, const MixContext& context) = 0;

  std::mutex& Lock() { return mutex_; }

 protected:
  explicit Voice(std::shared_ptr<MixerCore> core);
  // Joins and leaves the render pass. Every derived class detaches in its own destructor, before
  // its members go, so no render pass mixes a half-destroyed voice.
  void Attach();
  void Detach();

  // Linear gain of a volume in hundredths of a decibel (0 at the minimum).
  static float VolumeGain(int32_t volume);
  // Left and right gains of a pan (one side attenuated by |pan| hundredths of a decibel).
  static std::array<float, 2> PanGains(int32_t pan);

  std::mutex mutex_;
  std::shared_ptr<MixerCore> core_;

 private:
  bool attached_ = false;
};

}  // namespace audio

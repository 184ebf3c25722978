#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace audio {

class MixerBuffer;
class MixerCore;
class StreamVoice;

// The engine's software sound device: it makes sound buffers and stream voices and mixes every
// playing one into 16-bit stereo at the primary format's rate whenever an output asks for frames
// (Render). Buffers live on after the device is destroyed (they are then no longer mixed).
//
// What it accepts: buffers located in software or anywhere (never in hardware, which it has
// none of), of a playable PCM format (8 or 16 bits, 1 or 2 channels); 3D control only on mono
// buffers. Buffers without global focus are silent while the application lacks focus. Tests can
// make it refuse cooperative levels and buffer flags.
class MixerDevice {
 public:
  MixerDevice();
  ~MixerDevice();
  MixerDevice(const MixerDevice&) = delete;
  MixerDevice& operator=(const MixerDevice&) = delete;

  // Cooperative levels 1 (normal) to 3 (exclusive).
  int32_t SetCooperativeLevel(int32_t level);
  int32_t CooperativeLevel() const { return level_; }

  int32_t CreatePrimaryBuffer(uint32_t flags);
  bool HasPrimaryBuffer() const { return primaryFlags_ != 0; }
  void ReleasePrimaryBuffer() { primaryFlags_ = 0; }
  uint32_t PrimaryFlags() const { return primaryFlags_; }
  // The mix format; needs the primary buffer. Outputs started later play at its rate.
  int32_t SetPrimaryFormat(const PcmFormat& format);
  const PcmFormat& PrimaryFormat() const { return primaryFormat_; }
  uint32_t OutputRate() const;

  int32_t CreateBuffer(uint32_t flags, const PcmFormat& format, uint32_t bytes,
                       std::shared_ptr<MixerBuffer>* out);
  std::shared_ptr<StreamVoice> CreateStreamVoice(uint32_t rate, uint16_t channels,
                                                 size_t capacityFrames, MixerLine line);
  // A voice of the caller's own kind (a synthesiser), made on this device's mix.
  template <class V, class... Args>
  std::shared_ptr<V> MakeVoice(Args&&... args) {
    return std::make_shared<V>(core_, std::forward<Args>(args)...);
  }

  // Mixes `frames` interleaved stereo frames into out (called by the output).
  void Render(int16_t* out, size_t frames);
  // Whether the application has the focus.
  void SetFocus(bool focused);
  size_t VoiceCount() const;
  // What the playback device the mix goes to plays (16-bit stereo unless said otherwise).
  void SetPlaybackFormat(const PlaybackFormat& format) { playback_ = format; }
  // Secondary buffers of every format at any rate of the frequency control's range, mixed in
  // software; primary formats as far as the playback device plays them.
  DeviceCaps Caps() const;

  // Test hooks: cooperative levels refused (bit 1 << level) and buffer flags refused.
  uint32_t refusedLevels = 0;
  std::function<bool(uint32_t flags)> refuseBuffer;

 private:
  bool Accepts(uint32_t flags, const PcmFormat* format) const;

  std::shared_ptr<MixerCore> core_;
  int32_t level_ = 0;
  uint32_t primaryFlags_ = 0;
  PcmFormat primaryFormat_ = PcmFormat::Pcm(22050, 8, 2);
  PlaybackFormat playback_;
  std::mutex renderMutex_;
  std::vector<float> mix_;
};

}  // namespace audio

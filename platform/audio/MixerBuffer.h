#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/Resample.h"
#include "platform/audio/Voice.h"

namespace audio {

// One sound buffer of the mixer device: a ring of PCM bytes in its own format, played once or
// looping from a play cursor, at its own volume, pan and frequency. Stop keeps the cursor; a
// buffer played once stops by itself at its end, with the cursor back at 0; Play on a playing
// buffer only changes whether it loops. A lock hands out one or two regions (the second when the
// range wraps past the end) that may be written while the buffer plays: they are a copy that
// Unlock writes back. A buffer locked while stopped is written in place and stays silent until
// the unlock if it is played meanwhile. Every call is safe from any thread; the results are those
// of AudioTypes.
class MixerBuffer final : public Voice {
 public:
  // Made by MixerDevice::CreateBuffer.
  MixerBuffer(std::shared_ptr<MixerCore> core, uint32_t flags, const PcmFormat& format,
              uint32_t bytes);
  ~MixerBuffer() override { Detach(); }

  uint32_t Flags() const { return flags_; }
  const PcmFormat& Format() const { return format_; }
  uint32_t Bytes() const { return static_cast<uint32_t>(data_.size()); }

  int32_t Play(uint32_t playFlags);
  int32_t Stop();
  int32_t GetStatus(uint32_t* status);
  int32_t GetCurrentPosition(uint32_t* playCursor);
  int32_t SetCurrentPosition(uint32_t bytes);
  int32_t SetVolume(int32_t volume);
  int32_t GetVolume(int32_t* volume);
  int32_t SetPan(int32_t pan);
  int32_t GetPan(int32_t* pan);
  // 0 restores the format's own rate.
  int32_t SetFrequency(uint32_t hz);
  int32_t GetFrequency(uint32_t* hz);
  int32_t Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1, void** region2,
               uint32_t* size2);
  int32_t Unlock(void* region1, uint32_t size1, void* region2, uint32_t size2);

  void MixLocked(float* mix, size_t frames, const MixContext& context) override;

 private:
  bool Has(uint32_t control) const { return (flags_ & control) != 0; }
  void UpdateGains();

  const uint32_t flags_;
  const PcmFormat format_;
  const uint32_t frames_;
  const resample::Kernel kernel_;
  std::vector<uint8_t> data_;
  bool playing_ = false;
  bool looping_ = false;
  uint64_t position_ = 0;  // 32.32 frames
  int32_t volume_ = 0;
  int32_t pan_ = 0;
  uint32_t frequency_;
  float gainLeft_ = 1.0f;
  float gainRight_ = 1.0f;
  // The copy a lock of a playing buffer hands out, and where it goes back.
  std::unique_ptr<uint8_t[]> staging_;
  bool locked_ = false;
  bool direct_ = false;
  uint32_t lockOffset_ = 0;
  uint32_t lockSize1_ = 0;
  uint32_t lockSize2_ = 0;
};

}  // namespace audio

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/Voice.h"

namespace audio {

// A voice fed from a queue: a producer (a decoder on a timer, a synthesiser, a movie's audio)
// pushes 16-bit frames at the voice's rate, and the render pass plays them as they come, on one
// line of the system mixer. Running dry plays silence until more frames arrive; once the
// producer has marked the end, the last frames drain and the voice reports Drained. Every call
// is safe from any thread.
class StreamVoice final : public Voice {
 public:
  // Made by MixerDevice::CreateStreamVoice.
  StreamVoice(std::shared_ptr<MixerCore> core, uint32_t rate, uint16_t channels,
              size_t capacityFrames, MixerLine line);
  ~StreamVoice() override { Detach(); }

  uint32_t Rate() const { return rate_; }
  uint16_t Channels() const { return channels_; }
  size_t CapacityFrames() const { return capacity_; }

  // Queues up to `frames` interleaved frames; answers how many fitted.
  size_t Push(const int16_t* samples, size_t frames);
  size_t QueuedFrames();
  // Frames played since the voice was made or cleared.
  uint64_t PlayedFrames();
  // Drops what is queued and the end mark; the played count starts again at 0.
  void Clear();
  void MarkEnd();
  // True once the end was marked and every queued frame has played.
  bool Drained();
  void SetPlaying(bool playing);
  bool IsPlaying();
  // Hundredths of a decibel, -10000..0.
  int32_t SetVolume(int32_t volume);

  void MixLocked(float* mix, size_t frames, const MixContext& context) override;

 private:
  void CopyQueued(size_t frames);
  void Consume(size_t frames);

  const uint32_t rate_;
  const uint16_t channels_;
  const size_t capacity_;
  const MixerLine line_;
  std::vector<int16_t> queue_;
  size_t head_ = 0;
  size_t count_ = 0;
  bool ended_ = false;
  bool playing_ = false;
  uint64_t played_ = 0;
  uint64_t position_ = 0;  // fraction of the frame at the head, 32.32
  float gain_ = 1.0f;
  std::vector<uint8_t> scratch_;
};

}  // namespace audio

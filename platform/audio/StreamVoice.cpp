/*
 * Holds 16-bit frames in a ring and resamples them into the float mix. Push writes behind the
 * queued frames; MixLocked copies the reachable ones into linear scratch memory, runs the
 * resampling kernel over them and releases those it has passed. The ring's head and count and the
 * 32.32 position carry over from one pass to the next. MixLocked takes no lock itself, so its
 * caller must hold mutex_.
 */
#include "platform/audio/StreamVoice.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/Resample.h"

namespace audio {

StreamVoice::StreamVoice(std::shared_ptr<MixerCore> core, uint32_t rate, uint16_t channels,
                         size_t capacityFrames, MixerLine line)
    : Voice(std::move(core)),
      rate_(rate),
      channels_(channels),
      capacity_(capacityFrames),
      line_(line),
      queue_(capacityFrames * channels) {
  Attach();
}

size_t StreamVoice::Push(const int16_t* samples, size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The caller keeps what does not fit: with 100 of 128 frames queued, a push of 50 takes 28.
  const size_t n = std::min(frames, capacity_ - count_);
  for (size_t i = 0; i < n; ++i) {
    const size_t slot = (head_ + count_ + i) % capacity_;
    std::memcpy(&queue_[slot * channels_], samples + i * channels_, channels_ * sizeof(int16_t));
  }
  count_ += n;
  return n;
}

size_t StreamVoice::QueuedFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

uint64_t StreamVoice::PlayedFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return played_;
}

void StreamVoice::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  head_ = count_ = 0;
  ended_ = false;
  played_ = 0;
  position_ = 0;
}

void StreamVoice::MarkEnd() {
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
}

bool StreamVoice::Drained() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_ && count_ == 0;
}

void StreamVoice::SetPlaying(bool playing) {
  std::lock_guard<std::mutex> lock(mutex_);
  playing_ = playing;
}

bool StreamVoice::IsPlaying() {
  std::lock_guard<std::mutex> lock(mutex_);
  return playing_;
}

int32_t StreamVoice::SetVolume(int32_t volume) {
  if (volume < kVolumeMin || volume > kVolumeMax) return kInvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  gain_ = VolumeGain(volume);
  return kOk;
}

// Unrolls the ring, oldest frame first, because the kernel reads contiguous bytes and knows of no
// wrap.
void StreamVoice::CopyQueued(size_t frames) {
  const size_t bytesPerFrame = channels_ * sizeof(int16_t);
  scratch_.resize(frames * bytesPerFrame);
  for (size_t i = 0; i < frames; ++i) {
    const size_t slot = (head_ + i) % capacity_;
    std::memcpy(&scratch_[i * bytesPerFrame], &queue_[slot * channels_], bytesPerFrame);
  }
}

void StreamVoice::Consume(size_t frames) {
  head_ = (head_ + frames) % capacity_;
  count_ -= frames;
  played_ += frames;
}

void StreamVoice::MixLocked(float* mix, size_t frames, const MixContext& context) {
  if (!playing_ || count_ == 0) return;
  // Input frames per output frame in 32.32: 22050 Hz into 44100 gives 0x80000000, half a frame.
  const uint64_t step = (uint64_t{rate_} << 32) / context.outputRate;
  const std::array<float, 2>& line = context.Line(line_);
  const float left = gain_ * line[0];
  const float right = gain_ * line[1];
  const resample::Kernel kernel = resample::Kernel::For(16, channels_);
  // Only the frames this pass can reach are copied out of the ring.
  const uint64_t reach = ((position_ + frames * step) >> 32) + 2;
  // The 2 added to reach covers the frame the pass ends on and its neighbour for interpolation:
  // 256 output frames at half a frame each, from 0, reach 128 + 2 = 130.
  const size_t available = static_cast<size_t>(std::min<uint64_t>(count_, reach));
  CopyQueued(available);
  const uint32_t queued = static_cast<uint32_t>(available);
  const bool last = available == count_;
  // The last copied frame has no neighbour yet, so the run stops before it: four queued frames at
  // a step of one play three. Without an end mark the fourth waits for the next push.
  size_t done = std::min(frames, resample::FramesBeforeLast(position_, step, queued));
  kernel.run(mix, done, position_, step, scratch_.data(), left, right);
  // After the end mark the last frames play too, holding the final sample.
  while (ended_ && last && done < frames && (position_ >> 32) < queued) {
    kernel.one(mix + 2 * done, position_, step, scratch_.data(), queued - 1, left, right);
    ++done;
  }
  // Whole frames passed leave the ring and the fraction stays for the next pass. A step above one
  // frame can carry the position beyond the queued data, hence the limit; the excess is dropped
  // once the ring is empty.
  const size_t consumed = std::min(static_cast<size_t>(position_ >> 32), available);
  position_ -= uint64_t{consumed} << 32;
  Consume(consumed);
  if (count_ == 0) position_ = 0;
}

}  // namespace audio

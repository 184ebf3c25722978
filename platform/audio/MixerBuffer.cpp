/*
 * Resamples a ring of PCM bytes into the mixer's interleaved stereo sum and keeps the play state
 * that steers it. The calls change cursor, gains, rate and flags under the mutex, and MixLocked
 * picks them up chunk by chunk with the voice's lock already held by the render pass. Lock and
 * Unlock form a pair: between them, direct_ tells whether the writer holds the ring itself or a
 * staging copy.
 */
#include "platform/audio/MixerBuffer.h"

#include <algorithm>
#include <cstring>

namespace audio {

// The format must be playable, which keeps blockAlign from being zero. Bytes short of a whole
// frame at the end are never played: 10 bytes at 4 per frame make 2 frames. The ring starts
// silent, which is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones.
MixerBuffer::MixerBuffer(std::shared_ptr<MixerCore> core, uint32_t flags, const PcmFormat& format,
                         uint32_t bytes)
    : Voice(std::move(core)),
      flags_(flags),
      format_(format),
      frames_(bytes / format.blockAlign),
      kernel_(resample::Kernel::For(format.bitsPerSample, format.channels)),
      data_(bytes, format.bitsPerSample == 8 ? uint8_t{0x80} : uint8_t{0}),
      frequency_(format.samplesPerSecond) {
  Attach();
}

int32_t MixerBuffer::Play(uint32_t playFlags) {
  std::lock_guard<std::mutex> lock(mutex_);
  playing_ = true;
  looping_ = (playFlags & kPlayLooping) != 0;
  return kOk;
}

int32_t MixerBuffer::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  playing_ = false;
  return kOk;
}

// The looping bit is reported only while playing, although looping_ itself survives a stop.
int32_t MixerBuffer::GetStatus(uint32_t* status) {
  if (status == nullptr) return kInvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  *status = playing_ ? kStatusPlaying | (looping_ ? kStatusLooping : 0u) : 0u;
  return kOk;
}

// The cursor is given in bytes at a whole frame: position 10.5 with 4-byte frames reads as 40.
int32_t MixerBuffer::GetCurrentPosition(uint32_t* playCursor) {
  if (playCursor == nullptr) return kInvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  *playCursor = static_cast<uint32_t>(position_ >> 32) * format_.blockAlign;
  return kOk;
}

int32_t MixerBuffer::SetCurrentPosition(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (bytes > Bytes()) return kInvalidParam;
  const uint32_t frame = bytes / format_.blockAlign;
  // An offset inside a frame rounds down, so byte 10 of 4-byte frames selects frame 2. The end of
  // the buffer is accepted and means the start.
  position_ = uint64_t{frame < frames_ ? frame : 0} << 32;
  return kOk;
}

int32_t MixerBuffer::SetVolume(int32_t volume) {
  // The control flag is tested before the argument, so a buffer made without it answers
  // kControlUnavailable even for a value out of range.
  if (!Has(kCtrlVolume)) return kControlUnavailable;
  if (volume < kVolumeMin || volume > kVolumeMax) return kInvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  volume_ = volume;
  UpdateGains();
  return kOk;
}

int32_t MixerBuffer::GetVolume(int32_t* volume) {
  if (!Has(kCtrlVolume)) return kControlUnavailable;
  if (volume == nullptr) return kInvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  *volume = volume_;
  return kOk;
}

int32_t MixerBuffer::SetPan(int32_t pan) {
  if (!Has(kCtrlPan)) return kControlUnavailable;
  if (pan < kPanLeft || pan > kPanRight) return kInvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  pan_ = pan;
  UpdateGains();
  return kOk;
}

int32_t MixerBuffer::GetPan(int32_t* pan) {
  if (!Has(kCtrlPan)) return kControlUnavailable;
  if (pan == nullptr) return kInvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  *pan = pan_;
  return kOk;
}

int32_t MixerBuffer::SetFrequency(uint32_t hz) {
  if (!Has(kCtrlFrequency)) return kControlUnavailable;
  if (hz != 0 && (hz < kFrequencyMin || hz > kFrequencyMax)) return kInvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  frequency_ = hz == 0 ? format_.samplesPerSecond : hz;
  return kOk;
}

int32_t MixerBuffer::GetFrequency(uint32_t* hz) {
  if (!Has(kCtrlFrequency)) return kControlUnavailable;
  if (hz == nullptr) return kInvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  *hz = frequency_;
  return kOk;
}

// The caller holds the mutex. Folding volume and pan into two factors here spares the render pass
// the conversion from hundredths of a decibel.
void MixerBuffer::UpdateGains() {
  const float gain = VolumeGain(volume_);
  const std::array<float, 2> pan = PanGains(pan_);
  gainLeft_ = gain * pan[0];
  gainRight_ = gain * pan[1];
}

int32_t MixerBuffer::Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1,
                          void** region2, uint32_t* size2) {
  if (region1 == nullptr || size1 == nullptr) return kInvalidParam;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t total = Bytes();
  if (locked_) return kInvalidCall;
  if (bytes == 0 || bytes > total || offset >= total) return kInvalidParam;
  // A range past the end wraps to the start: in a 100-byte buffer, 50 bytes from offset 80 give 20
  // and then 30.
  const uint32_t first = std::min(bytes, total - offset);
  const uint32_t second = bytes - first;
  if (second != 0 && (region2 == nullptr || size2 == nullptr)) return kInvalidParam;
  // A buffer that is not playing is written in place: the render pass leaves it alone until
  // the unlock. A playing one hands out a copy, so the sound goes on while it is written.
  direct_ = !playing_;
  uint8_t* first1 = data_.data() + offset;
  uint8_t* first2 = data_.data();
  if (!direct_) {
    // Both regions lie back to back in one block, the second right after the first; Unlock relies
    // on that layout. The two copies fill the block completely.
    staging_.reset(new uint8_t[bytes]);
    std::memcpy(staging_.get(), data_.data() + offset, first);
    if (second != 0) std::memcpy(staging_.get() + first, data_.data(), second);
    first1 = staging_.get();
    first2 = staging_.get() + first;
  }
  locked_ = true;
  lockOffset_ = offset;
  lockSize1_ = first;
  lockSize2_ = second;
  *region1 = first1;
  *size1 = first;
  if (region2 != nullptr) *region2 = second != 0 ? first2 : nullptr;
  if (size2 != nullptr) *size2 = second;
  return kOk;
}

int32_t MixerBuffer::Unlock(void* region1, uint32_t size1, void* region2, uint32_t size2) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!locked_) return kInvalidCall;
  // Goes by direct_, not playing_, because Play or Stop may have been called since the lock.
  uint8_t* base1 = direct_ ? data_.data() + lockOffset_ : staging_.get();
  uint8_t* base2 = direct_ ? data_.data() : staging_.get() + lockSize1_;
  // A refused unlock changes nothing: the buffer stays locked and the caller can try again.
  if (region1 != base1) return kInvalidCall;
  if (size1 > lockSize1_ || size2 > lockSize2_ || (size2 != 0 && region2 != base2)) {
    return kInvalidParam;
  }
  if (!direct_) {
    // Only the bytes the caller reports as written go back; the rest of the ring keeps its sound.
    std::memcpy(data_.data() + lockOffset_, staging_.get(), size1);
    if (size2 != 0) std::memcpy(data_.data(), staging_.get() + lockSize1_, size2);
    staging_.reset();
  }
  locked_ = false;
  direct_ = false;
  return kOk;
}

void MixerBuffer::MixLocked(float* mix, size_t frames, const MixContext& context) {
  // The bytes of a buffer locked in place belong to its writer until the unlock.
  if (!playing_ || frames_ == 0 || direct_) return;
  // Source frames per output frame in 32.32 fixed point: 22050 Hz into 44100 Hz gives 0x80000000,
  // half a frame.
  const uint64_t step = (uint64_t{frequency_} << 32) / context.outputRate;
  float left = gainLeft_;
  float right = gainRight_;
  const std::array<float, 2>& line = context.Line(MixerLine::kWave);
  left *= line[0];
  right *= line[1];
  // Muted rather than skipped, so the cursor moves on and the sound is at the right place when
  // focus returns.
  if (!context.focused && !Has(kGlobalFocus)) left = right = 0.0f;
  size_t done = 0;
  while (done < frames) {
    if ((position_ >> 32) >= frames_) {
      if (!looping_) {
        playing_ = false;
        position_ = 0;
        return;
      }
      // The remainder keeps the overshoot: with 100 frames, position 100.5 becomes 0.5, so the
      // loop does not drift.
      position_ %= uint64_t{frames_} << 32;
      continue;
    }
    const size_t run =
        std::min(frames - done, resample::FramesBeforeLast(position_, step, frames_));
    if (run > 0) {
      kernel_.run(mix + 2 * done, run, position_, step, data_.data(), left, right);
      done += run;
      continue;
    }
    // The last frame interpolates towards the first when looping, else holds.
    const uint32_t last = frames_ - 1;
    kernel_.one(mix + 2 * done, position_, step, data_.data(), looping_ ? 0 : last, left, right);
    ++done;
  }
  // A buffer that has just played its last frame reports stopped at once.
  if ((position_ >> 32) < frames_) return;
  if (looping_) {
    // Wrapped now rather than in the next pass, so that GetCurrentPosition does not report a
    // cursor past the end in between.
    position_ %= uint64_t{frames_} << 32;
    return;
  }
  playing_ = false;
  position_ = 0;
}

}  // namespace audio

/*
 * Plays the buffer as a ring of two halves: Start decodes the first half and starts the buffer and
 * the timer, and Refill then decodes each half while the cursor is in the other. The two half
 * flags, the decoder and the buffer are shared with the timer thread under the mutex.
 */
#include "pmx47/sound/OggStream.h"

#include "platform/audio/MixerBuffer.h"
#include "platform/os/TimerService.h"

OggStream::~OggStream() {
  Release();
}

void OggStream::FillRange(int32_t offset, int32_t bytes, bool loop) {
  if (!Lock(offset, bytes)) return;
  DecodeIntoLocked(loop);
  (void)Unlock();
}

bool OggStream::Play(bool /*onlyIfStopped*/) {
  return Start(/*loop=*/false);
}

bool OggStream::Start(bool loop) {
  // Done before the mutex is taken, because Refill needs the same mutex: a wait for a running tick
  // while holding it would never end.
  if (IsPlaying() && !Stop()) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  BeginCall();
  if (!RequireBuffer()) return false;
  nextHalf = 1;
  secondHalfFilled = 0;
  if (!Check(buffer->SetCurrentPosition(0), DSoundBufferErrorCode::kSetPositionFailed)) {
    return false;
  }
  // A looped piece shorter than the half wraps within it, so its first pass has no gap.
  FillRange(0, static_cast<int32_t>(capsBytes / 2), loop);
  // The buffer loops even for a stream played once, since the halves are reused; `loop` only
  // decides what the decoder does at the end of the data.
  if (!Check(buffer->Play(audio::kPlayLooping), DSoundBufferErrorCode::kPlayFailed)) return false;
  refillTimer = os::Timers().Start(kRefillMs, [this] { Refill(); });
  if (refillTimer == 0) return Fail(DSoundBufferErrorCode::kTimerCreateFailed);
  return true;
}

bool OggStream::PlayOnce() {
  if (!Start(/*loop=*/false)) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  state = kPlayingOnce;
  return true;
}

bool OggStream::PlayLooped() {
  if (!Start(/*loop=*/true)) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  state = kLooping;
  return true;
}

bool OggStream::Stop() {
  if (!EndRefills(refillTimer)) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!DSoundBuffer::Stop()) return false;
  // Start does not rewind the decoder itself, so a restart depends on this to begin at the first
  // frame.
  if (DecoderOpen()) Rewind();
  return true;
}

void OggStream::Release() {
  if (HasBuffer()) Stop();
  // Ends the timer even when Stop was skipped or failed; the exchange lets just one caller kill
  // the id.
  const uint32_t id = refillTimer.exchange(0);
  if (id != 0) os::Timers().Kill(id);
  OggSound::Release();
}

void OggStream::Refill() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Start stores the id before it frees the mutex, so the first tick cannot mistake a new timer
  // for an ended one.
  if (buffer == nullptr || refillTimer == 0) return;
  const int32_t half = static_cast<int32_t>(capsBytes / 2);
  const bool loop = state == kLooping;
  uint32_t cursorBytes = 0;
  if (buffer->GetCurrentPosition(&cursorBytes) != audio::kOk) return;
  const int32_t cursor = static_cast<int32_t>(cursorBytes);
  // With a half of 1000 bytes, a cursor at 300 gets the second half filled once; later ticks
  // return here until the cursor passes 1000. Then the first half is filled, and nothing more
  // happens until the cursor wraps below 1000.
  if (nextHalf != 0 || cursor <= half) {
    if (secondHalfFilled == 0 && cursor < half) {
      FillRange(half, half, loop);
      nextHalf = 0;
      secondHalfFilled = 1;
    }
    return;
  }
  FillRange(0, half, loop);
  nextHalf = 1;
  secondHalfFilled = 0;
}

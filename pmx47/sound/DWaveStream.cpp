/*
 * Feeds a looping device buffer from a file piece by piece, treating it as a ring whose write
 * position runs ahead of the play cursor. Prepare sets the byte range, Start writes the first
 * piece and starts the timer, and from then on Refill judges by the cursor when FillChunk writes
 * the next one. The calling thread and the timer thread share the positions under the base class's
 * lock, and Stop ends the timer before it rewinds them.
 */
#include "pmx47/sound/DWaveStream.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/MixerBuffer.h"
#include "platform/os/TimerService.h"

DWaveStream::~DWaveStream() {
  Release();
}

void DWaveStream::Prepare(std::string path, uint64_t start, uint64_t end, uint32_t chunk) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  path_ = std::move(path);
  dataStart_ = readPosition_ = start;
  dataEnd_ = end;
  chunkSize_ = chunk;
  chunk_.assign(chunk, 0);
  lastChunkStart_ = nextWrite_ = 0;
}

void DWaveStream::ResetWords() {
  readPosition_ = dataStart_;
  lastChunkStart_ = nextWrite_ = 0;
}

bool DWaveStream::Start(int32_t newState) {
  if (GetState() != kStopped && !Stop()) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!FillChunk()) return false;
  BeginCall();
  if (!RequireBuffer() ||
      !Check(buffer->SetCurrentPosition(0), DSoundBufferErrorCode::kSetPositionFailed) ||
      !Check(buffer->Play(audio::kPlayLooping), DSoundBufferErrorCode::kPlayFailed)) {
    return false;
  }
  state = newState;
  // The lock is held until the id is stored, so an early tick waits in Refill and does not take
  // the 0 for a stopped stream.
  refillTimer = os::Timers().Start(kRefillMs, [this] { Refill(); });
  if (refillTimer == 0) return Fail(DSoundBufferErrorCode::kTimerCreateFailed);
  return true;
}

bool DWaveStream::PlayOnce() {
  return Start(kPlayingOnce);
}

bool DWaveStream::PlayLooped() {
  return Start(kLooping);
}

bool DWaveStream::Stop() {
  if (!EndRefills(refillTimer)) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!DSoundBuffer::Stop()) return false;
  ResetWords();
  return true;
}

void DWaveStream::Release() {
  if (HasBuffer()) Stop();
  // Catches a timer that Stop left running; the exchange hands the id to one caller, so it is
  // killed once.
  const uint32_t id = refillTimer.exchange(0);
  if (id != 0) os::Timers().Kill(id);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  path_.clear();
  dataStart_ = dataEnd_ = chunkSize_ = 0;
  ResetWords();
  std::vector<uint8_t>().swap(chunk_);
  DSoundBuffer::Release();
}

bool DWaveStream::FillChunk() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int32_t size = static_cast<int32_t>(capsBytes);
  int32_t written = 0;
  if (readPosition_ >= dataEnd_ && state != kLooping) {
    written = size / 2;
    if (!Lock(nextWrite_, written)) return false;
    const bool zeroed = ZeroLocked();
    if (!Unlock() || !zeroed) return false;
  } else {
    if (readPosition_ >= dataEnd_) readPosition_ = dataStart_;
    const uint32_t n =
        static_cast<uint32_t>(std::min<uint64_t>(chunkSize_, dataEnd_ - readPosition_));
    std::fill(chunk_.begin(), chunk_.end(), SilenceByte());
    if (!file_.OpenRead(path_)) return false;
    const bool read = file_.SeekBegin(static_cast<int64_t>(readPosition_)) >= 0 &&
                      file_.Read(chunk_.data(), n) >= 0;
    file_.Close();
    if (!read) return false;
    readPosition_ += n;
    written = static_cast<int32_t>(n);
    if (!Lock(nextWrite_, written)) return false;
    std::memcpy(lockRegion1, chunk_.data(), lockSize1);
    if (lockRegion2 != nullptr) std::memcpy(lockRegion2, chunk_.data() + lockSize1, lockSize2);
    if (!Unlock()) return false;
  }
  lastChunkStart_ = nextWrite_;
  // With a buffer of 352800 bytes, a last piece of 50000 written at 176400 moves this to 226400.
  // The 176400 bytes of silence that follow end at 402800, which wraps to 50000; the lock then
  // spans both regions.
  nextWrite_ += written;
  if (nextWrite_ >= size) nextWrite_ -= size;
  return true;
}

void DWaveStream::Refill() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (buffer == nullptr || refillTimer == 0) return;
  uint32_t cursorBytes = 0;
  if (buffer->GetCurrentPosition(&cursorBytes) != audio::kOk) return;
  const int32_t cursor = static_cast<int32_t>(cursorBytes);
  const int32_t size = static_cast<int32_t>(capsBytes);
  // The piece written last may wrap: from 226400 to 50000 it covers the buffer's tail and its
  // first 50000 bytes. Once a refill has moved the piece ahead of the cursor, later ticks do
  // nothing until the cursor enters it.
  const bool inLast = lastChunkStart_ < nextWrite_ ? lastChunkStart_ < cursor && cursor < nextWrite_
                                                   : (lastChunkStart_ < cursor && cursor < size) ||
                                                         (0 < cursor && cursor < nextWrite_);
  if (inLast) FillChunk();
}

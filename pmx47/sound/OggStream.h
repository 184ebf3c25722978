#pragma once

#include <atomic>
#include <cstdint>

#include "pmx47/sound/OggSound.h"

// Streamed Ogg Vorbis music: the encoded file stays in memory and a 4-second buffer plays
// looped while a 500 ms timer decodes into the half the play cursor has left. Played once, the
// decoder writes silence after the end of the data and the buffer goes on playing it (and
// reporting that it plays) until the stream is stopped.
class OggStream : public OggSound {
 public:
  static constexpr int32_t kBufferSeconds = 4;
  static constexpr uint32_t kRefillMs = 500;

  OggStream() : OggSound("OggStream") {}
  ~OggStream() override;

  // Starts from the beginning of the data (the argument is not used).
  bool Play(bool onlyIfStopped) override;
  bool PlayOnce();
  bool PlayLooped();
  bool Stop() override;
  void Release() override;
  // The refill timer's work (timer thread).
  void Refill();

  uint8_t nextHalf = 0;
  uint8_t secondHalfFilled = 0;
  std::atomic<uint32_t> refillTimer{0};

 private:
  // Starts from the beginning of the data, the first half decoded looped or not.
  bool Start(bool loop);
  // Decodes into [offset, offset + bytes) of the buffer.
  void FillRange(int32_t offset, int32_t bytes, bool loop);
};

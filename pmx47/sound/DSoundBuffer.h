#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioTypes.h"
#include "pmx47/base/ClassError.h"

namespace audio {
class MixerBuffer;
}
class DSound;

// The codes of the sound buffer classes, after the shared ones.
class DSoundBufferErrorCode : public ErrorCode {
 public:
  enum : int32_t {
    kGetStatusFailed = 23,
    kGetPositionFailed = 24,
    kSetPositionFailed = 25,
    kVolumeNotSupported = 26,
    kGetVolumeFailed = 27,
    kSetVolumeFailed = 28,
    kPanNotSupported = 29,
    kGetPanFailed = 30,
    kSetPanFailed = 31,
    kFrequencyNotSupported = 32,
    kGetFrequencyFailed = 33,
    kSetFrequencyFailed = 34,
    kStopFailed = 35,
    kPlayFailed = 36,
    kTimerCreateFailed = 37,
    kTimerNotCreated = 38,
  };
};

// The error object of the sound buffer classes, with the texts of their codes.
class DSoundBufferError : public ClassError {
 public:
  explicit DSoundBufferError(std::string ownerName);
};

// One sound buffer of the sound device, with what it was loaded from. `state` records the last
// command (0 no buffer, 1 playing once, 2 stopped, 4 looping), not whether the sound still
// sounds: a sound played once that has ended still has state 1. Every operation clears the
// result and the error code first and on failure sets the code and answers false (or 0).
//
// Levels 0..127 map to hundredths of a decibel through a fixed table; pan levels 0..127 map to
// -10000..10000 with 64 as the centre.
//
// Threads: the script thread, the timer thread (fades, refills) and the window thread's settings
// use the same buffers; every operation holds the object's lock, which derived classes share.
class DSoundBuffer {
 public:
  enum State : int32_t { kNoBuffer = 0, kPlayingOnce = 1, kStopped = 2, kLooping = 4 };
  static constexpr int32_t kLevels = 128;
  static const std::array<int32_t, kLevels> kVolumeTable;

  DSoundBuffer() : error("DSoundBuffer") {}
  explicit DSoundBuffer(std::string ownerName) : error(std::move(ownerName)) {}
  virtual ~DSoundBuffer();
  DSoundBuffer(const DSoundBuffer&) = delete;
  DSoundBuffer& operator=(const DSoundBuffer&) = delete;

  virtual bool Play(bool onlyIfStopped);
  virtual bool PlayLoop(bool onlyIfStopped);
  virtual bool Stop();
  virtual void Release();

  bool IsPlaying();
  bool IsLooping();
  int32_t GetPosition();
  bool SetVolume(int32_t level);
  int32_t GetVolume();
  bool SetPan(int32_t level);
  int32_t GetPan();
  bool SetFrequency(int32_t hz);
  int32_t GetFrequency();
  [[nodiscard]] bool Lock(int32_t offset, int32_t bytes);
  [[nodiscard]] bool Unlock();
  // Fill the locked regions (the whole buffer) with the format's silence: zero bytes for
  // 16-bit data, 0x80 for unsigned 8-bit data.
  [[nodiscard]] bool ZeroLocked();
  bool Silence();
  uint8_t SilenceByte() const;

  bool HasBuffer() const;
  int32_t GetState() const;
  int32_t BufferBytes() const;

  // Pan level to the device's pan value and back.
  static int32_t PanValue(int32_t level);
  static int32_t PanLevel(int32_t value);
  // The first level whose table value equals volume, 0 when none does.
  static int32_t LevelOf(int32_t volume);

  DSound* owner = nullptr;
  int32_t result = 0;
  DSoundBufferError error;
  std::shared_ptr<audio::MixerBuffer> buffer;
  uint32_t capsFlags = 0;  // the flags the buffer has
  uint32_t capsBytes = 0;  // its size in bytes
  uint8_t* lockRegion1 = nullptr;
  uint8_t* lockRegion2 = nullptr;
  uint32_t lockSize1 = 0;
  uint32_t lockSize2 = 0;
  int32_t state = kNoBuffer;
  int32_t duration = 0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitsPerSample = 0;
  int32_t creationFlags = 0;
  int32_t capabilityRow = 0;
  std::string fileName;
  std::string archiveName;

 protected:
  // Starts an operation: clears the result and the code.
  void BeginCall();
  bool Fail(int32_t code);
  // Stores a device result; false (with the code) when it failed.
  bool Check(int32_t deviceResult, int32_t code);
  bool RequireBuffer();
  bool HasControl(uint32_t control) const;
  // Stop and rewind of the device buffer, without touching state.
  bool StopAndRewind();
  // The start of a stream's stop: false (with code 1 or 38, or none when already stopped) when
  // there is nothing to stop; otherwise ends the refill timer, waiting for a running refill
  // without holding the lock the refill takes.
  bool EndRefills(std::atomic<uint32_t>& refillTimer);
  void ReleaseLocked();

  mutable std::recursive_mutex mutex_;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "pmx47/sound/OggSound.h"
#include "pmx47/sound/WaveFile.h"

namespace audio {
class StreamVoice;
}
class DSound;

// The CD audio drive: the tracks of the game CD are numbered audio files in the CD's root,
// "track02.ogg" (Ogg Vorbis) or "track02.wav" (PCM WAV), played on the CD line of the system
// mixer. A timer decodes ahead of the playing track; when a track has played to its end the
// drive stops and calls the notification (on the timer thread), as a CD drive reports a play
// that completed. Calls come from the window, script and timer threads.
class VirtualCd {
 public:
  enum class Mode { kClosed, kStopped, kPlaying, kPaused };
  static constexpr uint32_t kPollMs = 100;
  static constexpr uint32_t kQueueMs = 2000;

  VirtualCd() = default;
  ~VirtualCd();
  VirtualCd(const VirtualCd&) = delete;
  VirtualCd& operator=(const VirtualCd&) = delete;

  // Where tracks play and where the track files lie (a game path; empty: no disc).
  void Attach(DSound* device, std::string root);
  // False when already open.
  bool Open(std::function<void()> completed);
  void Close();
  // Plays a track from its start, or, with resume, the paused track on from where it paused.
  // False when the drive is closed, the track has no file or the file cannot be played.
  bool Play(int32_t track, bool resume);
  // Why the last Play failed, naming the track's file where there is one ("no game CD was
  // found", "<root>/track02.wav: ..."); empty after a play that started.
  std::string Problem();
  bool Stop();
  bool Pause();
  Mode GetMode();
  // The file name of a track ("track%02d" with the extension).
  static std::string TrackName(int32_t track, const char* extension);

 private:
  // False with problem_ saying why.
  bool OpenTrack(int32_t track);
  bool OpenOggTrack(const std::string& path, std::unique_ptr<OggSound> ogg);
  bool OpenWaveTrack(const std::string& path, const std::string& oggPath);
  void CloseTrack();
  // Decodes up to `frames` frames of the open track as 16-bit samples; fewer at its end.
  size_t Decode(int16_t* out, size_t frames);
  void TopUp();
  void Poll();
  void KillPoll();

  DSound* device_ = nullptr;
  std::string root_;
  std::function<void()> completed_;
  std::mutex mutex_;
  Mode mode_ = Mode::kClosed;
  int32_t track_ = 0;
  std::atomic<uint32_t> pollTimer_{0};
  std::shared_ptr<audio::StreamVoice> voice_;
  // The open track: an Ogg decoder, or a WAV file read a block at a time.
  std::unique_ptr<OggSound> ogg_;
  WaveFile wave_;
  uint64_t waveRead_ = 0;
  uint64_t waveEnd_ = 0;
  std::string wavePath_;
  uint16_t channels_ = 0;
  uint32_t rate_ = 0;
  bool trackEnded_ = false;
  std::string problem_;
};

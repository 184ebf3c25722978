#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/movie/PictureSink.h"

namespace audio {
class MixerDevice;
class StreamVoice;
}  // namespace audio

namespace movie {

class MovieDecoder;

// One movie file played with FFmpeg's decoders. A playback thread reads the file ahead of what
// is shown (picture packets wait in their queue, sound is decoded as soon as it is read and
// queued to a stream voice of the mixer device), so that a file carrying its sound later than
// its pictures still starts both together; it hands each picture to the picture sink when its
// time comes (scaled to the destination rectangle). The states are those of a media graph:
// stopped, paused and running; a running movie that reaches its end (the end of its pictures or
// of its sound, whichever comes later) queues a completion event and stays running until it is
// stopped (which rewinds it).
//
// The media clock is the sound: while the movie's sound plays, a picture is due when the voice
// has played the sound of its time, so the pictures keep with the sound whatever the output's
// pace. Without sound, after it, or when the file holds back its sound beyond what may be read
// ahead, the clock is the engine's steady clock (os::CurrentClock).
//
// Every call is safe from any thread and returns at once: opening reads only the file's start,
// and no call waits for the playback thread beyond a short lock.
class MoviePlayback {
 public:
  enum class State : int32_t { kStopped = 0, kPaused = 1, kRunning = 2 };
  static constexpr int32_t kEventComplete = 1;

  MoviePlayback();
  ~MoviePlayback();
  MoviePlayback(const MoviePlayback&) = delete;
  MoviePlayback& operator=(const MoviePlayback&) = delete;

  // Opens a file (host path) stopped at its start. The sound goes to a voice of `mixer` (none
  // without one), the pictures to `sink` (none without one). False with why when the file is
  // not a movie the decoders can play; the playback is then closed.
  [[nodiscard]] bool Open(const std::string& path, audio::MixerDevice* mixer, PictureSink* sink,
                          std::string* why);
  void Close();
  bool IsOpen() const;
  bool HasVideo() const;
  bool HasAudio() const;
  // Why the file's sound is left out (empty when it is not; see MovieDecoder).
  std::string SoundLeftOut() const;
  // The picture size of the file (0 without video).
  int32_t VideoWidth() const;
  int32_t VideoHeight() const;

  bool Run();
  bool Pause();
  // Stopped, rewound to the start, no picture shown.
  bool Stop();
  State GetState() const;
  // Takes the oldest queued event; false when none is queued.
  bool TakeEvent(int32_t* code);

  // The sound's volume in hundredths of a decibel, -10000..0; GetVolume answers what was set.
  bool SetVolume(int32_t volume);
  int32_t GetVolume() const;
  // Where the pictures are shown (empty: at the picture's own size at the top left).
  void SetDestination(const ScreenRect& destination);
  // Pictures that came due since the file was opened (handed to the sink when there is one).
  uint64_t PicturesShown() const;
  // The media clock: microseconds of the movie played since its start (0 when stopped).
  int64_t Position() const;

 private:
  // What the playback thread does next.
  enum class Step { kRead, kDecode, kShow, kComplete, kWait };

  void ThreadMain();
  Step NextStep();
  bool WantsPackets() const;
  bool SoundStarved() const;
  void FollowSoundToItsEnd();
  void FeedSound();
  void Rewind(std::unique_lock<std::mutex>& lock);
  void ReadPacket(std::unique_lock<std::mutex>& lock);
  void DecodePicture(std::unique_lock<std::mutex>& lock);
  void ShowPicture(std::unique_lock<std::mutex>& lock);
  void Complete();
  // How long the thread may sleep before it has something to do.
  std::chrono::microseconds Idle() const;
  int64_t ClockLocked() const;
  // The clock goes on from where the sound has got to, on the steady clock.
  void LeaveSound();
  bool Interrupted() const { return quit_ || rewind_; }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<MovieDecoder> decoder_;
  std::shared_ptr<audio::StreamVoice> voice_;
  PictureSink* sink_ = nullptr;
  std::thread thread_;
  State state_ = State::kStopped;
  bool quit_ = false;
  bool rewind_ = false;
  bool ended_ = false;
  bool pictureShown_ = false;
  // A decoded picture waits for its time; the last one ends the pictures.
  bool picturePending_ = false;
  bool picturesEnded_ = false;
  int64_t pictureTime_ = 0;
  int64_t picturesEnd_ = 0;
  bool soundEndMarked_ = false;
  bool followSound_ = false;
  std::deque<int32_t> events_;
  ScreenRect destination_;
  int32_t volume_ = 0;
  // The steady media clock: microseconds of the movie played before the last start (or before
  // it left the sound), and when that was.
  int64_t clockBase_ = 0;
  int64_t runningSince_ = 0;
  std::atomic<uint64_t> pictures_{0};
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool hasVideo_ = false;
  bool hasAudio_ = false;
  std::string soundLeftOut_;
};

}  // namespace movie

#pragma once

#include <atomic>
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

// One movie file played with FFmpeg's decoders: a decode thread reads the file while the movie
// runs, hands each picture to the picture sink when its time comes (scaled to the destination
// rectangle), and feeds the sound to a stream voice of the mixer device. The states are those of
// a media graph: stopped, paused and running; a running movie that reaches its end queues a
// completion event and stays running until it is stopped (which rewinds it).
//
// Every call is safe from any thread and returns at once: opening reads only the file's header,
// and no call waits for the decode thread beyond a short lock.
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

 private:
  void ThreadMain();
  void Rewind(std::unique_lock<std::mutex>& lock);
  // Waits while paused until the media clock reaches `microseconds`; false when the movie was
  // stopped, rewound or closed meanwhile.
  bool WaitForClock(std::unique_lock<std::mutex>& lock, int64_t microseconds);
  int64_t ClockLocked() const;
  bool ShowPicture(std::unique_lock<std::mutex>& lock);
  bool QueueSound(std::unique_lock<std::mutex>& lock);
  void Finish(std::unique_lock<std::mutex>& lock);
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
  std::deque<int32_t> events_;
  ScreenRect destination_;
  int32_t volume_ = 0;
  // The media clock: microseconds of the movie played before the last start, and when that
  // start was.
  int64_t clockBase_ = 0;
  std::chrono::steady_clock::time_point runningSince_;
  std::atomic<uint64_t> pictures_{0};
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool hasVideo_ = false;
  bool hasAudio_ = false;
};

}  // namespace movie

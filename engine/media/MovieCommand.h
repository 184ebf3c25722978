#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"
#include "pmx47/base/OnceFlag.h"

namespace audio {
class MixerDevice;
}
namespace movie {
class PictureSink;
}

// What the movie commands run on, as start-up or the script-testing runner made it.
struct MovieSetup {
  audio::MixerDevice* mixer = nullptr;
  movie::PictureSink* pictures = nullptr;
  // The game screen: movies play over all of it.
  int32_t screenWidth = 640;
  int32_t screenHeight = 480;
  // Engine option bits 2 and 3 choose the renderer type.
  uint32_t engineOptions = 0;
  // The drawing mode: the GDI mode's movies leave the window frame alone.
  bool gdiMode = false;
  static uint32_t Options(bool mixing7, bool mixing9) {
    return (mixing7 ? 1u << 2 : 0u) | (mixing9 ? 1u << 3 : 0u);
  }
  // Sends window request 14 (which runs OpenPendingMovie on the window thread) and waits for
  // it; the open runs in place when empty.
  std::function<void()> openOnWindowThread;
  // Asks the window thread to restore the window frame of the Direct3D device (posted: the poll
  // that asks does not wait for it); nothing when empty.
  std::function<void()> restoreWindowFrame;
};

// Command class 14: movies (statements 0xE00 to 0xE05) through the movie player. Opening runs
// on the window thread (request 14); playing, the 100 ms poll, the volume and stopping run on the
// script thread and the timer thread. In Direct3D mode the first poll tick after the command
// object was made has the window frame restored once.
class MovieCommand final : public Command {
 public:
  static constexpr uint32_t kPollMs = 100;

  ExecuteResult Execute(Script& s) override;

  void SetUp(const MovieSetup& setup);
  // Request 14 (window thread): closes the old movie, selects the renderer type and opens the
  // pending path.
  void OpenPendingMovie();
  // MovieStop and shutdown: ends the poll, stops and closes the movie.
  void Close();
  bool IsPolling() const { return pollTimer_.load() != 0; }
  // Any thread: the next poll tick in Direct3D mode restores the window frame once more.
  void RearmFrameRestore() { restoreFrame_.Set(); }

 private:
  using HandlerTable = StatementHandlers<MovieCommand>;
  static const HandlerTable& Handlers();

  // The poll tick (timer thread).
  void Poll();

  void MovieOpen();
  void MoviePlay();
  void MovieStop();
  void MovieIsPlaying();
  void MovieSetVolume();
  void MovieGetVolume();

  MovieSetup setup_;
  std::string pendingPath_;
  bool pendingInside_ = true;  // the movie's name stays inside the movies folder
  std::atomic<bool> openSucceeded_{false};
  std::string openProblem_;
  std::atomic<uint32_t> pollTimer_{0};
  OnceFlag restoreFrame_;
};

MovieCommand& TheMovieCommand();

// Installs the movie commands (class 14) with no movie open.
void InstallMovieCommand();

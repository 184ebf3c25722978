#pragma once

#include <cstdint>
#include <mutex>

#include "platform/ui/UiTypes.h"
#include "pmx47/sound/VirtualCd.h"

// Audio tracks of the game CD, played by the CD drive with a completion notification
// (MM_MCINOTIFY with the device id) to the notify window. `state` is the last command: 0 playing,
// 1 looping, 2 stopped, 3 paused. Calls come from the window, script and timer threads.
class CdAudio {
 public:
  enum State : int32_t { kPlaying = 0, kLooping = 1, kStopped = 2, kPaused = 3 };
  // The notification's wParam for a play that completed.
  static constexpr uintptr_t kNotifySuccessful = 1;

  ~CdAudio();

  // False when already open.
  bool Open(kvr::ui::Hwnd notifyWindow);
  // Plays one track from its start (a paused track resumes where it paused).
  bool Play(int32_t track);
  bool PlayLoop(int32_t track);
  bool Stop();
  bool Pause();
  bool Close();
  bool IsPlaying();
  bool IsLooping();
  bool IsOpen();
  int32_t GetState();
  // A notification for `id`: a looping (or paused) track whose drive has stopped plays again
  // from its start; true when it did.
  bool OnNotify(uint32_t id);

  VirtualCd drive;

 private:
  bool PlayLocked(int32_t track);

  std::recursive_mutex mutex_;
  kvr::ui::Hwnd notifyWindow_ = 0;
  int32_t state_ = kStopped;
  int32_t track_ = 0;
  uint32_t deviceId_ = 0;
};

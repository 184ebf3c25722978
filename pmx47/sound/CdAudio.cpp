#include "pmx47/sound/CdAudio.h"

#include "platform/ui/WindowSystem.h"

namespace {

constexpr uint32_t kDeviceId = 1;

}  // namespace

CdAudio::~CdAudio() {
  Close();
}

bool CdAudio::Open(kvr::ui::Hwnd notifyWindow) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (deviceId_ != 0) return false;
  const bool opened = drive.Open([notifyWindow] {
    kvr::ui::WindowSystem* windows = kvr::ui::WindowSystem::Current();
    if (windows != nullptr && notifyWindow != 0) {
      windows->PostMessage(notifyWindow, kvr::ui::MM_MCINOTIFY, kNotifySuccessful, kDeviceId);
    }
  });
  if (!opened) return false;
  notifyWindow_ = notifyWindow;
  deviceId_ = kDeviceId;
  state_ = kStopped;
  return true;
}

bool CdAudio::PlayLocked(int32_t track) {
  if (deviceId_ == 0) return false;
  // A paused track resumes; every other play starts at the track's beginning, so a loop
  // restart after the notification plays the whole track again.
  const bool resume = state_ == kPaused && track == track_;
  if (!drive.Play(track, resume)) return false;
  track_ = track;
  state_ = kPlaying;
  return true;
}

bool CdAudio::Play(int32_t track) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return PlayLocked(track);
}

bool CdAudio::PlayLoop(int32_t track) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!PlayLocked(track)) return false;
  state_ = kLooping;
  return true;
}

bool CdAudio::Stop() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  state_ = kStopped;
  return drive.Stop();
}

bool CdAudio::Pause() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (deviceId_ == 0) return false;
  state_ = kPaused;
  return drive.Pause();
}

bool CdAudio::Close() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (deviceId_ == 0) return false;
  Stop();
  drive.Close();
  deviceId_ = 0;
  return true;
}

bool CdAudio::IsPlaying() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return state_ == kPlaying || state_ == kLooping;
}

bool CdAudio::IsLooping() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return state_ == kLooping;
}

bool CdAudio::IsOpen() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return deviceId_ != 0;
}

int32_t CdAudio::GetState() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return state_;
}

bool CdAudio::OnNotify(uint32_t id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (deviceId_ == 0 || id != deviceId_ || (state_ & 1) == 0) return false;
  if (drive.GetMode() != VirtualCd::Mode::kStopped) return false;
  return PlayLoop(track_);
}

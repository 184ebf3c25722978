/*
 * Puts one movie playback behind a mutex, since script, window and timer threads all call it.
 * Select has to come before Open and Play: while selected_ is -1 they are refused, and Close sets
 * it back to -1. The end of a movie is acted on only when GetState is called, which is why a
 * playing movie needs regular polling.
 */
#include "engine/media/MoviePlayer.h"

#include <cmath>

namespace {

constexpr int32_t kSilent = -10000;
constexpr int32_t kTopLevel = 127;

}  // namespace

// Two straight lines meet at level 48, which gives -2000. Level 24 lies on the steeper one: 24 *
// 41.67 is 1000, and less 4000 that is -3000. Level 100 gives 52 * 25 - 2000, which is -700.
int32_t MoviePlayer::LevelToVolume(int32_t level) {
  if (level <= 0) return kSilent;
  if (level >= kTopLevel) return 0;
  if (level < 48) return static_cast<int32_t>(static_cast<float>(level) * 41.66666793823242f) - 4000;
  return (level - 48) * 25 - 2000;
}

// This does not invert LevelToVolume: level 48 is set as -2000, 2000 / 78.74 is cut to 25, and 127
// - 25 reads back as 102.
int32_t MoviePlayer::VolumeToLevel(int32_t volume) {
  if (volume == kSilent) return 0;
  if (volume == 0) return kTopLevel;
  return kTopLevel - static_cast<int32_t>(static_cast<float>(-volume) / 78.74015808105469f);
}

void MoviePlayer::SetDevices(audio::MixerDevice* mixer, movie::PictureSink* pictures) {
  std::lock_guard lock(mutex_);
  mixer_ = mixer;
  pictures_ = pictures;
}

bool MoviePlayer::Select(int32_t type) {
  // Close locks the mutex itself, and one thread cannot lock a std::mutex twice, so the lock is
  // taken only afterwards. An unknown type leaves nothing selected.
  Close();
  if (type < kClassic || type > kMixing9) return false;
  std::lock_guard lock(mutex_);
  selected_ = type;
  return true;
}

int32_t MoviePlayer::Selected() const {
  return selected_;
}

bool MoviePlayer::Open(const std::string& hostPath, std::string* why) {
  std::lock_guard lock(mutex_);
  if (selected_ < 0) return false;
  // A file with sound only counts as opened with every type.
  return playback_.Open(hostPath, mixer_, pictures_, why);
}

bool MoviePlayer::Play() {
  std::lock_guard lock(mutex_);
  if (selected_ < 0) return false;
  if (selected_ == kClassic) playback_.SetDestination(rect_);
  return playback_.Run();
}

bool MoviePlayer::Stop() {
  std::lock_guard lock(mutex_);
  return selected_ >= 0 && playback_.Stop();
}

bool MoviePlayer::Pause() {
  std::lock_guard lock(mutex_);
  return selected_ >= 0 && playback_.Pause();
}

void MoviePlayer::SetRect(const movie::ScreenRect& rect) {
  std::lock_guard lock(mutex_);
  if (selected_ < 0) return;
  rect_ = rect;
  if (selected_ != kClassic) playback_.SetDestination(rect);
}

int32_t MoviePlayer::GetState() {
  std::lock_guard lock(mutex_);
  if (selected_ < 0 || !playback_.IsOpen()) return -1;
  int32_t code = 0;
  // The queue is emptied before the state is read, so a completed movie is stopped first and the
  // same call already answers with the state after that.
  while (playback_.TakeEvent(&code)) {
    if (code == movie::MoviePlayback::kEventComplete) (void)playback_.Stop();
  }
  return static_cast<int32_t>(playback_.GetState());
}

bool MoviePlayer::SetVolume(int32_t level) {
  std::lock_guard lock(mutex_);
  return selected_ >= 0 && playback_.SetVolume(LevelToVolume(level));
}

int32_t MoviePlayer::GetVolume() {
  std::lock_guard lock(mutex_);
  if (selected_ < 0 || !playback_.IsOpen()) return 0;
  return VolumeToLevel(playback_.GetVolume());
}

void MoviePlayer::Close() {
  std::lock_guard lock(mutex_);
  selected_ = -1;
  playback_.Close();
}

MoviePlayer& TheMoviePlayer() {
  static MoviePlayer player;
  return player;
}

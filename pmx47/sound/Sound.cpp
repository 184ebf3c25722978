/*
 * Keeps a script sound's volume and runs its fades. StartFade works out a step and starts a timer,
 * and each FadeTick moves the fade volume, sends it to the buffer and, on arrival, ends the timer.
 * Outside a fade, ApplyVolume sets the level from the sound's own level or its category.
 */
#include "pmx47/sound/Sound.h"

#include <cmath>
#include <limits>

#include "platform/os/TimerService.h"
#include "pmx47/sound/VolumeLevels.h"

float FadeStep(int32_t level, int32_t milliseconds) {
  if (milliseconds <= 0) return std::numeric_limits<float>::infinity();
  // The factor 100 is the tick length in milliseconds: level 100 over 2000 ms gives 5 per tick, so
  // 20 ticks for the whole way.
  return static_cast<float>(level) / static_cast<float>(milliseconds) * 100.0f;
}

bool StepFade(float& volume, float step, bool fadeIn, float target) {
  if (fadeIn) {
    volume += step;
    if (volume < target) return false;
    volume = target;
  } else {
    volume -= step;
    if (volume > 0.0f) return false;
    volume = 0.0f;
  }
  return true;
}

Sound::~Sound() {
  // The timer's callback holds `this`, so it must end before the members go.
  KillFade();
}

void Sound::KillFade() {
  // The exchange gives the id to one caller only, so the script thread and a finishing tick cannot
  // both kill it.
  const uint32_t id = fadeTimer.exchange(0);
  if (id != 0) os::Timers().Kill(id);
}

void Sound::Clear() {
  // Comes first, because a tick still running would write the fade fields reset below.
  KillFade();
  autoplay = false;
  loop = false;
  fadeVolume = 0.0f;
  fadeStep = 0.0f;
  fadeDirection = kFadeOut;
  fadeDone = 0;
  ownLevel = -1;
  OggSound::Release();
}

void Sound::Reset(bool killFade, bool stop, bool release, bool applyVolume) {
  if (!HasBuffer()) return;
  if (killFade) KillFade();
  if (stop) DSoundBuffer::Stop();
  if (release) {
    OggSound::Release();
    name.clear();
  }
  if (applyVolume) ApplyVolume();
}

int32_t Sound::CategoryLevel() const {
  VolumeLevels& levels = TheVolumeLevels();
  return category.load() == kVoice ? levels.voice.load() : levels.se.load();
}

void Sound::ApplyVolume() {
  if (!HasBuffer()) return;
  const int32_t own = ownLevel.load();
  SetVolume(own == -1 ? CategoryLevel() : own);
}

bool Sound::StartFade(FadeDirection direction, int32_t milliseconds) {
  fadeStep = FadeStep(CategoryLevel(), milliseconds);
  fadeDone = 0;
  fadeDirection = direction;
  const uint32_t id = os::Timers().Start(kFadeTickMs, [this] { FadeTick(); });
  fadeTimer = id;
  return id != 0;
}

void Sound::FadeTick() {
  // Read anew on each tick, so a fade-in ends at the current engine level even if that changed on
  // the way; the step stays as it was.
  const float target = static_cast<float>(CategoryLevel());
  const bool done = StepFade(fadeVolume, fadeStep, fadeDirection == kFadeIn, target);
  SetVolume(static_cast<int32_t>(std::trunc(fadeVolume)));
  if (!done) return;
  fadeDone = 1;
  // Stopping comes before the volume goes back up, or the faded sound would be heard again at full
  // level. The restored level keeps the next play from starting silent.
  if (fadeDirection == kFadeOut) DSoundBuffer::Stop();
  SetVolume(static_cast<int32_t>(target));
  KillFade();
}

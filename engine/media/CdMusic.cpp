/*
 * Plays CD tracks and fades the CD level with a repeating timer. StartFade saves the current level
 * and starts the timer; FadeTick works out each level from the tick count and finally writes the
 * saved level back. The timer id doubles as the sign that a fade runs, and it is atomic because
 * several threads use it.
 */
#include "engine/media/CdMusic.h"

#include "engine/media/MediaServices.h"
#include "platform/os/TimerService.h"
#include "pmx47/sound/Mixer.h"
#include "pmx47/sound/VolumeLevels.h"

CdMusic::~CdMusic() {
  KillFade();
}

void CdMusic::KillFade() {
  // The exchange gives the id to one caller only, so a tick and a Stop that end the same fade
  // don't both kill the timer.
  const uint32_t id = fadeTimer.exchange(0);
  if (id != 0) os::Timers().Kill(id);
}

void CdMusic::SetCdVolume(int32_t level) {
  if (!TheMedia().mixerOff) TheMixerControls().cdVolume.SetVolume(level);
}

void CdMusic::Stop() {
  // The level a fade started from comes back only when a fade is ended; before any fade there
  // is none to restore.
  if (IsFading()) {
    KillFade();
    SetCdVolume(savedLevel);
  }
  cd.Stop();
}

void CdMusic::RequestPlay(int32_t playTrack) {
  const MediaServices& media = TheMedia();
  if (media.playCdLoop) {
    media.playCdLoop(playTrack);
  } else {
    cd.PlayLoop(playTrack);
  }
}

void CdMusic::StartFade(FadeDirection direction, int32_t fadeTrack, int32_t milliseconds,
                        bool loopTrack) {
  VolumeLevels& levels = TheVolumeLevels();
  savedLevel = levels.cd;
  fadeMilliseconds = milliseconds;
  fadeTicks = 0;
  fadeDirection = direction;
  if (direction == kFadeIn) {
    Stop();
    levels.cd = 0;
    SetCdVolume(0);
    RequestPlay(fadeTrack);
    loop = loopTrack;
  }
  fadeTimer = os::Timers().Start(kFadeTickMs, [this] { FadeTick(); });
}

void CdMusic::FadeTick() {
  VolumeLevels& levels = TheVolumeLevels();
  ++fadeTicks;
  // With a saved level of 100 and 1000 ms, tick 25 gives 250 ms elapsed and 25 covered: a fade in
  // stands at 25, a fade out at 75. Counting from the start each time keeps rounding from adding
  // up.
  const int64_t elapsed = int64_t{fadeTicks} * kFadeTickMs;
  const bool done = fadeMilliseconds <= 0 || elapsed >= fadeMilliseconds;
  // The part of the level the fade has covered so far.
  const int64_t covered = done ? savedLevel : savedLevel * elapsed / fadeMilliseconds;
  const auto level =
      static_cast<int32_t>(fadeDirection == kFadeIn ? covered : savedLevel - covered);
  levels.cd = level;
  SetCdVolume(level);
  if (!done) return;
  // Stop already kills the timer here, so the KillFade below finds 0 and does nothing; a fade in
  // relies on that KillFade.
  if (fadeDirection == kFadeOut) Stop();
  KillFade();
  levels.cd = savedLevel;
  SetCdVolume(savedLevel);
}

void CdMusic::Reset() {
  Stop();
  loop = false;
  track = 0;
  savedLevel = 0;
  enabled = true;
}

CdMusic& TheCdMusic() {
  static CdMusic music;
  return music;
}

#pragma once

#include <atomic>
#include <cstdint>

#include "pmx47/sound/CdAudio.h"

// The music of the game CD as the CD commands drive it: the drive, the loop flag that lets the
// main window restart a finished track, the stored track, a fade of the Cd level in 10 ms steps,
// and the CD switch. Calls come from the script thread, the window thread (the play request,
// the notification) and the timer thread (fade ticks).
class CdMusic {
 public:
  static constexpr uint32_t kFadeTickMs = 10;
  enum FadeDirection : uint8_t { kFadeOut = 0, kFadeIn = 1 };

  ~CdMusic();

  // Ends a fade (the CD volume goes back to the level the fade started from), stops the drive.
  void Stop();
  // A fade of the Cd level over `milliseconds`: in plays the track from silence. Each 10 ms tick
  // moves the level by Cd / milliseconds × 10, fraction kept (the level after n ticks is the
  // whole part of Cd × 10n / milliseconds from its start), so the fade lasts its time whatever
  // the level; a duration of 0 or less ends the fade at its first tick.
  void StartFade(FadeDirection direction, int32_t track, int32_t milliseconds, bool loopTrack);
  bool IsFading() const { return fadeTimer.load() != 0; }
  // One step of the fade (timer thread).
  void FadeTick();
  // The play request: the track plays looped (the window thread runs it).
  void RequestPlay(int32_t track);
  // Back to the start: stopped, track 0, loop flag clear, CD on (the drive stays as it is).
  void Reset();

  CdAudio cd;
  std::atomic<bool> loop{false};
  std::atomic<int32_t> track{0};
  std::atomic<uint32_t> fadeTimer{0};
  uint8_t fadeDirection = kFadeOut;
  int32_t fadeMilliseconds = 0;
  int32_t fadeTicks = 0;  // ticks run since the fade started
  int32_t savedLevel = 0;
  std::atomic<bool> enabled{true};

 private:
  void KillFade();
  void SetCdVolume(int32_t level);
};

CdMusic& TheCdMusic();

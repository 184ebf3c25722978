#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "pmx47/sound/OggSound.h"

// A sound of the scripts (the element of the Sound value type) and of the message voices: a
// sound buffer with the file name the script gave, play flags, a fade, its own volume level and
// a category whose engine level it follows (Voice or, for every other value, Se).
//
// A fade runs on the timer thread in steps of 100 ms. Starting a fade writes the fade fields
// before the timer starts; while it runs only its ticks write them, and killing it waits for a
// running tick, so the script thread sees them settled once the timer id reads 0.
class Sound : public OggSound {
 public:
  enum Category : int32_t { kSe = 0, kVoice = 1 };
  enum FadeDirection : uint8_t { kFadeOut = 0, kFadeIn = 1 };
  static constexpr uint32_t kFadeTickMs = 100;

  Sound() = default;
  ~Sound() override;

  // Back to an empty sound: fade ended, flags and fade fields 0, own level -1, buffer released.
  // The category stays.
  void Clear();
  // Nothing without a buffer; otherwise, in this order, each when asked: end the fade, stop,
  // release the buffer (and forget the name), re-apply the volume.
  void Reset(bool killFade, bool stop, bool release, bool applyVolume);
  // The own level, or the category's engine level when the own level is -1.
  void ApplyVolume();
  // The engine level of the category (Voice or Se).
  int32_t CategoryLevel() const;

  bool IsFading() const { return fadeTimer.load() != 0; }
  // Starts a fade from the current fade volume (set by the caller) over `milliseconds`: the
  // level moves by the category level / milliseconds × 100 each tick. A duration of 0 or less
  // ends the fade at its first tick. False when the timer could not start.
  bool StartFade(FadeDirection direction, int32_t milliseconds);
  // One step of the fade (timer thread).
  void FadeTick();
  void KillFade();

  bool autoplay = false;
  bool loop = false;
  std::atomic<uint32_t> fadeTimer{0};
  std::string name;
  float fadeVolume = 0.0f;
  float fadeStep = 0.0f;
  uint8_t fadeDirection = kFadeOut;
  uint8_t fadeDone = 0;
  std::atomic<int32_t> ownLevel{-1};
  std::atomic<int32_t> category{kSe};
};

// The fade step for a level and a duration: level / ms × 100, or an infinite step for a duration
// of 0 or less, so that such a fade ends at its first tick.
float FadeStep(int32_t level, int32_t milliseconds);

// One tick of a fade: `volume` moves by `step` up to `target` when fading in, down to 0 when
// fading out. True when it has arrived (the volume is then exactly there).
bool StepFade(float& volume, float step, bool fadeIn, float target);

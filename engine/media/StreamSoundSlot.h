#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "pmx47/sound/DWaveStream.h"
#include "pmx47/sound/OggStream.h"

// One of the two music slots of the stream commands: a WAV stream and an Ogg stream of which at
// most one holds a buffer, the name the script gave, the play flags and a fade of 100 ms steps
// towards or away from the Bgm level. The script thread, the timer thread (fade ticks, refills)
// and the settings sheet use a slot; ending a fade waits for a running tick.
class StreamSoundSlot {
 public:
  static constexpr uint32_t kFadeTickMs = 100;

  ~StreamSoundSlot();

  // What a name opens: a WAV stream for a name ending in ".wav", an Ogg Vorbis one for ".ogg",
  // compared exactly (so in lower case), nothing for any other ending.
  enum class Kind { kNone, kWave, kOgg };
  static Kind KindOf(const std::string& fileName);
  // The name's ending from its last dot ("" without a dot).
  static std::string Ending(const std::string& fileName);

  // Releases both streams, then loads the file as its name's kind says; false for a name of no
  // kind or a failed load. The name is the caller's.
  [[nodiscard]] bool Open(const std::string& fileName);
  // Ends a fade first when asked (the level goes back to the Bgm level), then stops the stream.
  void Stop(bool abortFade);
  void Close();
  bool Play();
  bool PlayLoop();
  bool IsPlaying();
  bool IsLooping();
  void ApplyVolume(int32_t level);
  bool IsFading() const { return fadeTimer.load() != 0; }
  void FadeIn(int32_t milliseconds);
  void FadeOut(int32_t milliseconds);
  // One step of the fade (timer thread).
  void FadeTick();

  bool autoplay = true;
  bool loop = true;
  DWaveStream wave;
  OggStream ogg;
  std::string name;
  std::atomic<uint32_t> fadeTimer{0};
  float fadeVolume = 0.0f;
  float fadeStep = 0.0f;
  uint8_t fadeDirection = 0;

 private:
  void StartFade(uint8_t direction, float from, int32_t milliseconds);
  // The end of a fade: a fade out stops its stream; the level goes back to the Bgm level.
  void FinishFade();
  void KillFade();
  void ReleaseStreams();
  // The stream that holds a buffer (the WAV one first), or null.
  DSoundBuffer* Loaded();
  void StopLoaded();
};

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "pmx47/sound/MidiPlayer.h"

namespace audio {
class MidiOutput;
class MixerDevice;
}  // namespace audio

// The game's MIDI music as the MIDI commands drive it: the player and the output it plays on,
// the autoplay and loop flags, the current file name, a fade of the master volume in 10 ms
// steps, and the MIDI switch. Calls come from the script thread, the window thread (start-up,
// shutdown) and the timer thread (fade ticks, the sequencer).
class MidiMusic {
 public:
  static constexpr int32_t kPeriodMs = 10;
  static constexpr uint32_t kFadeTickMs = 10;
  static constexpr int32_t kFullVolume = 127;
  enum FadeDirection : uint8_t { kFadeOut = 0, kFadeIn = 1 };

  ~MidiMusic();

  // Start-up: opens the output (the synthesiser on the mixer device when there is one and a
  // SoundFont loads, else an output that plays nothing; opening never fails) and sets the
  // autoplay and loop flags. Why the synthesiser does not play goes to `problem`.
  void OpenDevice(audio::MixerDevice* mixer, std::string* problem);
  // The same with an output of the caller's (tests).
  void OpenDevice(std::unique_ptr<audio::MidiOutput> output);
  // Shutdown: stops and closes the player and frees the output.
  void Close();

  // Ends a fade, stops, and sets the master volume back to full.
  void StopAndReset();
  // Play, looped when the loop flag is set.
  void PlayAsFlagged();
  // A fade of the master volume over `milliseconds` (in from 0, out from full): the step is
  // 127 / milliseconds × 10 a tick, with a duration of at least 1 ms.
  void StartFade(FadeDirection direction, int32_t milliseconds);
  bool IsFading() const { return fadeTimer.load() != 0; }
  // One step of the fade (timer thread).
  void FadeTick();
  // Back to the start of a run: no fade, stopped, MIDI on (the output and flags stay).
  void Reset();

  MidiPlayer player;
  std::atomic<bool> autoplay{false};
  std::atomic<bool> loop{false};
  std::string name;
  std::atomic<uint32_t> fadeTimer{0};
  float fadeVolume = 0.0f;
  float fadeStep = 0.0f;
  uint8_t fadeDirection = kFadeOut;
  std::atomic<bool> enabled{true};
  // The pause between muting and starting the song of a load with a fade in.
  uint32_t fadeInSettleMs = 500;

 private:
  void KillFade();

  std::unique_ptr<audio::MidiOutput> output_;
};

MidiMusic& TheMidiMusic();

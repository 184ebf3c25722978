/*
 * Owns the MIDI player's output and fades the master volume with a repeating timer. OpenDevice
 * gives the player its output and sets the start-up flags; Close takes both down again. StartFade
 * sets the volume, step and direction that FadeTick works through until it ends the timer itself,
 * unless StopAndReset, Reset or Close kills it earlier.
 */
#include "engine/media/MidiMusic.h"

#include "platform/audio/FluidSynthOutput.h"
#include "platform/audio/MidiOutput.h"
#include "platform/os/TimerService.h"
#include "pmx47/sound/Sound.h"

MidiMusic::~MidiMusic() {
  Close();
}

void MidiMusic::OpenDevice(audio::MixerDevice* mixer, std::string* problem) {
  if (mixer != nullptr) {
    auto synth = std::make_unique<audio::FluidSynthOutput>();
    if (synth->Open(*mixer, audio::FluidSynthOutput::DefaultSoundFonts(), problem)) {
      OpenDevice(std::move(synth));
      return;
    }
  }
  // Without a synthesiser the songs run silently: the game goes on as it would with music.
  OpenDevice(std::make_unique<audio::NullMidiOutput>());
}

void MidiMusic::OpenDevice(std::unique_ptr<audio::MidiOutput> output) {
  // With the player already open the call does nothing: the output passed in is destroyed, and the
  // flags keep their values.
  if (player.IsOpen()) return;
  output_ = std::move(output);
  (void)player.OpenDevice(output_.get());
  autoplay = true;
  loop = true;
}

void MidiMusic::Close() {
  KillFade();
  // The player was given only a raw pointer to the output, so it closes before the output is
  // freed.
  player.Close();
  output_.reset();
}

void MidiMusic::KillFade() {
  const uint32_t id = fadeTimer.exchange(0);
  if (id != 0) os::Timers().Kill(id);
}

void MidiMusic::StopAndReset() {
  KillFade();
  player.Stop();
  player.SetMasterVolume(kFullVolume);
}

void MidiMusic::PlayAsFlagged() {
  if (loop) {
    player.PlayLoop(kPeriodMs);
  } else {
    player.Play(kPeriodMs);
  }
}

void MidiMusic::StartFade(FadeDirection direction, int32_t milliseconds) {
  // A duration below 1 ms would divide by zero or step the wrong way and never end.
  const int32_t duration = milliseconds < 1 ? 1 : milliseconds;
  fadeVolume = direction == kFadeIn ? 0.0f : static_cast<float>(kFullVolume);
  // A 1000 ms fade steps 127 / 1000 × 10 = 1.27 a tick, about 100 ticks of 10 ms. The float keeps
  // the fraction, which is dropped only when the volume is set.
  fadeStep = static_cast<float>(kFullVolume) / static_cast<float>(duration) * 10.0f;
  fadeDirection = direction;
  fadeTimer = os::Timers().Start(kFadeTickMs, [this] { FadeTick(); });
}

void MidiMusic::FadeTick() {
  const bool done = StepFade(fadeVolume, fadeStep, fadeDirection == kFadeIn,
                             static_cast<float>(kFullVolume));
  player.SetMasterVolume(static_cast<int32_t>(fadeVolume));
  if (!done) return;
  // Stopped before full volume returns, or the end of the song would sound loud again.
  if (fadeDirection == kFadeOut) player.Stop();
  player.SetMasterVolume(kFullVolume);
  KillFade();
}

void MidiMusic::Reset() {
  KillFade();
  player.Stop();
  name.clear();
  enabled = true;
}

MidiMusic& TheMidiMusic() {
  static MidiMusic music;
  return music;
}

/*
 * Plays one piece of music from a WAV or an Ogg stream and fades its level with a timer. Open
 * fills the stream that the name's ending selects, and the other calls reach it through whichever
 * stream holds a buffer. StartFade sets up the fade and starts the timer, whose ticks move the
 * level until FinishFade restores it. A nonzero fadeTimer is what marks a fade as running.
 */
#include "engine/media/StreamSoundSlot.h"

#include <cmath>

#include "engine/media/MediaServices.h"
#include "platform/os/TimerService.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/sound/Sound.h"
#include "pmx47/sound/VolumeLevels.h"

namespace {

constexpr uint8_t kFadeOut = 0;
constexpr uint8_t kFadeIn = 1;

}  // namespace

std::string StreamSoundSlot::Ending(const std::string& fileName) {
  // "a.b.ogg" gives ".ogg", dot included.
  const size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

StreamSoundSlot::Kind StreamSoundSlot::KindOf(const std::string& fileName) {
  const std::string ending = Ending(fileName);
  if (ending == ".wav") return Kind::kWave;
  return ending == ".ogg" ? Kind::kOgg : Kind::kNone;
}

StreamSoundSlot::~StreamSoundSlot() {
  // The timer's callback holds this slot's address, so it must not outlive the slot.
  KillFade();
}

bool StreamSoundSlot::Open(const std::string& fileName) {
  // Whatever the slot held goes first, so that a stream of the other kind left from an earlier
  // piece cannot play instead of the new one.
  ReleaseStreams();
  GameSystem* system = TheMedia().system;
  if (system == nullptr) return false;
  switch (KindOf(fileName)) {
    case Kind::kWave:
      return system->LoadStreamWave(wave, fileName);
    case Kind::kOgg:
      return system->LoadStreamOgg(ogg, fileName);
    case Kind::kNone:
      break;
  }
  return false;
}

void StreamSoundSlot::KillFade() {
  // The script thread and a tick may both end the fade; the exchange hands the id to just one of
  // them, so the timer is killed once.
  const uint32_t id = fadeTimer.exchange(0);
  if (id != 0) os::Timers().Kill(id);
}

DSoundBuffer* StreamSoundSlot::Loaded() {
  if (wave.HasBuffer()) return &wave;
  return ogg.HasBuffer() ? &ogg : nullptr;
}

void StreamSoundSlot::StopLoaded() {
  if (DSoundBuffer* stream = Loaded()) stream->Stop();
}

void StreamSoundSlot::Stop(bool abortFade) {
  if (abortFade && IsFading()) {
    // The timer goes first, so that no later tick can overwrite the level that FinishFade
    // restores.
    KillFade();
    FinishFade();
  }
  StopLoaded();
}

void StreamSoundSlot::ReleaseStreams() {
  if (wave.HasBuffer()) wave.Release();
  if (ogg.HasBuffer()) ogg.Release();
}

void StreamSoundSlot::Close() {
  // Close does not end a fade; callers do that first with Stop.
  ReleaseStreams();
  name.clear();
}

bool StreamSoundSlot::Play() {
  if (wave.HasBuffer()) return wave.PlayOnce();
  return ogg.HasBuffer() && ogg.PlayOnce();
}

bool StreamSoundSlot::PlayLoop() {
  if (wave.HasBuffer()) return wave.PlayLooped();
  return ogg.HasBuffer() && ogg.PlayLooped();
}

bool StreamSoundSlot::IsPlaying() {
  DSoundBuffer* stream = Loaded();
  return stream != nullptr && stream->IsPlaying();
}

bool StreamSoundSlot::IsLooping() {
  DSoundBuffer* stream = Loaded();
  return stream != nullptr && stream->IsLooping();
}

void StreamSoundSlot::ApplyVolume(int32_t level) {
  // An empty slot drops the level, so it has to be applied after Open.
  if (DSoundBuffer* stream = Loaded()) stream->SetVolume(level);
}

void StreamSoundSlot::StartFade(uint8_t direction, float from, int32_t milliseconds) {
  fadeVolume = from;
  fadeStep = FadeStep(TheVolumeLevels().bgm, milliseconds);
  fadeDirection = direction;
  // Started last, because ticks on the timer thread read the three fields set above.
  fadeTimer = os::Timers().Start(kFadeTickMs, [this] { FadeTick(); });
}

void StreamSoundSlot::FadeIn(int32_t milliseconds) {
  StartFade(kFadeIn, 0.0f, milliseconds);
}

void StreamSoundSlot::FadeOut(int32_t milliseconds) {
  StartFade(kFadeOut, static_cast<float>(TheVolumeLevels().bgm.load()), milliseconds);
}

void StreamSoundSlot::FinishFade() {
  if (fadeDirection == kFadeOut) StopLoaded();
  ApplyVolume(TheVolumeLevels().bgm);
}

void StreamSoundSlot::FadeTick() {
  const bool done = StepFade(fadeVolume, fadeStep, fadeDirection == kFadeIn,
                             static_cast<float>(TheVolumeLevels().bgm.load()));
  // A fadeVolume of 57.9 is applied as 57, while the field keeps its fraction so that small steps
  // add up.
  ApplyVolume(static_cast<int32_t>(std::trunc(fadeVolume)));
  if (!done) return;
  FinishFade();
  // Cleared last, so IsFading stays true until the stream has its final state.
  KillFade();
}

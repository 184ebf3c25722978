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

std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

StreamSoundSlot::~StreamSoundSlot() {
  KillFade();
}

bool StreamSoundSlot::Open(const std::string& fileName) {
  // Whatever the slot held goes first, so that a stream of the other kind left from an earlier
  // piece cannot play instead of the new one.
  ReleaseStreams();
  GameSystem* system = TheMedia().system;
  if (system == nullptr) return false;
  const std::string extension = Extension(fileName);
  if (extension == ".wav") return system->LoadStreamWave(wave, fileName);
  if (extension == ".ogg") return system->LoadStreamOgg(ogg, fileName);
  return false;
}

void StreamSoundSlot::KillFade() {
  const uint32_t id = fadeTimer.exchange(0);
  if (id != 0) os::Timers().Kill(id);
}

void StreamSoundSlot::Stop(bool abortFade) {
  if (abortFade && IsFading()) {
    KillFade();
    FinishFade();
  }
  if (wave.HasBuffer()) {
    wave.Stop();
  } else if (ogg.HasBuffer()) {
    ogg.Stop();
  }
}

void StreamSoundSlot::ReleaseStreams() {
  if (wave.HasBuffer()) wave.Release();
  if (ogg.HasBuffer()) ogg.Release();
}

void StreamSoundSlot::Close() {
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
  if (wave.HasBuffer()) return wave.IsPlaying();
  return ogg.HasBuffer() && ogg.IsPlaying();
}

bool StreamSoundSlot::IsLooping() {
  if (wave.HasBuffer()) return wave.IsLooping();
  return ogg.HasBuffer() && ogg.IsLooping();
}

void StreamSoundSlot::ApplyVolume(int32_t level) {
  if (wave.HasBuffer()) {
    wave.SetVolume(level);
  } else if (ogg.HasBuffer()) {
    ogg.SetVolume(level);
  }
}

void StreamSoundSlot::StartFade(uint8_t direction, float from, int32_t milliseconds) {
  fadeVolume = from;
  fadeStep = FadeStep(TheVolumeLevels().bgm, milliseconds);
  fadeDirection = direction;
  fadeTimer = os::Timers().Start(kFadeTickMs, [this] { FadeTick(); });
}

void StreamSoundSlot::FadeIn(int32_t milliseconds) {
  StartFade(kFadeIn, 0.0f, milliseconds);
}

void StreamSoundSlot::FadeOut(int32_t milliseconds) {
  StartFade(kFadeOut, static_cast<float>(TheVolumeLevels().bgm.load()), milliseconds);
}

void StreamSoundSlot::FinishFade() {
  if (fadeDirection == kFadeOut) {
    if (wave.HasBuffer()) {
      wave.Stop();
    } else if (ogg.HasBuffer()) {
      ogg.Stop();
    }
  }
  ApplyVolume(TheVolumeLevels().bgm);
}

void StreamSoundSlot::FadeTick() {
  const float target = static_cast<float>(TheVolumeLevels().bgm.load());
  bool done = false;
  if (fadeDirection == kFadeIn) {
    fadeVolume += fadeStep;
    done = fadeVolume >= target;
    if (done) fadeVolume = target;
  } else {
    fadeVolume -= fadeStep;
    done = fadeVolume <= 0.0f;
    if (done) fadeVolume = 0.0f;
  }
  ApplyVolume(static_cast<int32_t>(std::trunc(fadeVolume)));
  if (!done) return;
  FinishFade();
  KillFade();
}

#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/ManualAudioOutput.h"
#include "platform/audio/ManualMediaClock.h"
#include "platform/os/TimerService.h"
#include "pmx47/base/File.h"
#include "pmx47/sound/DSound.h"
#include "pmx47/sound/Sound.h"
#include "pmx47/sound/VolumeLevels.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"
#include "tools/SoundFiles.h"

// The sound device of the sound tests: manual timers (installed as the engine's timers) and a
// manual output, moved together by the media clock, and a folder for the sound files the tests
// write. Sounds and streams must be declared after the rig, so they go before it.
struct SoundRig {
  static constexpr uint32_t kRate = 44100;

  os::TimerService timers{os::TimerService::Drive::kManual};
  DSound dsound;
  audio::ManualAudioOutput* output = nullptr;
  std::unique_ptr<audio::ManualMediaClock> clock;
  TempFolder folder;

  SoundRig() {
    os::SetTimers(&timers);
    TheVolumeLevels().SetStartupValues();
    if (!dsound.Create(0, DSound::kCreateSoftware) ||
        !dsound.SetPrimaryFormat(WaveFormat(kRate, 16, 2))) {
      return;
    }
    std::unique_ptr<audio::AudioOutput> manual = std::make_unique<audio::ManualAudioOutput>();
    output = static_cast<audio::ManualAudioOutput*>(manual.get());
    if (!dsound.StartOutput(manual)) output = nullptr;
    clock = std::make_unique<audio::ManualMediaClock>(timers, *output, kRate);
  }
  ~SoundRig() {
    dsound.Release();
    os::SetTimers(nullptr);
  }

  void Advance(uint64_t ms) { clock->Advance(ms); }
  void Record() {
    output->record.clear();
    output->recording = true;
  }

  // Writes bytes to a file of the folder and answers its path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder / name;
    if (!kvr::tools::HostFiles::Write(path, bytes)) return {};
    return path;
  }
  static LoadRequest Plain(const std::string& path) {
    LoadRequest request;
    request.name = path;
    request.unpack = true;
    return request;
  }
};

// A test signal: `frames` frames of a ramp-modulated sine (different on each channel), so that
// every frame differs from its neighbours.
inline std::vector<int16_t> TestSignal(size_t frames, uint16_t channels, uint32_t rate = 44100) {
  std::vector<int16_t> samples(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    for (uint16_t c = 0; c < channels; ++c) {
      const double t = static_cast<double>(i) / rate;
      samples[i * channels + c] =
          static_cast<int16_t>(12000 * std::sin(2 * 3.14159265 * (330 + 110 * c) * t) *
                               (0.5 + 0.5 * static_cast<double>(i % 5000) / 5000));
    }
  }
  return samples;
}

// The recorded frames against the sound repeated from its start (looped), or followed by
// silence (once). Answers the first frame that differs, or -1.
inline int64_t FirstDifference(const std::vector<int16_t>& recorded,
                               const std::vector<int16_t>& sound, bool looped) {
  for (size_t i = 0; i < recorded.size(); ++i) {
    const int16_t expected = looped ? sound[i % sound.size()] : (i < sound.size() ? sound[i] : 0);
    if (recorded[i] != expected) return static_cast<int64_t>(i / 2);
  }
  return -1;
}

// What an Ogg file decodes to when it is loaded whole: the reference for its streams (empty
// when it cannot be loaded).
inline std::vector<int16_t> WholeDecode(SoundRig& rig, const std::string& path) {
  Sound whole;
  if (!rig.dsound.LoadOgg(whole, SoundRig::Plain(path)) || !whole.Lock(0, whole.BufferBytes())) {
    return {};
  }
  const auto* begin = reinterpret_cast<const int16_t*>(whole.lockRegion1);
  std::vector<int16_t> samples(begin, begin + whole.lockSize1 / 2);
  (void)whole.Unlock();
  return samples;
}

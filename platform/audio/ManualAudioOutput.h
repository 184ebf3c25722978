#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/AudioOutput.h"

namespace audio {

// The output of tests: nothing plays until the test pulls frames, on its own thread, so what
// the mixer produces and when buffers end is the same on every run.
class ManualAudioOutput final : public AudioOutput {
 public:
  bool Start(MixerDevice& device) override {
    device_ = &device;
    return true;
  }
  void Stop() override { device_ = nullptr; }
  const char* Name() const override { return "manual"; }

  // Renders `frames` stereo frames (nothing without a started device) and appends them to the
  // record while recording.
  std::vector<int16_t> Pull(size_t frames);
  bool recording = false;
  std::vector<int16_t> record;
  uint64_t pulledFrames = 0;

 private:
  MixerDevice* device_ = nullptr;
};

}  // namespace audio

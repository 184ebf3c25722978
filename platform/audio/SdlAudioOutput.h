#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/AudioOutput.h"

namespace audio {

// The real output: an SDL audio device (the system's default) at the mixer's output rate,
// 16-bit stereo, SDL converting when the device wants another format. Start fails when SDL has
// no audio device; the caller then plays through the null output.
class SdlAudioOutput final : public AudioOutput {
 public:
  ~SdlAudioOutput() override { Stop(); }
  bool Start(MixerDevice& device) override;
  void Stop() override;
  const char* Name() const override { return "sdl"; }
  // Why the last Start failed.
  const std::string& LastError() const { return error_; }

 private:
  static void Callback(void* user, uint8_t* stream, int bytes);

  uint32_t deviceId_ = 0;
  bool subsystemStarted_ = false;
  MixerDevice* device_ = nullptr;
  std::string error_;
};

}  // namespace audio

#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/AudioOutput.h"

namespace audio {

// The real output: an SDL audio device (the system's default, or one named by the list of
// playback devices) at the mixer's output rate, 16-bit stereo, SDL converting when the device
// wants another format. Start fails when SDL has no such audio device; the caller then plays
// through the null output.
class SdlAudioOutput final : public AudioOutput {
 public:
  explicit SdlAudioOutput(std::string deviceName = {}) : deviceName_(std::move(deviceName)) {}
  ~SdlAudioOutput() override { Stop(); }
  bool Start(MixerDevice& device) override;
  void Stop() override;
  const char* Name() const override { return "sdl"; }
  // Why the last Start failed.
  const std::string& LastError() const { return error_; }

 private:
  static void Callback(void* user, uint8_t* stream, int bytes);

  const std::string deviceName_;
  uint32_t deviceId_ = 0;
  bool subsystemStarted_ = false;
  MixerDevice* device_ = nullptr;
  std::string error_;
};

}  // namespace audio

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioOutput.h"

namespace audio {

class AudioStream;

// The real output: an SDL audio device (the system's default, or one named by the list of
// playback devices) at the mixer's output rate, 16-bit stereo, SDL converting when the device
// wants another format. SDL's audio lives in a module of its own that the first Start loads.
// Start fails when the module cannot be loaded or SDL has no such audio device; the caller then
// plays through the null output.
class SdlAudioOutput final : public AudioOutput {
 public:
  explicit SdlAudioOutput(std::string deviceName = {});
  ~SdlAudioOutput() override;
  bool Start(MixerDevice& device) override;
  void Stop() override;
  const char* Name() const override { return "sdl"; }
  // Why the last Start failed.
  const std::string& LastError() const { return error_; }

 private:
  static void Fill(void* user, int16_t* frames, size_t count);

  const std::string deviceName_;
  std::unique_ptr<AudioStream> stream_;
  MixerDevice* device_ = nullptr;
  std::string error_;
};

}  // namespace audio

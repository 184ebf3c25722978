#pragma once

#include <memory>

#include "platform/audio/PlaybackDevices.h"

namespace audio {

// The playback devices SDL's audio subsystem reports (its driver chosen as SDL chooses it, by
// SDL_AUDIODRIVER or the first that works), through the SDL audio module; none without it.
class SdlPlaybackDevices final : public PlaybackDevices {
 public:
  SdlPlaybackDevices();
  std::string Driver() override;
  std::vector<Device> List() override;
  bool CanOpen(const std::string& name) override;
  std::optional<PlaybackFormat> Format(const std::string& name) override;

 private:
  std::unique_ptr<PlaybackDevices> devices_;  // the module's
};

}  // namespace audio

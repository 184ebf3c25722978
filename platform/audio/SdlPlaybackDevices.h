#pragma once

#include "platform/audio/PlaybackDevices.h"

namespace audio {

// The playback devices SDL's audio subsystem reports (its driver chosen as SDL chooses it, by
// SDL_AUDIODRIVER or the first that works).
class SdlPlaybackDevices final : public PlaybackDevices {
 public:
  std::string Driver() override;
  std::vector<Device> List() override;
  bool CanOpen(const std::string& name) override;
};

}  // namespace audio

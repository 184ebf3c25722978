/*
 * Forwards each query to the object the SDL audio module makes at construction. Without the module
 * the pointer stays null, and the answers are an empty driver name, an empty list, false and no
 * format.
 */
#include "platform/audio/SdlPlaybackDevices.h"

#include "platform/audio/SdlAudioModule.h"

namespace audio {

SdlPlaybackDevices::SdlPlaybackDevices() {
  if (const SdlAudioModule* sdl = SdlAudio(nullptr)) devices_ = sdl->playbackDevices();
}

std::string SdlPlaybackDevices::Driver() {
  return devices_ ? devices_->Driver() : std::string();
}

std::vector<PlaybackDevices::Device> SdlPlaybackDevices::List() {
  return devices_ ? devices_->List() : std::vector<Device>();
}

bool SdlPlaybackDevices::CanOpen(const std::string& name) {
  return devices_ && devices_->CanOpen(name);
}

std::optional<PlaybackFormat> SdlPlaybackDevices::Format(const std::string& name) {
  return devices_ ? devices_->Format(name) : std::nullopt;
}

}  // namespace audio

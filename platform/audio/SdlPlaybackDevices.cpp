#include "platform/audio/SdlPlaybackDevices.h"

#include <SDL.h>

namespace audio {

namespace {

// The audio subsystem for the length of a call.
class SdlAudioSubsystem {
 public:
  SdlAudioSubsystem() : started_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
  ~SdlAudioSubsystem() {
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlAudioSubsystem(const SdlAudioSubsystem&) = delete;
  SdlAudioSubsystem& operator=(const SdlAudioSubsystem&) = delete;
  bool Started() const { return started_; }

 private:
  const bool started_;
};

}  // namespace

std::string SdlPlaybackDevices::Driver() {
  const SdlAudioSubsystem audio;
  const char* name = audio.Started() ? SDL_GetCurrentAudioDriver() : nullptr;
  return name != nullptr ? name : "";
}

std::vector<PlaybackDevices::Device> SdlPlaybackDevices::List() {
  const SdlAudioSubsystem audio;
  if (!audio.Started()) return {};
  std::vector<Device> devices;
  // The default: SDL names it where the driver can tell.
  char* defaultName = nullptr;
  SDL_AudioSpec spec{};
  const bool named = SDL_GetDefaultAudioInfo(&defaultName, &spec, 0) == 0 && defaultName != nullptr;
  devices.push_back({"", named ? defaultName : "Default output device"});
  SDL_free(defaultName);
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (name != nullptr) devices.push_back({name, name});
  }
  return devices;
}

bool SdlPlaybackDevices::CanOpen(const std::string& name) {
  const SdlAudioSubsystem audio;
  if (!audio.Started()) return false;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  const SDL_AudioDeviceID id =
      SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, nullptr, 0);
  if (id == 0) return false;
  SDL_CloseAudioDevice(id);
  return true;
}

}  // namespace audio

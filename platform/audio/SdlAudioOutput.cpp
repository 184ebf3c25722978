#include "platform/audio/SdlAudioOutput.h"

#include <SDL.h>

#include "platform/audio/MixerDevice.h"

namespace audio {

namespace {

constexpr uint16_t kFramesPerCallback = 1024;

}  // namespace

bool SdlAudioOutput::Start(MixerDevice& device) {
  Stop();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = SDL_GetError();
    return false;
  }
  subsystemStarted_ = true;
  device_ = &device;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(device.OutputRate());
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kFramesPerCallback;
  want.callback = &SdlAudioOutput::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  deviceId_ =
      SDL_OpenAudioDevice(deviceName_.empty() ? nullptr : deviceName_.c_str(), 0, &want, &have, 0);
  if (deviceId_ == 0) {
    error_ = SDL_GetError();
    Stop();
    return false;
  }
  SDL_PauseAudioDevice(deviceId_, 0);
  return true;
}

void SdlAudioOutput::Stop() {
  if (deviceId_ != 0) {
    SDL_CloseAudioDevice(deviceId_);
    deviceId_ = 0;
  }
  if (subsystemStarted_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
  }
  device_ = nullptr;
}

void SdlAudioOutput::Callback(void* user, uint8_t* stream, int bytes) {
  auto* self = static_cast<SdlAudioOutput*>(user);
  self->device_->Render(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 4);
}

}  // namespace audio

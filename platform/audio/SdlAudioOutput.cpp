/*
 * Plays the mixer through a stream opened from the SDL audio module. Start stores the device and
 * opens the stream with Fill as its callback; Fill passes each request on to the device's Render
 * until Stop closes the stream.
 */
#include "platform/audio/SdlAudioOutput.h"

#include "platform/audio/MixerDevice.h"
#include "platform/audio/SdlAudioModule.h"
#include "platform/os/LibraryMessages.h"
#include "platform/os/PlatformModule.h"

namespace audio {

const SdlAudioModule* SdlAudio(std::string* why) {
  static os::ModuleOf<SdlAudioModule> module("libkvr_sdl_audio.so", "sound output");
  const SdlAudioModule* sdl = module.Get(why);
  if (sdl != nullptr) sdl->showLibraryMessages(os::LibraryMessagesShown());
  return sdl;
}

SdlAudioOutput::SdlAudioOutput(std::string deviceName) : deviceName_(std::move(deviceName)) {}

SdlAudioOutput::~SdlAudioOutput() {
  Stop();
}

bool SdlAudioOutput::Start(MixerDevice& device) {
  Stop();
  error_.clear();
  const SdlAudioModule* sdl = SdlAudio(&error_);
  if (sdl == nullptr) return false;
  // Set before the open: the stream plays at once, so Fill may run on the audio thread before open
  // returns.
  device_ = &device;
  stream_ = sdl->open(deviceName_, device.OutputRate(), &SdlAudioOutput::Fill, this, &error_);
  if (!stream_) device_ = nullptr;
  return stream_ != nullptr;
}

void SdlAudioOutput::Stop() {
  // Closing the device waits for its callback to return.
  stream_.reset();
  // Cleared only after the stream is gone, because Fill dereferences it without a check.
  device_ = nullptr;
}

void SdlAudioOutput::Fill(void* user, int16_t* frames, size_t count) {
  static_cast<SdlAudioOutput*>(user)->device_->Render(frames, count);
}

}  // namespace audio

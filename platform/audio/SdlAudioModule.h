#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/PlaybackDevices.h"

namespace audio {

// An SDL audio device open for 16-bit stereo, pulling its frames from a callback on SDL's audio
// thread until it is destroyed.
class AudioStream {
 public:
  using Fill = void (*)(void* user, int16_t* frames, size_t count);
  virtual ~AudioStream() = default;
};

// The SDL audio module's table: SDL's audio subsystem is loaded with the module, when the first
// sound output starts or the playback devices are first listed.
struct SdlAudioModule {
  // Opens the device (empty name: the system's default) at `rate`, playing at once; null with
  // why when it cannot.
  std::unique_ptr<AudioStream> (*open)(const std::string& deviceName, uint32_t rate,
                                       AudioStream::Fill fill, void* user, std::string* why);
  std::unique_ptr<PlaybackDevices> (*playbackDevices)();
  // Whether the sound library's own complaints reach standard error.
  void (*showLibraryMessages)(bool shown);
};

// The module, loaded on the first call, its library's own messages shown only as the engine's
// option says; null with why without it.
const SdlAudioModule* SdlAudio(std::string* why);

}  // namespace audio

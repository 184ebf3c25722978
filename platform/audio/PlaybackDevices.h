#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace audio {

// The playback devices of the system, where an output may play: the default device first (its
// name empty: whichever device the system plays on), then every device the system lists.
class PlaybackDevices {
 public:
  struct Device {
    std::string name;         // empty: the system's default
    std::string description;  // what the system calls it
  };

  virtual ~PlaybackDevices() = default;
  // The system's sound driver the devices belong to ("pulseaudio", "alsa", ...).
  virtual std::string Driver() = 0;
  virtual std::vector<Device> List() = 0;
  // Whether the device opens for 16-bit stereo output (it is closed again at once).
  virtual bool CanOpen(const std::string& name) = 0;
  // What the device plays without converting; nothing when that cannot be read.
  virtual std::optional<PlaybackFormat> Format(const std::string& name) = 0;
};

}  // namespace audio

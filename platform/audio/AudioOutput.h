#pragma once

namespace audio {

class MixerDevice;

// Where the mixed sound goes: an output pulls frames from the mixer device at the device's
// output rate, on its own thread, from Start until Stop.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // False when the output cannot play (no sound card, no driver).
  [[nodiscard]] virtual bool Start(MixerDevice& device) = 0;
  virtual void Stop() = 0;
  virtual const char* Name() const = 0;
};

}  // namespace audio

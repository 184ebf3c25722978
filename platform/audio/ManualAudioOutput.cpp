/*
 * Renders stereo samples on the caller's thread; a pull without a started device gives silence but
 * still counts and records.
 */
#include "platform/audio/ManualAudioOutput.h"

#include "platform/audio/MixerDevice.h"

namespace audio {

std::vector<int16_t> ManualAudioOutput::Pull(size_t frames) {
  std::vector<int16_t> out(frames * 2, 0);
  if (device_ != nullptr && frames > 0) device_->Render(out.data(), frames);
  pulledFrames += frames;
  if (recording) record.insert(record.end(), out.begin(), out.end());
  return out;
}

}  // namespace audio

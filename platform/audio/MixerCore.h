#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace audio {

class Voice;

// The part of the mixer device that its voices share and that outlives the device while any
// voice is left: the list of voices the render pass walks, the focus state and the output rate.
class MixerCore {
 public:
  void Add(Voice* voice);
  void Remove(Voice* voice);

  std::mutex voicesMutex;
  std::vector<Voice*> voices;
  std::atomic<bool> focused{true};
  std::atomic<uint32_t> outputRate{44100};
};

}  // namespace audio

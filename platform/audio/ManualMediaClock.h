#pragma once

#include <cstdint>

namespace os {
class TimerService;
}

namespace audio {

class ManualAudioOutput;

// The clock of sound tests: it moves a manually driven timer service and a manual output
// together, pulling the sound up to each moment a timer falls due before that timer's callback
// runs, so refills, fades and the mixed frames follow one another as they would in real time,
// the same on every run.
class ManualMediaClock {
 public:
  ManualMediaClock(os::TimerService& timers, ManualAudioOutput& output, uint32_t outputRate);

  void Advance(uint64_t milliseconds);
  uint64_t Now() const;

 private:
  void PullTo(uint64_t milliseconds);

  os::TimerService& timers_;
  ManualAudioOutput& output_;
  const uint32_t rate_;
  const uint64_t startMs_;
  uint64_t pulled_ = 0;
};

}  // namespace audio

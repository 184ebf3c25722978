/*
 * Splits each Advance at the due times of the timers and turns elapsed milliseconds into frames to
 * pull.
 */
#include "platform/audio/ManualMediaClock.h"

#include "platform/audio/ManualAudioOutput.h"
#include "platform/os/TimerService.h"

namespace audio {

ManualMediaClock::ManualMediaClock(os::TimerService& timers, ManualAudioOutput& output,
                                   uint32_t outputRate)
    : timers_(timers), output_(output), rate_(outputRate), startMs_(timers.Now()) {}

uint64_t ManualMediaClock::Now() const {
  return timers_.Now();
}

void ManualMediaClock::PullTo(uint64_t milliseconds) {
  // Counted from the start so that rounding does not add up: at 44100 Hz, 15 ms is 661 frames and
  // 30 ms is 1323, so the second pull takes 662.
  const uint64_t due = (milliseconds - startMs_) * rate_ / 1000;
  if (due > pulled_) output_.Pull(static_cast<size_t>(due - pulled_));
  pulled_ = due;
}

void ManualMediaClock::Advance(uint64_t milliseconds) {
  const uint64_t target = timers_.Now() + milliseconds;
  for (;;) {
    const auto next = timers_.NextDue();
    if (!next || *next > target) break;
    PullTo(*next);
    timers_.AdvanceTo(*next);
  }
  PullTo(target);
  timers_.AdvanceTo(target);
}

}  // namespace audio

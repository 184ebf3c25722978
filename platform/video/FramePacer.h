#pragma once

#include <chrono>
#include <functional>

namespace video {

// The one place where presenting waits. The device never waits for the display; the windowed
// presenter runs every shown frame through a pacer so that frame-counted transitions take the
// time of a display of about 60 frames a second. Headless runs do not pace.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  using SleepUntil = std::function<void(Clock::time_point)>;

  // frameRate <= 0 disables pacing. The sleep function is injectable for tests.
  explicit FramePacer(double frameRate = 60.0, SleepUntil sleepUntil = {});

  // Waits until the next frame is due. A caller that fell behind by more than a frame starts
  // counting again from now instead of rushing to catch up.
  void Wait(Clock::time_point now = Clock::now());
  Clock::duration interval() const { return interval_; }

 private:
  Clock::duration interval_{};
  Clock::time_point next_{};
  SleepUntil sleepUntil_;
};

}  // namespace video

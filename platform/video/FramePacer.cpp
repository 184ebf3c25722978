#include "platform/video/FramePacer.h"

#include <thread>

namespace video {

FramePacer::FramePacer(double frameRate, SleepUntil sleepUntil)
    : sleepUntil_(std::move(sleepUntil)) {
  if (frameRate > 0) {
    interval_ =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / frameRate));
  }
  if (!sleepUntil_) sleepUntil_ = [](Clock::time_point t) { std::this_thread::sleep_until(t); };
}

void FramePacer::Wait(Clock::time_point now) {
  if (interval_ == Clock::duration::zero()) return;
  if (next_ == Clock::time_point{} || now > next_ + interval_) {
    next_ = now + interval_;
    return;
  }
  if (now < next_) sleepUntil_(next_);
  next_ += interval_;
}

}  // namespace video

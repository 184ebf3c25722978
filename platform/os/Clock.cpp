/*
 * Reads CLOCK_MONOTONIC for the system clock and keeps one process-wide pointer to the clock in
 * use, where null stands for the system clock.
 */
#include "platform/os/Clock.h"

#include <time.h>

namespace os {
namespace {

uint64_t MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

SystemClock& TheSystemClock() {
  static SystemClock clock;
  return clock;
}

std::atomic<Clock*> current{nullptr};

}  // namespace

uint32_t SystemClock::TickCount() const {
  // The cast keeps the low 32 bits, so the tick returns to 0 after 4294967295, about 49.7 days.
  return static_cast<uint32_t>(MonotonicNanoseconds() / 1'000'000);
}

uint64_t SystemClock::Counter() const {
  return MonotonicNanoseconds();
}

Clock& CurrentClock() {
  Clock* clock = current.load(std::memory_order_acquire);
  return clock ? *clock : TheSystemClock();
}

void SetCurrentClock(Clock* clock) {
  current.store(clock, std::memory_order_release);
}

}  // namespace os

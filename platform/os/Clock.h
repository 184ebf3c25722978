#pragma once

#include <atomic>
#include <cstdint>

namespace os {

// The system's clocks: a millisecond tick that wraps as an unsigned 32-bit count (the engine's
// timers subtract ticks and rely on the wrap), and a high-resolution counter. Both run from an
// arbitrary start and never go backwards. Implementations are safe to call from any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds, modulo 2^32.
  virtual uint32_t TickCount() const = 0;
  // High-resolution counter in units of 1 / CounterFrequency() seconds.
  virtual uint64_t Counter() const = 0;
  virtual uint64_t CounterFrequency() const = 0;
};

// CLOCK_MONOTONIC in nanoseconds.
class SystemClock final : public Clock {
 public:
  uint32_t TickCount() const override;
  uint64_t Counter() const override;
  uint64_t CounterFrequency() const override { return 1'000'000'000; }
};

// A clock that moves only when told to, for tests. Counts nanoseconds.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint64_t startNanoseconds = 0) : nanoseconds_(startNanoseconds) {}

  uint32_t TickCount() const override {
    return static_cast<uint32_t>(nanoseconds_.load() / 1'000'000);
  }
  uint64_t Counter() const override { return nanoseconds_.load(); }
  uint64_t CounterFrequency() const override { return 1'000'000'000; }

  void AdvanceMilliseconds(uint64_t ms) { nanoseconds_ += ms * 1'000'000; }
  void AdvanceNanoseconds(uint64_t ns) { nanoseconds_ += ns; }

 private:
  std::atomic<uint64_t> nanoseconds_;
};

// The clock every engine service reads: the system clock unless a test installed another.
Clock& CurrentClock();
// Installs clock (not owned; it must outlive its use), or the system clock again for null.
void SetCurrentClock(Clock* clock);

// CurrentClock().TickCount(): the engine's millisecond tick.
inline uint32_t TickCount() {
  return CurrentClock().TickCount();
}

}  // namespace os

/*
 * Checks the clocks' nanosecond counter and the 32-bit millisecond tick derived from it, on a
 * clock moved by hand, on the replaceable current clock and on the system's.
 */
#include <gtest/gtest.h>

#include "platform/os/Clock.h"

namespace {

TEST(ClockTest, ManualClockTickWrapsAsUnsigned32) {
  const uint64_t nearWrap = (uint64_t{1} << 32) - 5;  // milliseconds
  os::ManualClock clock(nearWrap * 1'000'000);
  uint32_t before = clock.TickCount();
  EXPECT_EQ(before, 0xFFFFFFFBu);
  clock.AdvanceMilliseconds(10);
  EXPECT_EQ(clock.TickCount(), 5u);
  EXPECT_EQ(clock.TickCount() - before, 10u);  // elapsed time survives the wrap
  // One nanosecond short of a millisecond: the tick rounds down and stays 5, while the counter
  // keeps the remainder.
  clock.AdvanceNanoseconds(999'999);
  EXPECT_EQ(clock.TickCount(), 5u);
  EXPECT_EQ(clock.Counter(), (nearWrap + 10) * 1'000'000 + 999'999);
}

TEST(ClockTest, CurrentClockCanBeReplacedAndRestored) {
  os::ManualClock manual(7'000'000);
  os::SetCurrentClock(&manual);
  EXPECT_EQ(&os::CurrentClock(), &manual);
  EXPECT_EQ(os::TickCount(), 7u);
  // The manual clock is a local, so it must be uninstalled before the test returns.
  os::SetCurrentClock(nullptr);
  EXPECT_NE(&os::CurrentClock(), &manual);
}

TEST(ClockTest, SystemClockDoesNotGoBackwards) {
  os::SystemClock clock;
  uint64_t a = clock.Counter();
  uint64_t b = clock.Counter();
  EXPECT_LE(a, b);
  EXPECT_EQ(clock.CounterFrequency(), 1'000'000'000u);
  EXPECT_EQ(clock.TickCount(), static_cast<uint32_t>(clock.Counter() / 1'000'000));
}

}  // namespace

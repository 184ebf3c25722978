/*
 * Number helpers of the effects: random values on a grid of whole hundredths, a timeout test on
 * the tick counter and a float-to-byte conversion.
 */
#include "pmx47/graphics/cEffect/EffectRandom.h"

#include <cmath>
#include <cstdlib>

#include "platform/os/Clock.h"

namespace {

int64_t Hundredths(float v) {
  const double scaled = std::trunc(static_cast<double>(v) * 100.0);
  // Values beyond any sensible range stop short of overflowing the arithmetic below.
  if (!(scaled > -1e15)) return static_cast<int64_t>(-1e15);
  if (!(scaled < 1e15)) return static_cast<int64_t>(1e15);
  return static_cast<int64_t>(scaled);
}

}  // namespace

float RandomRange(float upper, float lower) {
  if (lower > upper || (lower == 0.0f && upper == 0.0f)) return 0.0f;
  const int64_t lo = Hundredths(lower), hi = Hundredths(upper);
  if (hi < lo) return 0.0f;
  // The + 1 keeps the upper bound reachable: -0.5 to 0.5 gives lo -50, hi 50 and a remainder of 0
  // to 100.
  const int64_t r = lo + static_cast<int64_t>(std::rand()) % (hi - lo + 1);
  return static_cast<float>(r) / 100.0f;
}

bool TimerElapsed(uint32_t start, int32_t interval) {
  // Unsigned subtraction survives a wrap of the counter: start 0xFFFFFFF0 and now 0x10 give 32.
  const uint32_t elapsed = os::TickCount() - start;
  return static_cast<int64_t>(elapsed) > interval;
}

uint32_t ColorByte(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

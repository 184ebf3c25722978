#include "pmx47/base/QueryMilliseconds.h"

#include "platform/os/Clock.h"

double QueryMilliseconds() {
  const os::Clock& clock = os::CurrentClock();
  uint64_t counter = clock.Counter();
  uint64_t frequency = clock.CounterFrequency();
  if (frequency == 0) return 0;
  // Whole seconds and the remainder apart, so large counters keep their precision.
  return static_cast<double>(counter / frequency) * 1000.0 +
         static_cast<double>(counter % frequency) * 1000.0 / static_cast<double>(frequency);
}

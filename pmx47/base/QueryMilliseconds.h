#pragma once

// Milliseconds since an arbitrary start, from the high-resolution counter of the current clock
// (a test's manual clock when one is installed).
double QueryMilliseconds();

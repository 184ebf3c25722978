#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// A script or game float as int32: truncated toward zero, clamped to the int32 range, NaN as 0
// (a plain conversion of an out-of-range value is undefined).
inline int32_t TruncateToInt32(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Two's complement wrap of a 64-bit result to 32 bits, as 32-bit machine arithmetic gives.
inline int32_t WrapToInt32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

#pragma once

#include <cstdint>

// Int arithmetic of the array and scan statements: results wrap to 32 bits, division by zero
// keeps the dividend and the remainder by zero is 0 (as the expression operators do), and the
// most negative value divided by -1 wraps to itself.
namespace wrapping {

inline int32_t Wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
inline int32_t Divide(int64_t l, int64_t r) {
  return r == 0 ? Wrap(l) : Wrap(l / r);
}
inline int32_t Remainder(int64_t l, int64_t r) {
  return r == 0 ? 0 : Wrap(l % r);
}

}  // namespace wrapping

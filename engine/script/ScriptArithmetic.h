#pragma once

// The value rules of script expressions, shared by the operand evaluator and the compiled
// expressions: int arithmetic wraps at 32 bits, float to int truncates (NaN gives 0, values
// beyond the range saturate), truth of an int or float is a value of at least 1, and an element
// outside its variable is the array-range runtime error (a slot of a reference that points
// nowhere, the unbound-reference error).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/script/RuntimeError.h"
#include "engine/script/Variable.h"
#include "engine/script/WrappingInt.h"

namespace arith {

// Float to int, truncating toward zero; NaN gives 0 and values beyond the int range saturate.
inline int32_t Trunc(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(f);
}

using wrapping::Wrap;

inline int32_t AddWrap(int32_t a, int32_t b) {
  return Wrap(int64_t{a} + b);
}
inline int32_t SubWrap(int32_t a, int32_t b) {
  return Wrap(int64_t{a} - b);
}
inline int32_t MulWrap(int32_t a, int32_t b) {
  return Wrap(int64_t{a} * b);
}
// Truncating division; the most negative value divided by -1 wraps to itself.
inline int32_t DivWrap(int32_t a, int32_t b) {
  return Wrap(int64_t{a} / b);
}
inline int32_t RemWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(int64_t{a} % b);
}
inline int32_t ShiftLeftWrap(int32_t a, int32_t b) {
  return Wrap(static_cast<int64_t>(static_cast<uint32_t>(a) << (b & 31)));
}
inline int32_t ShiftRight(int32_t a, int32_t b) {
  return a >> (b & 31);
}

inline uint8_t Nz(int64_t v) {
  return v != 0 ? 1 : 0;
}
inline uint8_t Nz(float v) {
  return v != 0.0f ? 1 : 0;
}
inline bool TruthInt(int32_t v) {
  return v >= 1;
}
inline bool TruthFloat(float v) {
  return v >= 1.0f;
}

// Element `index` of `v` cannot be reached: it lies outside the variable, or it is a slot of a
// reference that was never bound (a reference parameter that got no argument), which is named
// as such rather than as an index beyond the array.
template <spt::ValueType VT>
[[noreturn]] void ElementError(const Variable<VT>& v, int64_t index) {
  const int index32 = static_cast<int>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX));
  if (v.IsReference() && index >= 0 && index < static_cast<int64_t>(v.elements.size()) &&
      v.elements[static_cast<size_t>(index)] == nullptr) {
    FatalRuntimeError(Msg(RuntimeMessage::UnboundReference), v.name.c_str(), index32);
  }
  FatalRuntimeError(Msg(RuntimeMessage::ArrayRange), v.name.c_str(), index32, v.count);
}

}  // namespace arith

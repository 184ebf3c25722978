#pragma once

#include <cstdint>

// A bounded integer: value, minimum, maximum (both inclusive) and a quiet flag. Assign refuses
// values outside the bounds and reports them on the debug output unless quiet.
struct AreaValue {
  int32_t value = 0;
  int32_t min = 0;
  int32_t max = 0;
  int32_t quiet = 0;

  bool Assign(int32_t v);
};

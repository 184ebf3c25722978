#pragma once

#include <cstdint>

// The scripts' random numbers: the classic C runtime generator with values 0 to 32767, so that a
// seed gives the same sequence as the games were written against. Script thread only.
class ScriptRandom {
 public:
  static constexpr int32_t kMax = 32767;

  void Seed(uint32_t seed) { state_ = seed; }
  int32_t Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int32_t>((state_ >> 16) & 0x7FFF);
  }
  // A value in [min, max] (max >= min) as rand() % (max + 1 - min) + min, computed without
  // overflow for every pair of int bounds.
  int32_t Between(int32_t min, int32_t max) {
    const int64_t span = int64_t{max} + 1 - min;
    return static_cast<int32_t>(Next() % span + min);
  }

 private:
  uint32_t state_ = 1;
};

#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// A float value that moves by a step between a minimum and a maximum: the progress, angles and
// fades of the transitions.
class EffectRange {
 public:
  EffectRange() = default;
  EffectRange(float minimum, float maximum, float step, float value) {
    Init(minimum, maximum, step, value);
  }

  // Leaves the value as it is.
  void Init(float minimumValue, float maximumValue, float stepValue) {
    minimum = minimumValue;
    maximum = maximumValue;
    step = stepValue;
  }
  void Init(float minimumValue, float maximumValue, float stepValue, float newValue) {
    Init(minimumValue, maximumValue, stepValue);
    Set(newValue);
  }
  void Set(float newValue) { value = Clamp(newValue); }
  void Add() { Set(value + step); }
  void Subtract() { Set(value - step); }
  // Whether adding or subtracting the step carries the value all the way to `end`: a step too
  // small for the float precision of the largest value on the way (0.01 + 1e-10 is 0.01) would
  // leave the value stuck short of it.
  bool StepReaches(float end) const {
    const float largest = std::max(std::fabs(value), std::fabs(end));
    return largest + std::fabs(step) != largest;
  }
  // Past either end the value jumps to the other end (it is not taken modulo the range).
  void WrapAdd() {
    value += step;
    if (value < minimum) value = maximum;
    if (value > maximum) value = minimum;
  }
  float ClampedDifference(float x) const { return Clamp(value - x); }
  float Get() const { return value; }

  float minimum = 0, maximum = 0, value = 0, step = 0;

 private:
  float Clamp(float v) const {
    if (minimum > v) v = minimum;
    if (maximum < v) v = maximum;
    return v;
  }
};

// The integer form, for the pixel counts of the picture-tube transition.
class EffectIntRange {
 public:
  void Init(int32_t minimumValue, int32_t maximumValue, int32_t stepValue, int32_t newValue) {
    minimum = minimumValue;
    maximum = maximumValue;
    step = stepValue;
    value = newValue;
  }
  void Set(int64_t newValue) {
    if (minimum > newValue) newValue = minimum;
    if (maximum < newValue) newValue = maximum;
    value = static_cast<int32_t>(newValue);
  }
  void Add() { Set(int64_t{value} + step); }
  void Subtract() { Set(int64_t{value} - step); }
  int32_t Get() const { return value; }

  int32_t minimum = 0, maximum = 0, value = 0, step = 0;
};

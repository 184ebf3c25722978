#pragma once

#include <cstdint>

// A random value in [lower, upper] in steps of 0.01 from the C runtime generator (which the
// script thread seeds); 0 when lower > upper or both are 0.
float RandomRange(float upper, float lower);

// True when more than `interval` milliseconds of the engine clock have passed since `start`.
bool TimerElapsed(uint32_t start, int32_t interval);

// A colour byte from a value in 0..1, truncated (0.999 gives 254); out-of-range values stop at
// 0 and 255.
uint32_t ColorByte(float value);

// The vertex colour with its alpha byte replaced.
inline uint32_t WithAlpha(uint32_t argb, uint32_t alphaByte) {
  return (argb & 0x00FFFFFFu) | (alphaByte << 24);
}

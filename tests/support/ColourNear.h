#pragma once

#include <cstdint>
#include <cstdlib>

// Whether two 0xRRGGBB colours agree within `tolerance` levels on each of the three channels
// (pictures drawn by a device differ from the exact colour by rounding).
inline bool ColourNear(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

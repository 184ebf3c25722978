#pragma once

#include <algorithm>
#include <cstdint>

namespace gdi {

// A colour as GDI takes it: 0x00BBGGRR (red in the low byte).
using ColorRef = uint32_t;

constexpr ColorRef MakeColorRef(uint32_t red, uint32_t green, uint32_t blue) {
  return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}
constexpr uint32_t RedOf(ColorRef c) {
  return c & 0xFF;
}
constexpr uint32_t GreenOf(ColorRef c) {
  return (c >> 8) & 0xFF;
}
constexpr uint32_t BlueOf(ColorRef c) {
  return (c >> 16) & 0xFF;
}
// The same colour as an opaque 0xAARRGGBB pixel.
constexpr uint32_t ToArgb(ColorRef c) {
  return 0xFF000000u | (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c);
}

// A rectangle in device pixels; right and bottom exclusive.
struct GdiRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr int32_t Width() const { return right - left; }
  constexpr int32_t Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return left >= right || top >= bottom; }
  constexpr GdiRect Intersect(const GdiRect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  }
  friend constexpr bool operator==(const GdiRect&, const GdiRect&) = default;
};

enum class BackgroundMode { kTransparent = 1, kOpaque = 2 };

}  // namespace gdi

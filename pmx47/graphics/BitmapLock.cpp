/*
 * Turns image or rectangle coordinates into addresses inside locked pixels, hiding whether rows
 * are stored top or bottom first.
 */
#include "pmx47/graphics/BitmapLock.h"

uint8_t* BitmapLock::PixelAddress(int32_t x, int32_t y, bool fromBase) const {
  if (base == nullptr) {
    return nullptr;
  }
  if (!fromBase) {
    // Relative to the locked rectangle's top-left pixel.
    if (x < 0 || y < 0 || x >= rect.Width() || y >= rect.Height()) {
      return nullptr;
    }
    x += rect.left;
    y += rect.top;
  }
  if (x < 0 || y < 0 || x >= width || y >= height) {
    return nullptr;
  }
  // In a bottom-up image of height 4, displayed row 1 is stored row 2; 64-bit arithmetic keeps row
  // times stride from overflowing.
  const int64_t storedRow = bottomUp ? height - 1 - y : y;
  return base + storedRow * stride + static_cast<int64_t>(x) * BytesPerPixel();
}

uint8_t* BitmapLock::NextRow(int32_t n) {
  current += static_cast<int64_t>(n) * RowStep();
  return current;
}

uint8_t* BitmapLock::RectRow(int32_t y) const {
  return PixelAddress(0, y, /*fromBase=*/false);
}

void BitmapLock::Clear() {
  *this = BitmapLock();
}

/*
 * Shrinks one locked 32-bit bitmap into another by giving each destination pixel the average of
 * the source block it covers. The block size is the ratio of the two sizes and may be fractional.
 * Enlarging on either axis, an empty destination, another depth or an unlocked bitmap is refused
 * before anything is written.
 */
#include "engine/commands/AverageShrink.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

uint32_t ReadPixel(const BitmapLock& lock, int32_t x, int32_t y) {
  uint32_t v = 0;
  std::memcpy(&v, lock.RectRow(y) + static_cast<std::ptrdiff_t>(x) * 4, 4);
  return v;
}

// The average of the source block [x0, x0 + sx) by [y0, y0 + sy), cut to the rectangle.
uint32_t BlockAverage(const BitmapLock& source, float x0, float y0, float sx, float sy) {
  uint32_t sums[4] = {};
  uint32_t count = 0;
  const int32_t width = source.rect.Width(), height = source.rect.Height();
  // The start is truncated and the end takes in any pixel that begins before it, so blocks can
  // share pixels: shrinking 5 to 2 averages pixels 0-2, then 2-4.
  for (int32_t y = static_cast<int32_t>(y0); y < height && static_cast<float>(y) < y0 + sy; ++y) {
    for (int32_t x = static_cast<int32_t>(x0); x < width && static_cast<float>(x) < x0 + sx; ++x) {
      const uint32_t p = ReadPixel(source, x, y);
      for (int c = 0; c < 4; ++c) sums[c] += (p >> (8 * c)) & 0xFF;
      ++count;
    }
  }
  // Guards the division when the block holds no pixel.
  if (count == 0) return 0;
  uint32_t out = 0;
  // Each channel, alpha included, is averaged separately and rounded down.
  for (int c = 0; c < 4; ++c) out |= (sums[c] / count) << (8 * c);
  return out;
}

}  // namespace

bool AverageShrink(const BitmapLock& source, BitmapLock& destination) {
  if (!source.IsLocked() || !destination.IsLocked() || source.bitsPerPixel != 32 ||
      destination.bitsPerPixel != 32) {
    return false;
  }
  const int32_t dw = destination.rect.Width(), dh = destination.rect.Height();
  const int32_t sw = source.rect.Width(), sh = source.rect.Height();
  if (dw <= 0 || dh <= 0 || sw < dw || sh < dh) return false;
  const float sx = static_cast<float>(sw) / static_cast<float>(dw);
  const float sy = static_cast<float>(sh) / static_cast<float>(dh);
  float fy = 0;
  for (int32_t y = 0; y < dh; ++y, fy += sy) {
    uint8_t* row = destination.RectRow(y);
    float fx = 0;
    for (int32_t x = 0; x < dw; ++x, fx += sx) {
      const uint32_t p = BlockAverage(source, fx, fy, sx, sy);
      std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &p, 4);
    }
  }
  return true;
}

#pragma once

#include <cstdint>
#include <vector>

namespace kvr::tools {

// One picture of a cursor file: ARGB pixels, top row first, and its hot spot. Stored with
// `bits` per pixel (1, 4 or 8 with a palette of the picture's colours, 24 or 32); pixels with
// alpha below 128 are masked out (32 bits keep their alpha as well).
struct CursorPictureSpec {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t hotX = 0;
  uint16_t hotY = 0;
  std::vector<uint32_t> argb;
  uint16_t bits = 32;
};

// A static cursor file (".cur") holding the pictures in order. Empty when a picture's size
// does not match its pixels, its side is outside 1 to 256, or it has more colours than its
// palette holds.
std::vector<uint8_t> WriteCursorFile(const std::vector<CursorPictureSpec>& pictures);
// An animated cursor file (".ani"): one frame per picture, each a cursor of its own, shown
// `jiffies` sixtieths of a second each.
std::vector<uint8_t> WriteAnimatedCursorFile(const std::vector<CursorPictureSpec>& frames,
                                             uint32_t jiffies);

}  // namespace kvr::tools

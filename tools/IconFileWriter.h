#pragma once

#include <cstdint>
#include <vector>

namespace kvr::tools {

// One picture of an icon file: ARGB pixels, top row first. 32-bit pictures keep their alpha;
// 24-bit and 4-bit ones store the colour (4-bit: the first 16 distinct colours, others as the
// first) and take transparency from the mask: a pixel with alpha below 0x80 is transparent. A
// PNG picture is stored as PNG data.
struct IconPicture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitCount = 32;  // 32, 24 or 4; 0 for PNG
  std::vector<uint32_t> argb;
};

// An ".ico" file of the pictures, in order; empty when a picture's size does not match its
// pixels or exceeds 256 on a side.
std::vector<uint8_t> WriteIconFile(const std::vector<IconPicture>& pictures);

}  // namespace kvr::tools

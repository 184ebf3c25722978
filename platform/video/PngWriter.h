#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace video {

// Writes 32-bit pixels (bytes B, G, R, A; rows top to bottom) as PNG.
class PngWriter {
 public:
  // Encodes into memory; with `alpha` false the alpha bytes are dropped.
  static bool Encode(uint32_t width, uint32_t height, int32_t pitch, const uint8_t* pixels,
                     bool alpha, std::vector<uint8_t>* out);
  // Writes a file through a temporary file renamed into place.
  static bool WriteFile(const std::string& path, uint32_t width, uint32_t height, int32_t pitch,
                        const uint8_t* pixels, bool alpha);
};

}  // namespace video

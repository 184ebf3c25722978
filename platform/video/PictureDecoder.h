#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace video {

enum class PictureFileFormat : int32_t { kBmp = 0, kJpg = 1, kTga = 2, kPng = 3, kOther = 8 };

// A decoded picture: 32-bit pixels (bytes B, G, R, A), rows top to bottom, no padding.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  bool hasAlpha = false;
  PictureFileFormat fileFormat = PictureFileFormat::kOther;
  std::vector<uint8_t> pixels;
};

// Decodes PNG (libpng), JPEG (libjpeg-turbo) and TGA (stb_image, these two in the picture module
// that the first such picture loads) from the start of the data;
// bytes after the picture (an animation trailer) are ignored. BMP data is refused: the graphics
// library reads BMP through its own bitmap class. The other formats stb_image knows (PNM, GIF,
// PSD, HDR, PIC) are refused: their packaged readers are not safe on damaged data.
class PictureDecoder {
 public:
  // Pictures wider or taller than this are refused before any pixel memory is taken.
  static constexpr uint32_t kDefaultMaxSide = 8192;

  static std::optional<Picture> Decode(const uint8_t* data, size_t size, std::string* error,
                                       uint32_t maxSide = kDefaultMaxSide);
};

}  // namespace video

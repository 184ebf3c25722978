#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/video/PictureDecoder.h"

namespace video {

// The picture module's table: the JPEG (libjpeg-turbo) and TGA (stb_image) readers, in a module
// of their own that the first such picture loads, so that a start that shows none never maps
// their libraries. Each answers the picture or nullopt with why (when `error` is given).
struct PictureModule {
  std::optional<Picture> (*decodeJpeg)(const uint8_t* data, size_t size, std::string* error,
                                       uint32_t maxSide);
  // TGA and the other formats stb_image reads that PictureDecoder lets through.
  std::optional<Picture> (*decodeStb)(const uint8_t* data, size_t size, std::string* error,
                                      uint32_t maxSide);
};

// False, with why, for a picture side of 0 or above `maxSide`: refused before any pixel memory
// is taken.
inline bool PictureSizeOk(uint32_t width, uint32_t height, uint32_t maxSide, std::string* error) {
  if (width == 0 || height == 0 || width > maxSide || height > maxSide) {
    if (error)
      *error =
          "picture size " + std::to_string(width) + "x" + std::to_string(height) + " out of range";
    return false;
  }
  return true;
}

}  // namespace video

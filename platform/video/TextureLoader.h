#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/video/PictureDecoder.h"
#include "platform/video/VideoDevice.h"

namespace video {

// What a loaded picture was: its own size and format, before power-of-two placement.
struct ImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;
  uint32_t mipLevels = 1;
  Format format = Format::kUnknown;
  int32_t resourceType = 3;  // a texture
  PictureFileFormat fileFormat = PictureFileFormat::kOther;
};

// Makes textures from picture files in memory: the picture is decoded (trailing bytes
// ignored), a texture of the next power-of-two size (square when the device wants it) is
// created, the picture goes to its top-left corner and the rest stays transparent black.
class TextureLoader {
 public:
  // format kUnknown takes A8R8G8B8 for pictures with alpha, else X8R8G8B8.
  static Result CreateFromMemory(VideoDevice& device, const uint8_t* data, size_t size,
                                 uint32_t usage, Format format, Pool pool, ImageInfo* info,
                                 std::shared_ptr<VideoTexture>* out, std::string* error);
  // The same from pixels already decoded.
  static Result CreateFromPicture(VideoDevice& device, const Picture& picture, uint32_t usage,
                                  Format format, Pool pool, std::shared_ptr<VideoTexture>* out);

  // Smallest power of two that is at least n (1 for n <= 1); 0 when n is above 2^31.
  static uint32_t NextPowerOfTwo(uint64_t n);
};

}  // namespace video

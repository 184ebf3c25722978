#include "platform/video/TextureLoader.h"

#include <algorithm>
#include <cstring>

namespace video {

uint32_t TextureLoader::NextPowerOfTwo(uint64_t n) {
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return p > (1ull << 31) ? 0 : static_cast<uint32_t>(p);
}

Result TextureLoader::CreateFromPicture(VideoDevice& device, const Picture& picture, uint32_t usage,
                                        Format format, Pool pool,
                                        std::shared_ptr<VideoTexture>* out) {
  if (out == nullptr || picture.width == 0 || picture.height == 0) return kErrInvalidCall;
  if (format == Format::kUnknown) format = picture.hasAlpha ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
  uint32_t width = NextPowerOfTwo(picture.width), height = NextPowerOfTwo(picture.height);
  if ((device.Caps().textureCaps & texcaps::kSquareOnly) != 0)
    width = height = std::max(width, height);
  std::shared_ptr<VideoTexture> texture;
  if (Result r = device.CreateTexture(width, height, usage, format, pool, &texture); Failed(r)) {
    return r;
  }
  PixelStore& store = texture->pixels();
  const bool sameLayout = format == Format::kA8R8G8B8 || format == Format::kX8R8G8B8;
  for (uint32_t y = 0; y < picture.height; ++y) {
    const uint8_t* from = picture.pixels.data() + static_cast<size_t>(y) * picture.width * 4;
    if (sameLayout) {
      std::memcpy(store.Row(y), from, static_cast<size_t>(picture.width) * 4);
      if (!picture.hasAlpha || format == Format::kX8R8G8B8) {
        for (uint32_t x = 0; x < picture.width; ++x) store.Row(y)[x * 4 + 3] = 255;
      }
      continue;
    }
    for (uint32_t x = 0; x < picture.width; ++x, from += 4) {
      const uint32_t alpha = picture.hasAlpha ? from[3] : 255u;
      store.WriteArgb(x, y, (alpha << 24) | (from[2] << 16) | (from[1] << 8) | from[0]);
    }
  }
  texture->Upload(
      PixelRect{0, 0, static_cast<int32_t>(picture.width), static_cast<int32_t>(picture.height)});
  *out = std::move(texture);
  return kOk;
}

Result TextureLoader::CreateFromMemory(VideoDevice& device, const uint8_t* data, size_t size,
                                       uint32_t usage, Format format, Pool pool, ImageInfo* info,
                                       std::shared_ptr<VideoTexture>* out, std::string* error) {
  const uint32_t maxSide = std::min(device.Caps().maxTextureWidth, device.Caps().maxTextureHeight);
  std::optional<Picture> picture = PictureDecoder::Decode(data, size, error, maxSide);
  if (!picture) return kErrInvalidCall;
  if (Result r = CreateFromPicture(device, *picture, usage, format, pool, out); Failed(r)) {
    return r;
  }
  if (info != nullptr) {
    *info = ImageInfo{};
    info->width = picture->width;
    info->height = picture->height;
    info->format = picture->hasAlpha ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
    info->fileFormat = picture->fileFormat;
  }
  return kOk;
}

}  // namespace video

#include "platform/video/TextureLoader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace video {

uint32_t TextureLoader::NextPowerOfTwo(uint64_t n) {
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return p > (1ull << 31) ? 0 : static_cast<uint32_t>(p);
}

namespace {

// The bytes of a picture converted at a time on its way to the texture: the picture is never
// copied whole.
constexpr size_t kBandBytes = 256u << 10;

// Writes rows [top, top + rows) of `picture` in `format` to `band` (rows `pitch` bytes apart).
void ConvertRows(const Picture& picture, uint32_t top, uint32_t rows, Format format, uint8_t* band,
                 size_t pitch) {
  const bool sameLayout = format == Format::kA8R8G8B8 || format == Format::kX8R8G8B8;
  const bool opaque = !picture.hasAlpha || format == Format::kX8R8G8B8;
  const size_t pictureRow = static_cast<size_t>(picture.width) * 4;
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* from = picture.pixels.data() + (top + y) * pictureRow;
    uint8_t* to = band + y * pitch;
    if (sameLayout) {
      std::memcpy(to, from, pictureRow);
      if (opaque) {
        for (uint32_t x = 0; x < picture.width; ++x) to[x * 4 + 3] = 255;
      }
      continue;
    }
    const int bpp = BytesPerPixel(format);
    for (uint32_t x = 0; x < picture.width; ++x, from += 4) {
      const uint32_t alpha = picture.hasAlpha ? from[3] : 255u;
      ArgbToPixel(format, (alpha << 24) | (from[2] << 16) | (from[1] << 8) | from[0],
                  to + static_cast<size_t>(x) * bpp);
    }
  }
}

}  // namespace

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
  const auto pictureWidth = static_cast<int32_t>(picture.width);
  const size_t pitch = static_cast<size_t>(picture.width) * BytesPerPixel(format);
  // Pixels with their own alpha in a format with alpha are the texture's rows as they stand.
  if (format == Format::kA8R8G8B8 && picture.hasAlpha) {
    const PixelRect whole{0, 0, pictureWidth, static_cast<int32_t>(picture.height)};
    if (Result r = texture->WriteRect(whole, picture.pixels.data(), static_cast<int32_t>(pitch));
        Failed(r)) {
      return r;
    }
    *out = std::move(texture);
    return kOk;
  }
  const auto bandRows = static_cast<uint32_t>(std::max<size_t>(1, kBandBytes / pitch));
  std::vector<uint8_t> band(std::min(bandRows, picture.height) * pitch);
  for (uint32_t top = 0; top < picture.height; top += bandRows) {
    const uint32_t rows = std::min(bandRows, picture.height - top);
    ConvertRows(picture, top, rows, format, band.data(), pitch);
    const PixelRect rect{0, static_cast<int32_t>(top), pictureWidth,
                         static_cast<int32_t>(top + rows)};
    if (Result r = texture->WriteRect(rect, band.data(), static_cast<int32_t>(pitch)); Failed(r)) {
      return r;
    }
  }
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

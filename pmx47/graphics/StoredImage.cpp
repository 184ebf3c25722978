/*
 * Converts between a pixel store and a flat block of memory. Save writes a small header followed
 * by tightly packed rows; Load recognises that header first, then a BMP signature, and hands
 * anything else to the general picture decoder. The stored form keeps the device format, while
 * decoded pictures come out as 32-bit ARGB.
 */
#include "pmx47/graphics/StoredImage.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/video/PictureDecoder.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/ImageEffect.h"
#include "pmx47/graphics/Surface.h"

namespace stored_image {

namespace {

constexpr uint8_t kMagic[4] = {'K', 'V', 'R', 'P'};
constexpr size_t kHeader = 16;

// Writes the lowest byte first, whatever the byte order of the machine: 0x12345678 becomes 78 56
// 34 12. Get32 reverses it.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::optional<video::PixelStore> FromBgra(uint32_t width, uint32_t height, const uint8_t* bgra,
                                          bool alpha) {
  auto store = video::PixelStore::Create(video::Format::kA8R8G8B8, width, height);
  if (!store) return std::nullopt;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = bgra + (static_cast<size_t>(y) * width + x) * 4;
      store->WriteArgb(
          x, y,
          (static_cast<uint32_t>(alpha ? p[3] : 255) << 24) | (p[2] << 16) | (p[1] << 8) | p[0]);
    }
  }
  return store;
}

std::optional<video::PixelStore> FromBmp(const uint8_t* data, size_t size) {
  Bitmap bitmap;
  if (!bitmap.ViewFileImage(std::span<const uint8_t>(data, size))) return std::nullopt;
  auto store =
      video::PixelStore::Create(video::Format::kA8R8G8B8, static_cast<uint32_t>(bitmap.Width()),
                                static_cast<uint32_t>(bitmap.Height()));
  if (!store) return std::nullopt;
  BitmapLockGuard source(&bitmap, Rect());
  if (!source.IsLocked()) return std::nullopt;
  // The lock record keeps a pointer to this layout, so it must live until the copy has run.
  PixelFormat format;
  SetFormatLayout(&format, video::Format::kA8R8G8B8);
  BitmapLock destination;
  const Rect whole(0, 0, bitmap.Width(), bitmap.Height());
  FillLockRecord(&destination, *store, whole, video::LockedRect{store->pitch(), store->data()},
                 &format);
  ImageEffect copy;
  copy.destination = &destination;
  copy.source = &bitmap.GetLock();
  if (!copy.Apply(ImageEffect::kCopy)) return std::nullopt;
  return store;
}

}  // namespace

bool Save(const video::PixelStore& pixels, Buffer* buffer) {
  const size_t rowBytes =
      static_cast<size_t>(pixels.width()) * video::BytesPerPixel(pixels.format());
  if (buffer == nullptr || !buffer->Create(kHeader + rowBytes * pixels.height())) return false;
  uint8_t* out = buffer->GetPointer();
  std::memcpy(out, kMagic, 4);
  Put32(out + 4, pixels.width());
  Put32(out + 8, pixels.height());
  Put32(out + 12, static_cast<uint32_t>(pixels.format()));
  for (uint32_t y = 0; y < pixels.height(); ++y) {
    // Rows are copied one at a time because the store's pitch may be wider than the pixels. A 2 by
    // 2 image at 4 bytes per pixel takes 16 + 2 * 8 = 32 bytes.
    std::memcpy(out + kHeader + y * rowBytes, pixels.Row(y), rowBytes);
  }
  return true;
}

std::optional<video::PixelStore> Load(const uint8_t* data, size_t size) {
  if (data == nullptr) return std::nullopt;
  // The size test comes first so that memcmp and the header reads stay inside the data; shorter
  // input falls through to the picture formats.
  if (size >= kHeader && std::memcmp(data, kMagic, 4) == 0) {
    auto store = video::PixelStore::Create(static_cast<video::Format>(Get32(data + 12)),
                                           Get32(data + 4), Get32(data + 8));
    if (!store) return std::nullopt;
    const size_t rowBytes =
        static_cast<size_t>(store->width()) * video::BytesPerPixel(store->format());
    // Dividing avoids a product that could overflow. With 40-byte rows and height 3, 119 bytes
    // after the header give 2 whole rows and are refused; surplus bytes are ignored.
    if ((size - kHeader) / rowBytes < store->height()) return std::nullopt;
    for (uint32_t y = 0; y < store->height(); ++y) {
      std::memcpy(store->Row(y), data + kHeader + y * rowBytes, rowBytes);
    }
    return store;
  }
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return FromBmp(data, size);
  std::string error;
  auto picture = video::PictureDecoder::Decode(data, size, &error);
  if (!picture) return std::nullopt;
  return FromBgra(picture->width, picture->height, picture->pixels.data(), picture->hasAlpha);
}

}  // namespace stored_image

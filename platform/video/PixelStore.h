#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/video/VideoTypes.h"

namespace video {

// CPU pixels of one surface in its own pixel format, rows top to bottom. Textures and surfaces
// of both devices keep their lockable copy here.
class PixelStore {
 public:
  // Largest side a store accepts; larger requests fail instead of allocating without bound.
  static constexpr uint32_t kMaxSide = 16384;

  PixelStore() = default;
  PixelStore(const PixelStore& other);
  PixelStore& operator=(const PixelStore& other);
  PixelStore(PixelStore&&) noexcept = default;
  PixelStore& operator=(PixelStore&&) noexcept = default;

  // Zero-filled store; nullopt for a format without pixels, a zero side or a side above kMaxSide,
  // or when the memory cannot be had. A large store's pages are the system's zero pages until
  // written: making one costs no pass over its bytes.
  static std::optional<PixelStore> Create(Format format, uint32_t width, uint32_t height);
  // The same without its pixels (HasPixels is false): a device that keeps the pixels elsewhere
  // takes them with AllocatePixels only when the processor needs them.
  static std::optional<PixelStore> CreateWithoutPixels(Format format, uint32_t width,
                                                       uint32_t height);

  Format format() const { return format_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  int32_t pitch() const { return pitch_; }
  uint8_t* data() {
    zero_ = false;
    return bytes_.get();
  }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  // Bytes the store takes with its pixels present, whether or not they are.
  size_t Footprint() const { return static_cast<size_t>(pitch_) * height_; }
  uint8_t* Row(uint32_t y) { return data() + static_cast<size_t>(y) * pitch_; }
  const uint8_t* Row(uint32_t y) const { return data() + static_cast<size_t>(y) * pitch_; }
  // True while nothing could have written a byte since Create (every byte is still zero): a
  // device can then clear its own copy instead of reading this one.
  bool StillZero() const { return zero_; }

  // A pixel as 0xAARRGGBB; formats without alpha read alpha 255.
  uint32_t ReadArgb(uint32_t x, uint32_t y) const;
  void WriteArgb(uint32_t x, uint32_t y, uint32_t argb);
  void Fill(uint32_t argb);

  // A store may give its pixels back while they live elsewhere (on the GL side) and take a
  // zero-filled set again before they are read; its format and size stay.
  bool HasPixels() const { return bytes_ != nullptr; }
  void ReleasePixels();
  void AllocatePixels();

  // Copies a rectangle, converting the format; when the sizes differ it samples the nearest
  // pixel, or with `linear` blends the four nearest inside the source rectangle. Both
  // rectangles must lie inside their stores.
  static void CopyRect(const PixelStore& src, const PixelRect& srcRect, PixelStore& dst,
                       const PixelRect& dstRect, bool linear = false);

 private:
  // Takes Footprint() zero bytes; false when the memory cannot be had.
  [[nodiscard]] bool TakeZeroPages();

  Format format_ = Format::kUnknown;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  int32_t pitch_ = 0;
  struct Free {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uint8_t, Free> bytes_;
  size_t size_ = 0;
  bool zero_ = false;
};

// Converts one pixel of the given format to 0xAARRGGBB and back.
uint32_t PixelToArgb(Format format, const uint8_t* pixel);
void ArgbToPixel(Format format, uint32_t argb, uint8_t* pixel);

// True when the rectangle lies inside (0, 0, width, height) and is not empty.
bool RectInside(const PixelRect& rect, uint32_t width, uint32_t height);

}  // namespace video

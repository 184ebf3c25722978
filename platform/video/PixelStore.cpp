#include "platform/video/PixelStore.h"

#include <cstring>

namespace video {

int BytesPerPixel(Format format) {
  switch (format) {
    case Format::kA8R8G8B8:
    case Format::kX8R8G8B8:
      return 4;
    case Format::kR5G6B5:
    case Format::kX1R5G5B5:
    case Format::kA4R4G4B4:
      return 2;
    case Format::kA8:
      return 1;
    default:
      return 0;
  }
}

namespace {

uint32_t Expand(uint32_t value, int bits) {
  // Replicates the top bits so that the largest value becomes 255.
  uint32_t v = value << (8 - bits);
  return v | (v >> bits);
}

uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

uint32_t PixelToArgb(Format format, const uint8_t* p) {
  switch (format) {
    case Format::kA8R8G8B8:
      return static_cast<uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) |
             (static_cast<uint32_t>(p[3]) << 24);
    case Format::kX8R8G8B8:
      return static_cast<uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) | 0xFF000000u;
    case Format::kR5G6B5: {
      uint32_t v = Load16(p);
      return 0xFF000000u | (Expand(v >> 11, 5) << 16) | (Expand((v >> 5) & 63, 6) << 8) |
             Expand(v & 31, 5);
    }
    case Format::kX1R5G5B5: {
      uint32_t v = Load16(p);
      return 0xFF000000u | (Expand((v >> 10) & 31, 5) << 16) | (Expand((v >> 5) & 31, 5) << 8) |
             Expand(v & 31, 5);
    }
    case Format::kA4R4G4B4: {
      uint32_t v = Load16(p);
      return (((v >> 12) & 15) * 0x11u << 24) | (((v >> 8) & 15) * 0x11u << 16) |
             (((v >> 4) & 15) * 0x11u << 8) | ((v & 15) * 0x11u);
    }
    case Format::kA8:
      return static_cast<uint32_t>(p[0]) << 24;
    default:
      return 0;
  }
}

void ArgbToPixel(Format format, uint32_t argb, uint8_t* p) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  switch (format) {
    case Format::kA8R8G8B8:
    case Format::kX8R8G8B8:
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      p[3] = static_cast<uint8_t>(format == Format::kA8R8G8B8 ? a : 255);
      return;
    case Format::kR5G6B5:
      Store16(p, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
      return;
    case Format::kX1R5G5B5:
      Store16(p, 0x8000u | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
      return;
    case Format::kA4R4G4B4:
      Store16(p, ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
      return;
    case Format::kA8:
      p[0] = static_cast<uint8_t>(a);
      return;
    default:
      return;
  }
}

bool RectInside(const PixelRect& rect, uint32_t width, uint32_t height) {
  return !rect.IsEmpty() && rect.left >= 0 && rect.top >= 0 &&
         static_cast<int64_t>(rect.right) <= width && static_cast<int64_t>(rect.bottom) <= height;
}

std::optional<PixelStore> PixelStore::Create(Format format, uint32_t width, uint32_t height) {
  std::optional<PixelStore> store = CreateWithoutPixels(format, width, height);
  if (!store || !store->TakeZeroPages()) return std::nullopt;
  return store;
}

std::optional<PixelStore> PixelStore::CreateWithoutPixels(Format format, uint32_t width,
                                                          uint32_t height) {
  int bpp = BytesPerPixel(format);
  if (bpp == 0 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    return std::nullopt;
  }
  PixelStore store;
  store.format_ = format;
  store.width_ = width;
  store.height_ = height;
  store.pitch_ = static_cast<int32_t>(width) * bpp;
  return store;
}

bool PixelStore::TakeZeroPages() {
  // calloc hands out fresh pages for large blocks without writing them: the first write to a
  // page is what makes it resident, so a store that is only partly drawn (a glyph atlas) never
  // pays for the rest.
  size_ = Footprint();
  bytes_.reset(static_cast<uint8_t*>(std::calloc(size_, 1)));
  zero_ = bytes_ != nullptr;
  if (!bytes_) size_ = 0;
  return bytes_ != nullptr;
}

void PixelStore::ReleasePixels() {
  bytes_.reset();
  size_ = 0;
  zero_ = false;
}

void PixelStore::AllocatePixels() {
  if (!TakeZeroPages()) std::abort();  // as a failed std::vector allocation would end the process
}

PixelStore::PixelStore(const PixelStore& other)
    : format_(other.format_),
      width_(other.width_),
      height_(other.height_),
      pitch_(other.pitch_),
      size_(other.size_),
      zero_(other.zero_) {
  if (other.size_ == 0) return;
  bytes_.reset(static_cast<uint8_t*>(std::calloc(size_, 1)));
  if (!bytes_) std::abort();  // as a std::vector copy would end the process
  if (!zero_) std::memcpy(bytes_.get(), other.bytes_.get(), size_);
}

PixelStore& PixelStore::operator=(const PixelStore& other) {
  if (this != &other) *this = PixelStore(other);
  return *this;
}

uint32_t PixelStore::ReadArgb(uint32_t x, uint32_t y) const {
  return PixelToArgb(format_, Row(y) + static_cast<size_t>(x) * BytesPerPixel(format_));
}

void PixelStore::WriteArgb(uint32_t x, uint32_t y, uint32_t argb) {
  ArgbToPixel(format_, argb, Row(y) + static_cast<size_t>(x) * BytesPerPixel(format_));
}

void PixelStore::Fill(uint32_t argb) {
  for (uint32_t y = 0; y < height_; ++y) {
    for (uint32_t x = 0; x < width_; ++x) WriteArgb(x, y, argb);
  }
}

namespace {

uint32_t Lerp(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float x = static_cast<float>((a >> shift) & 255),
                y = static_cast<float>((b >> shift) & 255);
    out |= static_cast<uint32_t>(x + (y - x) * t + 0.5f) << shift;
  }
  return out;
}

// Bilinear sample at source pixel coordinates (centres at +0.5), clamped to the rectangle.
uint32_t SampleLinear(const PixelStore& src, const PixelRect& r, float fx, float fy) {
  auto clampTo = [](float v, int32_t lo, int32_t hi) {
    return v < static_cast<float>(lo) ? static_cast<float>(lo)
                                      : (v > static_cast<float>(hi) ? static_cast<float>(hi) : v);
  };
  fx = clampTo(fx - 0.5f, r.left, r.right - 1);
  fy = clampTo(fy - 0.5f, r.top, r.bottom - 1);
  const int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
  const int32_t x1 = x0 + 1 < r.right ? x0 + 1 : x0, y1 = y0 + 1 < r.bottom ? y0 + 1 : y0;
  const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  auto at = [&](int32_t x, int32_t y) {
    return src.ReadArgb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  };
  return Lerp(Lerp(at(x0, y0), at(x1, y0), tx), Lerp(at(x0, y1), at(x1, y1), tx), ty);
}

}  // namespace

void PixelStore::CopyRect(const PixelStore& src, const PixelRect& srcRect, PixelStore& dst,
                          const PixelRect& dstRect, bool linear) {
  const int32_t sw = srcRect.Width(), sh = srcRect.Height();
  const int32_t dw = dstRect.Width(), dh = dstRect.Height();
  const bool same = sw == dw && sh == dh && src.format_ == dst.format_;
  if (linear && (sw != dw || sh != dh)) {
    const float sx = static_cast<float>(sw) / static_cast<float>(dw);
    const float sy = static_cast<float>(sh) / static_cast<float>(dh);
    for (int32_t y = 0; y < dh; ++y) {
      for (int32_t x = 0; x < dw; ++x) {
        const float fx = static_cast<float>(srcRect.left) + (static_cast<float>(x) + 0.5f) * sx;
        const float fy = static_cast<float>(srcRect.top) + (static_cast<float>(y) + 0.5f) * sy;
        dst.WriteArgb(static_cast<uint32_t>(dstRect.left + x),
                      static_cast<uint32_t>(dstRect.top + y), SampleLinear(src, srcRect, fx, fy));
      }
    }
    return;
  }
  const int bpp = BytesPerPixel(dst.format_);
  for (int32_t y = 0; y < dh; ++y) {
    const uint32_t sy = static_cast<uint32_t>(srcRect.top + static_cast<int64_t>(y) * sh / dh);
    const uint32_t dy = static_cast<uint32_t>(dstRect.top + y);
    if (same) {
      std::memcpy(dst.Row(dy) + static_cast<size_t>(dstRect.left) * bpp,
                  src.Row(sy) + static_cast<size_t>(srcRect.left) * bpp,
                  static_cast<size_t>(dw) * bpp);
      continue;
    }
    for (int32_t x = 0; x < dw; ++x) {
      const uint32_t sx = static_cast<uint32_t>(srcRect.left + static_cast<int64_t>(x) * sw / dw);
      dst.WriteArgb(static_cast<uint32_t>(dstRect.left + x), dy, src.ReadArgb(sx, sy));
    }
  }
}

}  // namespace video

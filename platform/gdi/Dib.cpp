/*
 * Allocates bottom-up bitmaps of 8, 16, 24 or 32 bits and translates their stored pixels to and
 * from 0xAARRGGBB, the one form in which colours are passed around here. Create settles the
 * stride, memory and palette that the other methods rely on. SetArgb and GetArgb address a pixel
 * through Row without checking coordinates, so Fill clips and BlendArgb tests the bounds before
 * calling them. ReadFormatPixel does the same decoding for rows that a caller describes with a
 * DibFormat.
 */
#include "platform/gdi/Dib.h"

#include <bit>
#include <cstring>
#include <limits>

namespace gdi {
namespace {

constexpr int32_t kMaxDimension = 32768;
constexpr uint64_t kMaxBytes = 512ull << 20;

// Widens the channel under the mask to 8 bits by repeating its bits downwards, so that full scale
// becomes 255 rather than 248. Five bits 10110 (22) shift up to 176, then 176 >> 5 = 5 is merged
// in, giving 181. Channels wider than 8 bits keep their top 8.
uint32_t Expand(uint32_t value, uint32_t mask) {
  if (mask == 0) {
    return 0;
  }
  const int shift = std::countr_zero(mask);
  const int width = std::countr_one(mask >> shift);
  uint32_t v = (value & mask) >> shift;
  if (width >= 8) {
    return (v >> (width - 8)) & 0xFF;
  }
  uint32_t out = v << (8 - width);
  for (int filled = width; filled < 8; filled += width) {
    out |= out >> width;
  }
  return out & 0xFF;
}

}  // namespace

std::unique_ptr<Dib> Dib::Create(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension ||
      (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
    return nullptr;
  }
  std::unique_ptr<Dib> dib(new Dib());
  dib->width_ = width;
  dib->height_ = height;
  dib->bitsPerPixel_ = bitsPerPixel;
  dib->stride_ = ((bitsPerPixel / 8) * width + 3) & ~3;
  // Multiplied in 64 bits because 32768 x 32768 at 32 bits is 4 GiB, which would wrap to 0 in 32
  // bits and pass the limit.
  const uint64_t bytes = static_cast<uint64_t>(dib->stride_) * height;
  if (bytes > kMaxBytes) {
    return nullptr;
  }
  constexpr uintptr_t kLine = 64;
  // The extra 64 bytes leave room to round the start up to a cache line; memory_ keeps the
  // unrounded pointer, the one that free needs.
  dib->memory_.reset(std::calloc(bytes + kLine, 1));
  if (dib->memory_ == nullptr) {
    return nullptr;
  }
  const auto address = reinterpret_cast<uintptr_t>(dib->memory_.get());
  dib->pixels_ = reinterpret_cast<uint8_t*>((address + kLine - 1) & ~(kLine - 1));
  if (bitsPerPixel == 8) {
    // With 256 entries every possible pixel byte is a valid index, so GetArgb looks it up
    // unchecked.
    dib->palette_.assign(256, 0);
  }
  return dib;
}

uint32_t Dib::GetArgb(int32_t x, int32_t y) const {
  const uint8_t* p = Row(y) + static_cast<int64_t>(x) * (bitsPerPixel_ / 8);
  switch (bitsPerPixel_) {
    case 8:
      return 0xFF000000u | (palette_[*p] & 0x00FFFFFFu);
    case 16: {
      const uint32_t v = static_cast<uint32_t>(p[0] | (p[1] << 8));
      return 0xFF000000u | (Expand(v, 0x7C00) << 16) | (Expand(v, 0x03E0) << 8) | Expand(v, 0x001F);
    }
    case 24:
      return 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) |
             (static_cast<uint32_t>(p[1]) << 8) | p[0];
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void Dib::SetArgb(int32_t x, int32_t y, uint32_t argb) {
  uint8_t* p = Row(y) + static_cast<int64_t>(x) * (bitsPerPixel_ / 8);
  switch (bitsPerPixel_) {
    case 8:
      *p = NearestIndex(argb);
      return;
    case 16: {
      // Keeps the top five bits of each channel, so a value may change on the way back: 200 is
      // stored as 25 and read as 206.
      const uint32_t v =
          (((argb >> 19) & 0x1F) << 10) | (((argb >> 11) & 0x1F) << 5) | ((argb >> 3) & 0x1F);
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      return;
    }
    case 24:
      p[0] = static_cast<uint8_t>(argb);
      p[1] = static_cast<uint8_t>(argb >> 8);
      p[2] = static_cast<uint8_t>(argb >> 16);
      return;
    default: {
      const uint32_t opaque = argb | 0xFF000000u;
      std::memcpy(p, &opaque, 4);
      return;
    }
  }
}

uint8_t Dib::NearestIndex(uint32_t argb) const {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (size_t i = 0; i < palette_.size(); ++i) {
    const int dr =
        static_cast<int>((palette_[i] >> 16) & 0xFF) - static_cast<int>((argb >> 16) & 0xFF);
    const int dg =
        static_cast<int>((palette_[i] >> 8) & 0xFF) - static_cast<int>((argb >> 8) & 0xFF);
    const int db = static_cast<int>(palette_[i] & 0xFF) - static_cast<int>(argb & 0xFF);
    const int distance = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lowest index among equally near entries.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return static_cast<uint8_t>(best);
}

void Dib::Fill(const GdiRect& rect, uint32_t argb) {
  // Clipping comes first because neither path below checks coordinates.
  const GdiRect area = rect.Intersect(Bounds());
  if (area.IsEmpty()) {
    return;
  }
  if (bitsPerPixel_ == 32) {
    const uint32_t opaque = argb | 0xFF000000u;
    for (int32_t y = area.top; y < area.bottom; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(Row(y)) + area.left;
      std::fill(row, row + area.Width(), opaque);
    }
    return;
  }
  for (int32_t y = area.top; y < area.bottom; ++y) {
    for (int32_t x = area.left; x < area.right; ++x) {
      SetArgb(x, y, argb);
    }
  }
}

void Dib::BlendArgb(int32_t x, int32_t y, uint32_t argb, uint32_t coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage == 0) {
    return;
  }
  if (coverage >= 255) {
    SetArgb(x, y, argb);
    return;
  }
  const uint32_t under = GetArgb(x, y);
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    // Adding 128 and then folding in t >> 8 divides by 255 with rounding, without a division. For
    // 200 over 100 at coverage 64, t is 32028 and the result 125.
    const uint32_t t =
        ((argb >> shift) & 0xFF) * coverage + ((under >> shift) & 0xFF) * (255 - coverage) + 128;
    out |= ((t + (t >> 8)) >> 8) << shift;
  }
  SetArgb(x, y, out);
}

uint32_t ReadFormatPixel(const DibFormat& format, const uint8_t* row, int32_t x) {
  switch (format.bitsPerPixel) {
    case 8: {
      const uint8_t index = row[x];
      // An index past the caller's table reads as opaque black instead of running off its end.
      const bool known = format.palette != nullptr && index < format.paletteSize;
      return 0xFF000000u | (known ? format.palette[index] & 0x00FFFFFFu : 0u);
    }
    case 16: {
      const uint8_t* p = row + 2 * x;
      const uint32_t v = static_cast<uint32_t>(p[0] | (p[1] << 8));
      // A single zero mask discards the other two and selects 5-5-5.
      const bool masks = format.redMask != 0 && format.greenMask != 0 && format.blueMask != 0;
      const uint32_t r = masks ? format.redMask : 0x7C00;
      const uint32_t g = masks ? format.greenMask : 0x03E0;
      const uint32_t b = masks ? format.blueMask : 0x001F;
      return 0xFF000000u | (Expand(v, r) << 16) | (Expand(v, g) << 8) | Expand(v, b);
    }
    case 24: {
      const uint8_t* p = row + 3 * x;
      return 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) |
             (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
    default: {
      uint32_t v;
      // Copied bytewise, since a caller's row need not be aligned for a 32-bit read.
      std::memcpy(&v, row + 4 * static_cast<int64_t>(x), 4);
      return v;
    }
  }
}

}  // namespace gdi

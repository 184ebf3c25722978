#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace gdi {

// How a caller's pixel rows are laid out (the BITMAPINFO that SetDIBits and StretchDIBits
// read): a negative height means rows top to bottom.
struct DibFormat {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 32;
  // 16 bits: channel masks (5-5-5 when all zero).
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  // 8 bits: the colour table as 0x00RRGGBB.
  const uint32_t* palette = nullptr;
  int32_t paletteSize = 0;

  int32_t Rows() const { return height < 0 ? -height : height; }
  int32_t Stride() const { return ((bitsPerPixel / 8) * width + 3) & ~3; }
};

// A device-independent bitmap: CPU pixels of 8 (palette), 16 (X1R5G5B5), 24 or 32 (B, G, R, A)
// bits, rows padded to 4 bytes and stored bottom row first, as a DIB section lays them out.
// Every drawing operation writes opaque pixels (alpha 255 at 32 bits).
class Dib {
 public:
  // Null for a depth other than 8, 16, 24, 32, a negative or too large size.
  static std::unique_ptr<Dib> Create(int32_t width, int32_t height, int32_t bitsPerPixel);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BitsPerPixel() const { return bitsPerPixel_; }
  int32_t Stride() const { return stride_; }
  GdiRect Bounds() const { return {0, 0, width_, height_}; }
  uint8_t* Bits() { return pixels_; }
  const uint8_t* Bits() const { return pixels_; }
  // Displayed row y (0 = top); y must be inside.
  uint8_t* Row(int32_t y) { return Bits() + static_cast<int64_t>(height_ - 1 - y) * stride_; }
  const uint8_t* Row(int32_t y) const {
    return Bits() + static_cast<int64_t>(height_ - 1 - y) * stride_;
  }

  // 8 bits: the colour table (0x00RRGGBB), 256 entries.
  std::vector<uint32_t>& Palette() { return palette_; }
  const std::vector<uint32_t>& Palette() const { return palette_; }

  // Pixels as opaque 0xAARRGGBB (reads through the palette at 8 bits).
  uint32_t GetArgb(int32_t x, int32_t y) const;
  void SetArgb(int32_t x, int32_t y, uint32_t argb);
  // The nearest palette entry for an 8-bit bitmap (first of equals).
  uint8_t NearestIndex(uint32_t argb) const;
  // Fills a rectangle (cut to the bitmap) with one colour.
  void Fill(const GdiRect& rect, uint32_t argb);
  // Blends a colour over one pixel by coverage 0..255 (outside: nothing).
  void BlendArgb(int32_t x, int32_t y, uint32_t argb, uint32_t coverage);

 private:
  Dib() = default;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bitsPerPixel_ = 0;
  int32_t stride_ = 0;
  // Zero-filled memory from calloc, whose pages the system maps only when they are first touched
  // (a large surface costs nothing until drawn into). The first stored row starts on a cache line
  // (every row does when the stride is a multiple of 64 bytes, as it is for 32-bit rows of a
  // multiple of 16 pixels).
  struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
  };
  std::unique_ptr<void, FreeMemory> memory_;
  uint8_t* pixels_ = nullptr;
  std::vector<uint32_t> palette_;
};

// Reads one pixel of caller rows in `format` as opaque 0xAARRGGBB (row r counted as stored).
uint32_t ReadFormatPixel(const DibFormat& format, const uint8_t* row, int32_t x);

}  // namespace gdi

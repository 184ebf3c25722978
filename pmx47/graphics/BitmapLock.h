#pragma once

#include <cstdint>

#include "pmx47/base/Rect.h"

class PixelFormat;

// A view of locked pixels shared by bitmaps, texture and surface locks and the pixel routines.
// `current` starts at the locked rectangle's top-left pixel; rows advance by RowStep (negative
// for bottom-up images, whose first stored row is the bottom row).
struct BitmapLock {
  uint8_t* base = nullptr;  // first stored row of the whole image; null when not locked
  uint8_t* current = nullptr;
  Rect rect;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t stride = 0;
  const PixelFormat* pixelFormat = nullptr;
  bool bottomUp = false;
  // 8-bit images: the colour table as 0x00RRGGBB words (indices at or past the size are black).
  const uint32_t* palette = nullptr;
  int32_t paletteSize = 0;

  bool IsLocked() const { return base != nullptr; }
  int32_t BytesPerPixel() const { return bitsPerPixel / 8; }

  // The address of image pixel (x, y) (fromBase), or of pixel (x, y) of the locked rectangle
  // counted from `current` (rows in display order); null outside the image or rectangle.
  uint8_t* PixelAddress(int32_t x, int32_t y, bool fromBase) const;
  // Moves `current` n rows down the picture and returns it.
  uint8_t* NextRow(int32_t n);
  // Bytes from one displayed row to the one below it.
  int32_t RowStep() const { return bottomUp ? -stride : stride; }
  // The start of displayed row y of the locked rectangle (0 = its top row).
  uint8_t* RectRow(int32_t y) const;
  void Clear();
};

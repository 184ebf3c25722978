#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/Dib.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/GdiDc.h"
#include "pmx47/graphics/GdiObjects.h"

// A DIB section selected into its own memory device context, with a Bitmap that holds the
// headers and whose pixel pointer points into the section (so pixel routines and GDI calls see
// the same pixels).
class GdiDib {
 public:
  GdiDib() = default;
  ~GdiDib() { Release(); }
  GdiDib(const GdiDib&) = delete;
  GdiDib& operator=(const GdiDib&) = delete;

  // A section holding a copy of the bitmap's picture; any failure releases everything.
  bool CreateFromBitmap(const Bitmap& bitmap);
  // A zero-filled section (8 bits: a 256-entry palette).
  bool Create(int32_t width, int32_t height, int32_t bitsPerPixel);
  // Takes the block of a BMP file (as `Bitmap::SetFileImage` does) into a new section.
  bool LoadFileImage(std::vector<uint8_t> block);
  void Release();

  bool HasSection() const { return section_ != nullptr; }
  Bitmap& GetBitmap() { return bitmap_; }
  const Bitmap& GetBitmap() const { return bitmap_; }
  GdiMemoryDc& Dc() { return dc_; }
  gdi::Dib* Section() { return section_.get(); }

 private:
  // The section of the picture's shape (size, depth, palette), selected into the context.
  bool MakeSection(const Bitmap& shape);

  std::unique_ptr<gdi::Dib> section_;
  GdiPalette palette_;
  GdiMemoryDc dc_;
  Bitmap bitmap_;
};

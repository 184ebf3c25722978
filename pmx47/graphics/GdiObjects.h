#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Region.h"
#include "pmx47/base/Rect.h"

class Bitmap;

// Holders of the software GDI's objects. Each owns its object and frees it when released or
// replaced; every operation on a holder without an object fails without doing anything.

class GdiPen {
 public:
  // A pen of the colour (0x00BBGGRR), width and style (0 solid, 1 dash, 2 dot, 5 none).
  bool Create(uint32_t colorRef, int32_t width = 1, int32_t style = 0);
  void Release() { pen_.reset(); }
  const gdi::Pen* Get() const { return pen_.get(); }

 private:
  std::unique_ptr<gdi::Pen> pen_;
};

class GdiBrush {
 public:
  bool CreateSolid(uint32_t colorRef);
  // The system colour of the index.
  bool CreateSystem(int32_t index);
  void Release() { brush_.reset(); }
  const gdi::Brush* Get() const { return brush_.get(); }
  uint32_t Color() const { return brush_ ? brush_->color : 0; }

 private:
  std::unique_ptr<gdi::Brush> brush_;
};

class GdiFont {
 public:
  // A Shift-JIS font (character set 128, width 0) of the face (CP932 bytes) and height.
  bool Create(const std::string& faceName, int32_t height, int32_t weight, bool italic,
              bool underline, bool strikeOut);
  bool CreateFromLogFont(const gdi::LogFont& logFont);
  void Release() { font_.reset(); }
  const gdi::Font* GetHandle() const { return font_.get(); }
  // The logical font (all zero without a font).
  gdi::LogFont GetLogFont() const { return font_ ? font_->logFont : gdi::LogFont{}; }

 private:
  std::unique_ptr<gdi::Font> font_;
};

class GdiPalette {
 public:
  // For 8-bit bitmaps: 256 entries, the first (colours used, or 256) from the colour table with
  // the reserved flag. Other depths: nothing to do, true.
  bool CreateFromBitmap(const Bitmap& bitmap);
  void Release() { palette_.reset(); }
  const gdi::Palette* Get() const { return palette_.get(); }

 private:
  std::unique_ptr<gdi::Palette> palette_;
};

// Region combination modes.
enum class GdiRegionMode { kAnd = 1, kOr = 2, kXor = 3, kDiff = 4, kCopy = 5 };

class GdiRegion {
 public:
  GdiRegion() = default;
  GdiRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Create(left, top, right, bottom);
  }
  bool Create(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void Delete();
  // destination (this when null) := this (mode) other; kCopy without a destination copies
  // other into this. Returns and stores the kind of the result (0 on failure).
  int32_t Combine(const GdiRegion& other, GdiRegion* destination, GdiRegionMode mode);
  int32_t Or(const GdiRegion& other) { return Combine(other, nullptr, GdiRegionMode::kOr); }
  int32_t Xor(const GdiRegion& other) { return Combine(other, nullptr, GdiRegionMode::kXor); }
  int32_t And(const GdiRegion& other) { return Combine(other, nullptr, GdiRegionMode::kAnd); }
  int32_t Diff(const GdiRegion& other) { return Combine(other, nullptr, GdiRegionMode::kDiff); }
  int32_t Copy(const GdiRegion& other) { return Combine(other, nullptr, GdiRegionMode::kCopy); }
  int32_t LastResult() const { return result_; }
  const gdi::Region* Get() const { return region_.get(); }

 private:
  std::unique_ptr<gdi::Region> region_;
  int32_t result_ = 0;
};

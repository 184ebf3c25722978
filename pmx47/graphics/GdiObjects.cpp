/*
 * Wraps software GDI pens, brushes, fonts, palettes and regions in holders that each own one
 * object through a unique_ptr. A create call builds a new object and replaces the old one, so a
 * pointer obtained earlier from the holder dangles afterwards. Region combining works on two
 * holders and may write into a third, while the result code stays with the holder the call was
 * made on.
 */
#include "pmx47/graphics/GdiObjects.h"

#include "pmx47/graphics/Bitmap.h"

bool GdiPen::Create(uint32_t colorRef, int32_t width, int32_t style) {
  // The mask clears the top byte, so 0xFF102030 is stored as 0x00102030.
  pen_ = std::make_unique<gdi::Pen>(
      gdi::Pen{colorRef & 0x00FFFFFFu, width, static_cast<gdi::PenStyle>(style)});
  return true;
}

bool GdiBrush::CreateSolid(uint32_t colorRef) {
  brush_ = std::make_unique<gdi::Brush>(gdi::Brush{colorRef & 0x00FFFFFFu});
  return true;
}

bool GdiBrush::CreateSystem(int32_t index) {
  return CreateSolid(gdi::SystemColor(index));
}

bool GdiFont::Create(const std::string& faceName, int32_t height, int32_t weight, bool italic,
                     bool underline, bool strikeOut) {
  gdi::LogFont logFont;
  logFont.height = height;
  logFont.width = 0;
  logFont.weight = weight;
  logFont.italic = italic;
  logFont.underline = underline;
  logFont.strikeOut = strikeOut;
  logFont.charSet = 128;
  logFont.faceName = faceName.substr(0, 31);  // the face name field holds 31 bytes
  return CreateFromLogFont(logFont);
}

bool GdiFont::CreateFromLogFont(const gdi::LogFont& logFont) {
  font_ = std::make_unique<gdi::Font>(gdi::Font{logFont});
  return true;
}

bool GdiPalette::CreateFromBitmap(const Bitmap& bitmap) {
  // Success here doesn't mean a palette exists: other depths leave the holder as it was, possibly
  // empty.
  if (bitmap.BitsPerPixel() != 8) {
    return true;
  }
  auto palette = std::make_unique<gdi::Palette>();
  palette->entries.resize(256);
  const std::vector<uint32_t> table = bitmap.Palette();
  for (size_t i = 0; i < table.size() && i < 256; ++i) {
    // A table value of 0x00FF8000 becomes 255, 128, 0. A shorter table leaves the remaining
    // entries as resize made them.
    palette->entries[i] = {static_cast<uint8_t>(table[i] >> 16),
                           static_cast<uint8_t>(table[i] >> 8), static_cast<uint8_t>(table[i]),
                           /*reserved=*/1};
  }
  palette_ = std::move(palette);
  return true;
}

bool GdiRegion::Create(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  region_ = std::make_unique<gdi::Region>(gdi::GdiRect{left, top, right, bottom});
  return true;
}

void GdiRegion::Delete() {
  region_.reset();
  result_ = 0;
}

int32_t GdiRegion::Combine(const GdiRegion& other, GdiRegion* destination, GdiRegionMode mode) {
  if (region_ == nullptr || other.region_ == nullptr) {
    result_ = 0;
    return result_;
  }
  GdiRegion& target = destination != nullptr ? *destination : *this;
  if (target.region_ == nullptr) {
    // Only a separate destination can be empty here, since this holder's region was checked above.
    target.region_ = std::make_unique<gdi::Region>();
  }
  gdi::RegionKind kind;
  // A copy with a destination takes the other branch and leaves this region alone.
  if (mode == GdiRegionMode::kCopy && destination == nullptr) {
    *region_ = *other.region_;
    kind = region_->Kind();
  } else {
    kind = target.region_->Combine(*region_, *other.region_, static_cast<gdi::RegionMode>(mode));
  }
  result_ = static_cast<int32_t>(kind);
  return result_;
}

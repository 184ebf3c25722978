/*
 * Builds a bitmap whose pixels live in a DIB section that is also selected into a memory context,
 * so direct pixel access and GDI drawing share one memory. The old picture is released before a
 * new one is built, and the bitmap is pointed at the section's bits last. A failed step releases
 * everything, so the object ends up either complete or empty.
 */
#include "pmx47/graphics/GdiDib.h"

#include <algorithm>
#include <cstring>

// On failure the parts made so far stay; both callers clear them with Release.
bool GdiDib::MakeSection(const Bitmap& shape) {
  section_ = gdi::Dib::Create(shape.Width(), shape.Height(), shape.BitsPerPixel());
  if (section_ == nullptr || !dc_.Create() || !palette_.CreateFromBitmap(shape)) {
    return false;
  }
  const std::vector<uint32_t> table = shape.Palette();
  std::copy(table.begin(), table.end(), section_->Palette().begin());
  dc_.Handle()->SelectBitmap(section_.get());
  return true;
}

bool GdiDib::CreateFromBitmap(const Bitmap& bitmap) {
  // Runs before the argument is read, so that must not be this object's own bitmap.
  Release();
  if (!bitmap.HasPixels()) {
    return false;
  }
  if (!MakeSection(bitmap) || !bitmap_.CopyHeaders(bitmap)) {
    Release();
    return false;
  }
  // The section keeps the bitmap's own layout (depth, stride, bottom-up rows), so its pixels
  // are the bitmap's bytes; 16-bit pictures are converted to the section's 5-5-5 layout.
  const size_t bytes = static_cast<size_t>(bitmap.Stride()) * bitmap.Height();
  if (bitmap.BitsPerPixel() == 16) {
    gdi::DibFormat format;
    format.width = bitmap.Width();
    format.height = bitmap.Height();
    format.bitsPerPixel = 16;
    format.redMask = bitmap.GetPixelFormat().red.mask;
    format.greenMask = bitmap.GetPixelFormat().green.mask;
    format.blueMask = bitmap.GetPixelFormat().blue.mask;
    if (gdi::SetDIBits(*section_, 0, static_cast<uint32_t>(bitmap.Height()), bitmap.Pixels(), bytes,
                       format) < 0) {
      Release();
      return false;
    }
    // The copied headers still carry the source's masks, say 5-6-5, while the pixels are now
    // 5-5-5.
    bitmap_.UseDefaultMasks();
  } else if (bytes != 0) {
    std::memcpy(section_->Bits(), bitmap.Pixels(), bytes);
  }
  bitmap_.SetExternalPixels(section_->Bits());
  return true;
}

bool GdiDib::Create(int32_t width, int32_t height, int32_t bitsPerPixel) {
  Release();
  // A new section is zero-filled already: the picture needs only its headers.
  if (!bitmap_.CreateHeaders(width, height, bitsPerPixel, 256) || !MakeSection(bitmap_)) {
    Release();
    return false;
  }
  bitmap_.SetExternalPixels(section_->Bits());
  return true;
}

bool GdiDib::LoadFileImage(std::vector<uint8_t> block) {
  Bitmap temporary;
  if (!temporary.ViewFileImage(block)) {
    Release();
    return false;
  }
  return CreateFromBitmap(temporary);
}

void GdiDib::Release() {
  // The section is selected into the context, so the context goes first.
  dc_.Delete();
  section_.reset();
  palette_.Release();
  bitmap_.Release();
}

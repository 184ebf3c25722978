/*
 * Forwards drawing and text calls to a borrowed device context, after checking that one is held.
 * Shapes share one route: a lambda with the actual call goes to WithPenAndBrush, which takes the
 * caller's pen and brush or makes temporary ones, selects them, draws and puts the previous ones
 * back. The caller's choice is kept here as pointers and reaches the context only during such a
 * shape. The memory variant owns the context it attaches, so it has to detach before freeing it.
 */
#include "pmx47/graphics/GdiDc.h"

#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/GdiObjects.h"

namespace {

gdi::GdiRect ToGdi(const Rect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

// Reset runs first so that a pen or brush chosen for the previous context does not carry over to
// the new one. The context is borrowed: it must outlive its use here or be detached with Reset.
void GdiDc::Attach(gdi::DeviceContext* dc) {
  Reset();
  dc_ = dc;
}

void GdiDc::Reset() {
  dc_ = nullptr;
  pen_ = nullptr;
  brush_ = nullptr;
}

bool GdiDc::SelectFont(const GdiFont* font) {
  if (dc_ == nullptr) {
    return false;
  }
  dc_->SelectFont(font != nullptr ? font->GetHandle() : nullptr);
  return true;
}

bool GdiDc::Blt(const GdiDc* source, int32_t x, int32_t y, const Rect& sourceRect) {
  if (dc_ == nullptr || source == nullptr || source->dc_ == nullptr) {
    return false;
  }
  return gdi::BitBlt(*dc_, x, y, sourceRect.Width(), sourceRect.Height(), *source->dc_,
                     sourceRect.left, sourceRect.top);
}

bool GdiDc::StretchDib(const Bitmap& bitmap, Rect destination, Rect source) {
  if (dc_ == nullptr || !bitmap.HasPixels()) {
    return false;
  }
  const Rect whole = bitmap.ImageRect();
  if (destination == Rect()) {
    destination = whole;
  }
  if (source == Rect()) {
    source = whole;
  }
  // The format below keeps a raw pointer into this vector, so the vector has to live until
  // StretchDIBits returns.
  const std::vector<uint32_t> palette = bitmap.Palette();
  gdi::DibFormat format;
  format.width = bitmap.Width();
  format.height = bitmap.Height();
  format.bitsPerPixel = bitmap.BitsPerPixel();
  format.redMask = bitmap.GetPixelFormat().red.mask;
  format.greenMask = bitmap.GetPixelFormat().green.mask;
  format.blueMask = bitmap.GetPixelFormat().blue.mask;
  format.palette = palette.empty() ? nullptr : palette.data();
  format.paletteSize = static_cast<int32_t>(palette.size());
  const size_t bytes = static_cast<size_t>(bitmap.Stride()) * bitmap.Height();
  // A result of 0 still counts as success; only a negative one is a failure.
  return gdi::StretchDIBits(*dc_, ToGdi(destination), ToGdi(source), bitmap.Pixels(), bytes,
                            format) >= 0;
}

template <typename Draw>
bool GdiDc::WithPenAndBrush(uint32_t penColor, uint32_t brushColor, bool needsBrush, Draw draw) {
  if (dc_ == nullptr) {
    return false;
  }
  // Declared at function scope because the context may point at them until the old pen and brush
  // are selected again; only after that may they be destroyed.
  GdiPen temporaryPen;
  GdiBrush temporaryBrush;
  const gdi::Pen* pen = pen_ != nullptr ? pen_->Get() : nullptr;
  const gdi::Brush* brush = brush_ != nullptr ? brush_->Get() : nullptr;
  if (pen == nullptr && temporaryPen.Create(penColor)) {
    pen = temporaryPen.Get();
  }
  if (needsBrush && brush == nullptr && temporaryBrush.CreateSolid(brushColor)) {
    brush = temporaryBrush.Get();
  }
  const gdi::Pen* oldPen = dc_->SelectPen(pen);
  // A shape that needs no brush is drawn with none selected, even when the caller has chosen one.
  const gdi::Brush* oldBrush = dc_->SelectBrush(needsBrush ? brush : nullptr);
  const bool drawn = draw(*dc_, brush);
  dc_->SelectPen(oldPen);
  dc_->SelectBrush(oldBrush);
  return drawn;
}

bool GdiDc::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colorRef) {
  return WithPenAndBrush(colorRef, 0, false, [&](gdi::DeviceContext& dc, auto*) {
    return dc.MoveTo(x1, y1) && dc.LineTo(x2, y2);
  });
}

bool GdiDc::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t penColor,
                    uint32_t brushColor) {
  return WithPenAndBrush(penColor, brushColor, true, [&](gdi::DeviceContext& dc, auto*) {
    return dc.Ellipse(left, top, right, bottom);
  });
}

bool GdiDc::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t penColor,
                      uint32_t brushColor) {
  return WithPenAndBrush(penColor, brushColor, true, [&](gdi::DeviceContext& dc, auto*) {
    return dc.Rectangle(left, top, right, bottom);
  });
}

bool GdiDc::FrameRect(const Rect& rect, uint32_t colorRef) {
  // The frame is drawn with the brush, so colorRef goes in as the brush colour and the pen colour
  // is just 0. A brush chosen by the caller wins over colorRef.
  return WithPenAndBrush(0, colorRef, true, [&](gdi::DeviceContext& dc, const gdi::Brush* brush) {
    return dc.FrameRect(ToGdi(rect), *brush);
  });
}

bool GdiDc::FillRect(const Rect& rect, uint32_t colorRef) {
  return WithPenAndBrush(0, colorRef, true, [&](gdi::DeviceContext& dc, const gdi::Brush* brush) {
    return dc.FillRect(ToGdi(rect), *brush);
  });
}

bool GdiDc::DrawFocusRect(const Rect& rect) {
  return dc_ != nullptr && dc_->DrawFocusRect(ToGdi(rect));
}

bool GdiDc::DrawText(std::string_view text, Rect& rect, uint32_t format) {
  if (dc_ == nullptr || text.empty()) {
    return false;
  }
  // The call may change this copy, and rect takes it back even when the height is 0 and the result
  // is false. Empty text returns earlier and leaves rect as it was.
  gdi::GdiRect area = ToGdi(rect);
  const int32_t height = dc_->DrawText(text, area, format);
  rect = Rect(area.left, area.top, area.right, area.bottom);
  return height > 0;
}

bool GdiDc::TextOut(std::string_view text, int32_t x, int32_t y) {
  return dc_ != nullptr && !text.empty() && dc_->TextOut(x, y, text);
}

bool GdiDc::SetBkMode(gdi::BackgroundMode mode) {
  if (dc_ == nullptr) {
    return false;
  }
  dc_->SetBkMode(mode);
  return true;
}

bool GdiDc::SetBkColor(uint32_t colorRef) {
  if (dc_ == nullptr) {
    return false;
  }
  // Clears the top byte, so 0xFF332211 goes in as 0x00332211; red and blue are not swapped here.
  dc_->SetBkColor(colorRef & 0x00FFFFFFu);
  return true;
}

bool GdiDc::SetTextColor(uint32_t colorRef) {
  if (dc_ == nullptr) {
    return false;
  }
  dc_->SetTextColor(colorRef & 0x00FFFFFFu);
  return true;
}

bool GdiDc::GetTextMetrics(gdi::TextMetrics& out) const {
  return dc_ != nullptr && dc_->GetTextMetrics(out);
}

int32_t GdiDc::GetGlyphMetrics(uint32_t code, gdi::GlyphFormat format,
                               gdi::GlyphMetrics& metrics) const {
  // Passes no buffer, so no glyph bits come back. The value without a context is 0, where
  // GetGlyphOutline gives -1.
  return dc_ != nullptr ? dc_->GetGlyphOutline(code, format, metrics, nullptr) : 0;
}

int32_t GdiDc::GetGlyphOutline(uint32_t code, gdi::GlyphFormat format, gdi::GlyphMetrics& metrics,
                               std::vector<uint8_t>& buffer) const {
  return dc_ != nullptr ? dc_->GetGlyphOutline(code, format, metrics, &buffer) : -1;
}

bool GdiDc::GetCharAbcWidths(uint32_t first, uint32_t last, std::vector<gdi::AbcWidth>& out) const {
  return dc_ != nullptr && dc_->GetCharAbcWidths(first, last, out);
}

bool GdiMemoryDc::Create() {
  if (Handle() != nullptr) {
    return false;
  }
  owned_ = std::make_unique<gdi::DeviceContext>();
  Attach(owned_.get());
  return true;
}

void GdiMemoryDc::Delete() {
  // Detaching comes first so that the base does not keep a pointer to a deleted context; it also
  // lets Create succeed again.
  Reset();
  owned_.reset();
}

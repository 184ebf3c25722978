#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "pmx47/base/Rect.h"

class Bitmap;
class GdiBrush;
class GdiDib;
class GdiFont;
class GdiPen;

// A device-context holder. Every call fails (false, 0 or -1) when no context is held. A shape
// call that finds no pen (or brush) selected draws with a temporary solid one of the given
// colour (0x00BBGGRR) and leaves nothing selected; a caller's selection stays selected.
class GdiDc {
 public:
  GdiDc() = default;
  virtual ~GdiDc() = default;
  GdiDc(const GdiDc&) = delete;
  GdiDc& operator=(const GdiDc&) = delete;

  void Attach(gdi::DeviceContext* dc);
  void Reset();
  gdi::DeviceContext* Handle() const { return dc_; }

  void SelectPen(GdiPen* pen) { pen_ = pen; }
  void SelectBrush(GdiBrush* brush) { brush_ = brush; }
  bool SelectFont(const GdiFont* font);

  // Copies the source rectangle of the source's bitmap to (x, y).
  bool Blt(const GdiDc* source, int32_t x, int32_t y, const Rect& sourceRect);
  // Draws the bitmap's pixels; empty rectangles mean the bitmap's whole rectangle.
  bool StretchDib(const Bitmap& bitmap, Rect destination, Rect source);
  bool Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colorRef);
  bool Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t penColor,
               uint32_t brushColor);
  bool Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t penColor,
                 uint32_t brushColor);
  bool FrameRect(const Rect& rect, uint32_t colorRef);
  bool FillRect(const Rect& rect, uint32_t colorRef);
  bool DrawFocusRect(const Rect& rect);
  bool DrawText(std::string_view text, Rect& rect, uint32_t format);
  bool TextOut(std::string_view text, int32_t x, int32_t y);
  bool SetBkMode(gdi::BackgroundMode mode);
  bool SetBkColor(uint32_t colorRef);
  bool SetTextColor(uint32_t colorRef);
  bool GetTextMetrics(gdi::TextMetrics& out) const;
  // The buffer size a glyph needs; 0 without a context.
  int32_t GetGlyphMetrics(uint32_t code, gdi::GlyphFormat format, gdi::GlyphMetrics& metrics) const;
  int32_t GetGlyphOutline(uint32_t code, gdi::GlyphFormat format, gdi::GlyphMetrics& metrics,
                          std::vector<uint8_t>& buffer) const;
  bool GetCharAbcWidths(uint32_t first, uint32_t last, std::vector<gdi::AbcWidth>& out) const;

 private:
  // Runs a shape with the selected pen and brush, or temporary ones of the given colours.
  template <typename Draw>
  bool WithPenAndBrush(uint32_t penColor, uint32_t brushColor, bool needsBrush, Draw draw);

  gdi::DeviceContext* dc_ = nullptr;
  GdiPen* pen_ = nullptr;
  GdiBrush* brush_ = nullptr;
};

// A memory device context of its own (the holder deletes it when it owns it).
class GdiMemoryDc : public GdiDc {
 public:
  // False when a context is already held.
  bool Create();
  void Delete();
  ~GdiMemoryDc() override { Delete(); }

 private:
  std::unique_ptr<gdi::DeviceContext> owned_;
};

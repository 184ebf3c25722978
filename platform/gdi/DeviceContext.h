#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/Dib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

namespace gdi {

// Text layout flags of DrawText.
enum DrawTextFlags : uint32_t {
  kDtLeft = 0x0,
  kDtCenter = 0x1,
  kDtRight = 0x2,
  kDtVCenter = 0x4,
  kDtBottom = 0x8,
  kDtWordBreak = 0x10,
  kDtSingleLine = 0x20,
  kDtNoClip = 0x100,
  kDtCalcRect = 0x400,
};

// Glyph outline formats.
enum class GlyphFormat { kBitmap = 1, kGray8 = 6 };

struct GlyphMetrics {
  uint32_t blackBoxX = 0;
  uint32_t blackBoxY = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  int16_t cellIncX = 0;
  int16_t cellIncY = 0;
};

struct AbcWidth {
  int32_t a = 0;
  uint32_t b = 0;
  int32_t c = 0;
};

// A drawing context over a DIB (a memory DC with a bitmap selected, or a window's surface).
// Objects are borrowed: the caller keeps the pen, brush, font and bitmap alive while selected.
// Everything drawn is cut to the bitmap; without a bitmap every drawing call fails.
class DeviceContext {
 public:
  DeviceContext() = default;
  explicit DeviceContext(Dib* bitmap) : bitmap_(bitmap) {}

  Dib* SelectBitmap(Dib* bitmap);
  const Pen* SelectPen(const Pen* pen);
  const Brush* SelectBrush(const Brush* brush);
  const Font* SelectFont(const Font* font);
  Dib* Bitmap() const { return bitmap_; }
  const Pen* CurrentPen() const { return pen_; }
  const Brush* CurrentBrush() const { return brush_; }
  const Font* CurrentFont() const { return font_; }

  ColorRef SetTextColor(ColorRef color);
  ColorRef SetBkColor(ColorRef color);
  BackgroundMode SetBkMode(BackgroundMode mode);
  ColorRef TextColor() const { return textColor_; }

  bool FillRect(const GdiRect& rect, const Brush& brush);
  bool FrameRect(const GdiRect& rect, const Brush& brush);
  // Outline with the selected pen, inside with the selected brush (either may be null).
  bool Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool MoveTo(int32_t x, int32_t y);
  // A line from the current position to (x, y), the end point excluded, with the selected pen.
  bool LineTo(int32_t x, int32_t y);
  // Inverts every other pixel of the rectangle's edge.
  bool DrawFocusRect(const GdiRect& rect);

  // Shift-JIS text at (x, y) (top-left of the cell) with the selected font and text colour.
  bool TextOut(int32_t x, int32_t y, std::string_view text);
  // Lays out text in the rectangle; returns the text height (0 on failure). With kDtCalcRect
  // only measures: the rectangle's right and bottom are set to the text's extent.
  int32_t DrawText(std::string_view text, GdiRect& rect, uint32_t format);
  bool GetTextMetrics(TextMetrics& out) const;
  // The width of text in the selected font.
  int32_t TextWidth(std::string_view text) const;
  // A glyph as a GDI glyph outline: kGray8 gives levels 0..64, kBitmap one bit a pixel (most
  // significant first); rows padded to 4 bytes. Returns the buffer size needed (0 for an empty
  // glyph, -1 on failure); fills `buffer` when it is large enough. `code` is a Shift-JIS code
  // (lead byte * 256 + trail byte for double-byte characters).
  int32_t GetGlyphOutline(uint32_t code, GlyphFormat format, GlyphMetrics& metrics,
                          std::vector<uint8_t>* buffer) const;
  bool GetCharAbcWidths(uint32_t first, uint32_t last, std::vector<AbcWidth>& out) const;

 private:
  void PutPixel(int32_t x, int32_t y, uint32_t argb);
  void HorizontalSpan(int32_t y, int32_t x0, int32_t x1, uint32_t argb);
  void DrawGlyph(const GlyphImage& glyph, int32_t penX, int32_t baseline, uint32_t argb);

  Dib* bitmap_ = nullptr;
  const Pen* pen_ = nullptr;
  const Brush* brush_ = nullptr;
  const Font* font_ = nullptr;
  ColorRef textColor_ = 0;
  ColorRef bkColor_ = 0xFFFFFF;
  BackgroundMode bkMode_ = BackgroundMode::kOpaque;
  int32_t currentX_ = 0;
  int32_t currentY_ = 0;
};

// Copies a w x h block from (sx, sy) of the source to (x, y) of the destination, cut to both
// bitmaps. Equal depths copy bytes; other depths convert (8-bit targets take the nearest entry).
bool BitBlt(DeviceContext& target, int32_t x, int32_t y, int32_t w, int32_t h,
            const DeviceContext& source, int32_t sx, int32_t sy);
// Draws caller rows (format) scaled nearest-neighbour from the source rectangle into the
// target rectangle. Returns the number of rows drawn, 0 when nothing was drawn, -1 on bad input.
int32_t StretchDIBits(DeviceContext& target, const GdiRect& targetRect, const GdiRect& sourceRect,
                      const uint8_t* bits, size_t bitsSize, const DibFormat& format);
// Copies caller rows (format, stored order: first line = bottom row for positive heights) into
// the bitmap's rows, starting at stored line firstLine. Returns the lines copied, -1 on bad input.
int32_t SetDIBits(Dib& target, uint32_t firstLine, uint32_t lines, const uint8_t* bits,
                  size_t bitsSize, const DibFormat& format);

// The advance width of a piece of text (one character, or a run of them) in pixels.
using TextMeasure = std::function<int32_t(std::string_view)>;
// Breaks text into lines as DrawText does: at line feeds (unless kDtSingleLine; carriage returns
// are dropped) and, with kDtWordBreak, before the character that would pass the width: after the
// line's last space when there is one, else only between double-byte characters (a one-byte
// word longer than the line stays whole).
std::vector<std::string> BreakTextLines(std::string_view text, int32_t width, uint32_t format,
                                        const TextMeasure& measure);

// Shift-JIS characters of a text: one-byte characters and lead/trail pairs, each as its code
// (lead * 256 + trail) and as Unicode.
struct SjisCharacter {
  uint32_t code = 0;
  char32_t unicode = 0;
};
std::vector<SjisCharacter> SplitShiftJis(std::string_view text);

}  // namespace gdi

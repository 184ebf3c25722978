/*
 * Draws shapes, text and bitmap copies into the selected bitmap in software. A context holds the
 * selected bitmap, pen, brush and font with the colours and the current position; drawing calls
 * read that state and fail when no bitmap is selected. Text is split into Shift JIS characters,
 * converted to Unicode one by one and rendered by the current rasterizer, with TextWidth and
 * TextOut advancing alike so that layout matches drawing. The free functions at the end move
 * pixels between bitmaps or from a caller's raw image, cutting to the valid area first.
 */
#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/os/CodePage.h"

namespace gdi {
namespace {

// The two ranges in which code page 932 starts a double-byte character; 0xA1 to 0xDF between them
// are single-byte katakana.
bool IsLeadByte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The size limits keep stride and row arithmetic in range. A negative height is valid and means
// that rows are stored top first.
bool IsSupportedFormat(const DibFormat& format) {
  return format.width > 0 && format.height != 0 && format.width <= 32768 &&
         format.Rows() <= 32768 &&
         (format.bitsPerPixel == 8 || format.bitsPerPixel == 16 || format.bitsPerPixel == 24 ||
          format.bitsPerPixel == 32);
}

// The caller's row that shows displayed row y.
const uint8_t* FormatRow(const DibFormat& format, const uint8_t* bits, int32_t y) {
  // A positive height means that the bottom row is stored first: with 480 rows, displayed row 0 is
  // stored row 479.
  const int32_t stored = format.height > 0 ? format.Rows() - 1 - y : y;
  return bits + static_cast<int64_t>(stored) * format.Stride();
}

// Takes a packed code, lead byte in the high half, as SplitShiftJis makes it. Anything that does
// not convert to exactly one UTF-16 unit becomes '?'.
char32_t ToUnicode(uint32_t code) {
  if (code < 0x80) {
    return static_cast<char32_t>(code);
  }
  std::string bytes;
  if (code > 0xFF) {
    bytes.push_back(static_cast<char>(code >> 8));
  }
  bytes.push_back(static_cast<char>(code & 0xFF));
  const std::u16string utf16 = os::Cp932ToUtf16Lossy(bytes);
  return utf16.size() == 1 ? static_cast<char32_t>(utf16[0]) : U'?';
}

}  // namespace

// Pairs each lead byte with whatever byte follows: 0x82 0xA0 becomes code 0x82A0, U+3042. A lead
// byte at the very end stands as a code of its own.
std::vector<SjisCharacter> SplitShiftJis(std::string_view text) {
  std::vector<SjisCharacter> out;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    uint32_t code = b;
    if (IsLeadByte(b) && i + 1 < text.size()) {
      code = (code << 8) | static_cast<uint8_t>(text[++i]);
    }
    out.push_back({code, ToUnicode(code)});
  }
  return out;
}

ColorRef SystemColor(int32_t index) {
  switch (index) {
    case 5:  // window
      return MakeColorRef(255, 255, 255);
    case 8:   // window text
    case 18:  // button text
      return 0;
    case 13:  // highlight
      return MakeColorRef(0, 120, 215);
    case 14:  // highlighted text
      return MakeColorRef(255, 255, 255);
    default:  // faces, menus and the rest
      return MakeColorRef(240, 240, 240);
  }
}

// Like the other setters, returns the previous value so that the caller can put it back. The
// context keeps the bare pointer and drawing reads through it, so a selected object must outlive
// its use here.
Dib* DeviceContext::SelectBitmap(Dib* bitmap) {
  return std::exchange(bitmap_, bitmap);
}
const Pen* DeviceContext::SelectPen(const Pen* pen) {
  return std::exchange(pen_, pen);
}
const Brush* DeviceContext::SelectBrush(const Brush* brush) {
  return std::exchange(brush_, brush);
}
const Font* DeviceContext::SelectFont(const Font* font) {
  return std::exchange(font_, font);
}
ColorRef DeviceContext::SetTextColor(ColorRef color) {
  return std::exchange(textColor_, color);
}
ColorRef DeviceContext::SetBkColor(ColorRef color) {
  return std::exchange(bkColor_, color);
}
BackgroundMode DeviceContext::SetBkMode(BackgroundMode mode) {
  return std::exchange(bkMode_, mode);
}

// Drops points outside the bitmap. A bitmap must be selected, which the public callers check
// beforehand.
void DeviceContext::PutPixel(int32_t x, int32_t y, uint32_t argb) {
  if (x >= 0 && y >= 0 && x < bitmap_->Width() && y < bitmap_->Height()) {
    bitmap_->SetArgb(x, y, argb);
  }
}

// Covers the columns from x0 up to but not including x1.
void DeviceContext::HorizontalSpan(int32_t y, int32_t x0, int32_t x1, uint32_t argb) {
  bitmap_->Fill({x0, y, x1, y + 1}, argb);
}

bool DeviceContext::FillRect(const GdiRect& rect, const Brush& brush) {
  if (bitmap_ == nullptr) {
    return false;
  }
  bitmap_->Fill(rect, ToArgb(brush.color));
  return true;
}

bool DeviceContext::FrameRect(const GdiRect& rect, const Brush& brush) {
  if (bitmap_ == nullptr) {
    return false;
  }
  // An empty rectangle has no edge to draw but still counts as success.
  if (rect.IsEmpty()) {
    return true;
  }
  const uint32_t argb = ToArgb(brush.color);
  bitmap_->Fill({rect.left, rect.top, rect.right, rect.top + 1}, argb);
  // Right and bottom are exclusive, so the last row is bottom - 1 and the last column right - 1.
  bitmap_->Fill({rect.left, rect.bottom - 1, rect.right, rect.bottom}, argb);
  bitmap_->Fill({rect.left, rect.top, rect.left + 1, rect.bottom}, argb);
  bitmap_->Fill({rect.right - 1, rect.top, rect.right, rect.bottom}, argb);
  return true;
}

bool DeviceContext::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (bitmap_ == nullptr) {
    return false;
  }
  const bool outline = pen_ != nullptr && pen_->style != PenStyle::kNull;
  // A pen of width 0 still draws one pixel. Without an outline w is 0 and the brush covers the
  // whole rectangle.
  const int32_t w = outline ? std::max(1, pen_->width) : 0;
  if (brush_ != nullptr) {
    // The brush fills only what the outline leaves: a 10 by 10 rectangle with a pen of width 2 is
    // filled from 2 to 8.
    bitmap_->Fill({left + w, top + w, right - w, bottom - w}, ToArgb(brush_->color));
  }
  if (outline) {
    const uint32_t argb = ToArgb(pen_->color);
    bitmap_->Fill({left, top, right, top + w}, argb);
    bitmap_->Fill({left, bottom - w, right, bottom}, argb);
    bitmap_->Fill({left, top, left + w, bottom}, argb);
    bitmap_->Fill({right - w, top, right, bottom}, argb);
  }
  return true;
}

namespace {

// The columns [x0, x1) of row y that lie inside the ellipse inscribed in the rectangle.
bool EllipseSpan(double left, double top, double right, double bottom, int32_t y, int32_t& x0,
                 int32_t& x1) {
  const double a = (right - left) / 2.0, b = (bottom - top) / 2.0;
  if (a <= 0 || b <= 0) {
    return false;
  }
  // Measures at the middle of the pixel row, scaled so that -1 and 1 are the top and bottom of the
  // ellipse.
  const double dy = (y + 0.5 - (top + bottom) / 2.0) / b;
  if (dy * dy > 1.0) {
    return false;
  }
  const double dx = a * std::sqrt(1.0 - dy * dy);
  const double cx = (left + right) / 2.0;
  // For a 10 by 10 box, row 0 has dy -0.9 and dx about 2.18, so the span runs from 3 to 7.
  x0 = static_cast<int32_t>(std::lround(cx - dx));
  x1 = static_cast<int32_t>(std::lround(cx + dx));
  return x0 < x1;
}

}  // namespace

// Works row by row: the outer ellipse bounds the outline, and a second one, inset by the pen
// width, bounds the fill.
bool DeviceContext::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (bitmap_ == nullptr) {
    return false;
  }
  const bool outline = pen_ != nullptr && pen_->style != PenStyle::kNull;
  const int32_t w = outline ? std::max(1, pen_->width) : 0;
  // Rows outside the bitmap are skipped here, so a huge ellipse costs no more than the bitmap's
  // height.
  const int32_t y0 = std::max(top, 0), y1 = std::min(bottom, bitmap_->Height());
  for (int32_t y = y0; y < y1; ++y) {
    int32_t ox0, ox1;
    if (!EllipseSpan(left, top, right, bottom, y, ox0, ox1)) {
      continue;
    }
    int32_t ix0 = ox1, ix1 = ox1;
    const bool inner = EllipseSpan(left + w, top + w, right - w, bottom - w, y, ix0, ix1);
    if (!inner) {
      ix0 = ix1 = ox1;
    }
    if (brush_ != nullptr && inner) {
      HorizontalSpan(y, ix0, ix1, ToArgb(brush_->color));
    }
    if (outline) {
      // Where the inner ellipse misses the row, near top and bottom, the outline takes the whole
      // outer span. Elsewhere it takes the two ends: in a 10 by 10 box with a one-pixel pen, row 5
      // is outlined at columns 0 and 9.
      HorizontalSpan(y, ox0, inner ? ix0 : ox1, ToArgb(pen_->color));
      if (inner) {
        HorizontalSpan(y, ix1, ox1, ToArgb(pen_->color));
      }
    }
  }
  return true;
}

bool DeviceContext::MoveTo(int32_t x, int32_t y) {
  if (bitmap_ == nullptr) {
    return false;
  }
  currentX_ = x;
  currentY_ = y;
  return true;
}

bool DeviceContext::LineTo(int32_t x, int32_t y) {
  if (bitmap_ == nullptr) {
    return false;
  }
  const int32_t startX = currentX_, startY = currentY_;
  // The position moves even when no pen draws, so a following LineTo starts in the right place.
  currentX_ = x;
  currentY_ = y;
  if (pen_ == nullptr || pen_->style == PenStyle::kNull) {
    return true;
  }
  const uint32_t argb = ToArgb(pen_->color);
  const int32_t width = std::max(1, pen_->width);
  const int64_t dx = std::llabs(static_cast<int64_t>(x) - startX);
  // Kept negative, as this form of Bresenham's algorithm wants: one error term then serves every
  // direction.
  const int64_t dy = -std::llabs(static_cast<int64_t>(y) - startY);
  const int32_t stepX = startX < x ? 1 : -1, stepY = startY < y ? 1 : -1;
  int64_t error = dx + dy;
  int64_t px = startX, py = startY;
  // Bounded by the line's length; the end point itself is not drawn.
  for (int64_t n = 0; n < std::max(dx, -dy); ++n) {
    if (width == 1) {
      PutPixel(static_cast<int32_t>(px), static_cast<int32_t>(py), argb);
    } else {
      // A wide pen stamps a square around each point; width 3 covers one pixel on either side.
      const int32_t half = width / 2;
      bitmap_->Fill(
          {static_cast<int32_t>(px) - half, static_cast<int32_t>(py) - half,
           static_cast<int32_t>(px) - half + width, static_cast<int32_t>(py) - half + width},
          argb);
    }
    // Both tests must use the error from before either step, or diagonal moves go wrong. From
    // (0,0) to (3,1) the points drawn are (0,0), (1,0) and (2,1).
    const int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      px += stepX;
    }
    if (twice <= dx) {
      error += dx;
      py += stepY;
    }
  }
  return true;
}

// Inverts every second pixel along the border, so drawing the same rectangle again takes it away
// where the bitmap stores colours exactly.
bool DeviceContext::DrawFocusRect(const GdiRect& rect) {
  if (bitmap_ == nullptr) {
    return false;
  }
  auto invert = [this](int32_t px, int32_t py) {
    if (px >= 0 && py >= 0 && px < bitmap_->Width() && py < bitmap_->Height()) {
      bitmap_->SetArgb(px, py, ~bitmap_->GetArgb(px, py));
    }
  };
  for (int32_t px = rect.left; px < rect.right; px += 2) {
    invert(px, rect.top);
    // In a rectangle one row high both edges are the same row, and inverting it twice would cancel
    // out.
    if (rect.bottom - 1 > rect.top) {
      invert(px, rect.bottom - 1);
    }
  }
  // Starts two rows down to continue the dots from the corner, and stops before the bottom row,
  // which is already done.
  for (int32_t py = rect.top + 2; py < rect.bottom - 1; py += 2) {
    invert(rect.left, py);
    if (rect.right - 1 > rect.left) {
      invert(rect.right - 1, py);
    }
  }
  return true;
}

// Blends the colour by the glyph's coverage. glyph.top is the height of its first row above the
// baseline: top 12 and baseline 20 start at row 8.
void DeviceContext::DrawGlyph(const GlyphImage& glyph, int32_t penX, int32_t baseline,
                              uint32_t argb) {
  for (int32_t r = 0; r < glyph.rows; ++r) {
    const int32_t py = baseline - glyph.top + r;
    for (int32_t c = 0; c < glyph.width; ++c) {
      bitmap_->BlendArgb(penX + glyph.left + c, py, argb,
                         glyph.coverage[static_cast<size_t>(r) * glyph.width + c]);
    }
  }
}

// Here y is the top of the text cell, not the baseline.
bool DeviceContext::TextOut(int32_t x, int32_t y, std::string_view text) {
  if (bitmap_ == nullptr || font_ == nullptr || text.empty()) {
    return false;
  }
  GlyphRasterizer& rasterizer = CurrentRasterizer();
  TextMetrics metrics;
  if (!rasterizer.GetTextMetrics(font_->logFont, metrics)) {
    return false;
  }
  const uint32_t argb = ToArgb(textColor_);
  int32_t penX = x;
  GlyphImage glyph;
  for (const SjisCharacter& ch : SplitShiftJis(text)) {
    if (!rasterizer.RenderGlyph(font_->logFont, ch.unicode, /*antialias=*/true, glyph)) {
      // A character that cannot be rendered takes no room; TextWidth skips it the same way.
      continue;
    }
    if (bkMode_ == BackgroundMode::kOpaque) {
      // The background spans the full advance and line height, and goes down before the glyph that
      // sits on it.
      bitmap_->Fill({penX, y, penX + glyph.advance, y + metrics.height}, ToArgb(bkColor_));
    }
    DrawGlyph(glyph, penX, y + metrics.ascent, argb);
    penX += glyph.advance;
  }
  return true;
}

// Renders each glyph just to learn its advance, so measuring costs about as much as rasterizing.
int32_t DeviceContext::TextWidth(std::string_view text) const {
  if (font_ == nullptr) {
    return 0;
  }
  int32_t width = 0;
  GlyphImage glyph;
  for (const SjisCharacter& ch : SplitShiftJis(text)) {
    if (CurrentRasterizer().RenderGlyph(font_->logFont, ch.unicode, true, glyph)) {
      width += glyph.advance;
    }
  }
  return width;
}

bool DeviceContext::GetTextMetrics(TextMetrics& out) const {
  return font_ != nullptr && CurrentRasterizer().GetTextMetrics(font_->logFont, out);
}

// Splits text into lines at newlines and, when asked, where `measure` says a line exceeds `width`.
// The result has at least one line, even for empty text.
std::vector<std::string> BreakTextLines(std::string_view text, int32_t width, uint32_t format,
                                        const TextMeasure& measure) {
  std::vector<std::string> lines(1);
  bool lastWasDoubleByte = false;
  int64_t lineWidth = 0;  // kept as characters are added, so long texts stay linear
  const bool wrapping = (format & kDtWordBreak) != 0 && (format & kDtSingleLine) == 0;
  for (const SjisCharacter& ch : SplitShiftJis(text)) {
    if (ch.code == '\r') {
      continue;
    }
    // In single-line mode a newline is not special and is kept as a character.
    if (ch.code == '\n' && (format & kDtSingleLine) == 0) {
      lines.emplace_back();
      lineWidth = 0;
      continue;
    }
    // Rebuilds the character's original bytes, since lines stay in Shift JIS.
    std::string piece;
    if (ch.code > 0xFF) {
      piece.push_back(static_cast<char>(ch.code >> 8));
    }
    piece.push_back(static_cast<char>(ch.code & 0xFF));
    const int32_t advance = measure(piece);
    std::string& line = lines.back();
    // Spaces never start a new line; they may hang past the edge. An empty line takes its first
    // character whatever its width, so each line makes progress.
    if (wrapping && !line.empty() && ch.code != ' ' && lineWidth + advance > width) {
      // Break after the line's last space; without one, only between double-byte characters
      // (a one-byte word longer than the line stays whole).
      const size_t space = line.rfind(' ');
      if (space != std::string::npos) {
        // With one unit per character and a width of 10, "hello world" overflows at 'd': "hello"
        // stays, "worl" is carried over and the space is dropped.
        std::string carried = line.substr(space + 1);
        line.erase(space);
        lineWidth = measure(carried);
        lines.push_back(std::move(carried));
      } else if (ch.code > 0xFF || lastWasDoubleByte) {
        lines.emplace_back();
        lineWidth = 0;
      }
    }
    lastWasDoubleByte = ch.code > 0xFF;
    // Adding a line may have moved the vector's storage, so `line` can be dangling here and the
    // last line is fetched afresh.
    lines.back() += piece;
    lineWidth += advance;
  }
  return lines;
}

// Lays out and draws text in `rect` and returns the height of all lines, or 0 when there is
// nothing to draw with.
int32_t DeviceContext::DrawText(std::string_view text, GdiRect& rect, uint32_t format) {
  TextMetrics metrics;
  if (bitmap_ == nullptr || text.empty() || !GetTextMetrics(metrics)) {
    return 0;
  }
  const std::vector<std::string> lines = BreakTextLines(
      text, rect.Width(), format, [this](std::string_view piece) { return TextWidth(piece); });
  const int32_t height = metrics.height * static_cast<int32_t>(lines.size());
  // Measuring only: the left and top corner stays, the other moves to fit the text, and nothing is
  // drawn.
  if ((format & kDtCalcRect) != 0) {
    int32_t widest = 0;
    for (const std::string& line : lines) {
      widest = std::max(widest, TextWidth(line));
    }
    rect.right = rect.left + widest;
    rect.bottom = rect.top + height;
    return height;
  }
  int32_t y = rect.top;
  // Vertical placement applies to single-line text only; several lines start at the top.
  if ((format & kDtSingleLine) != 0 && (format & kDtVCenter) != 0) {
    y = rect.top + (rect.Height() - metrics.height) / 2;
  } else if ((format & kDtSingleLine) != 0 && (format & kDtBottom) != 0) {
    y = rect.bottom - metrics.height;
  }
  for (const std::string& line : lines) {
    const int32_t w = TextWidth(line);
    int32_t x = rect.left;
    if ((format & kDtCenter) != 0) {
      x = rect.left + (rect.Width() - w) / 2;
    } else if ((format & kDtRight) != 0) {
      x = rect.right - w;
    }
    // TextOut refuses empty text, but a blank line still moves y down below.
    if (!line.empty()) {
      (void)TextOut(x, y, line);
    }
    y += metrics.height;
  }
  return height;
}

// Returns the bytes the glyph needs, 0 for a blank one and -1 on failure. A null buffer asks for
// the size and metrics alone.
int32_t DeviceContext::GetGlyphOutline(uint32_t code, GlyphFormat format, GlyphMetrics& metrics,
                                       std::vector<uint8_t>* buffer) const {
  if (font_ == nullptr) {
    return -1;
  }
  GlyphImage glyph;
  if (!CurrentRasterizer().RenderGlyph(font_->logFont, ToUnicode(code),
                                       format == GlyphFormat::kGray8, glyph)) {
    return -1;
  }
  metrics = GlyphMetrics();
  // The reported box is at least one by one, even for a blank glyph such as a space.
  metrics.blackBoxX = static_cast<uint32_t>(std::max(glyph.width, 1));
  metrics.blackBoxY = static_cast<uint32_t>(std::max(glyph.rows, 1));
  metrics.originX = glyph.left;
  metrics.originY = glyph.top;
  metrics.cellIncX = static_cast<int16_t>(glyph.advance);
  if (glyph.width == 0 || glyph.rows == 0) {
    return 0;
  }
  // Rows are padded to four bytes. A glyph 33 pixels wide takes 36 bytes a row in grey and 8 as a
  // bitmap.
  const int32_t pitch =
      format == GlyphFormat::kGray8 ? (glyph.width + 3) & ~3 : ((glyph.width + 31) / 32) * 4;
  const int32_t size = pitch * glyph.rows;
  if (buffer == nullptr) {
    return size;
  }
  buffer->assign(static_cast<size_t>(size), 0);
  for (int32_t r = 0; r < glyph.rows; ++r) {
    uint8_t* row = buffer->data() + static_cast<int64_t>(r) * pitch;
    for (int32_t c = 0; c < glyph.width; ++c) {
      const uint32_t v = glyph.coverage[static_cast<size_t>(r) * glyph.width + c];
      if (format == GlyphFormat::kGray8) {
        // Scales coverage to 65 levels with rounding: 255 becomes 64 and 128 becomes 32.
        row[c] = static_cast<uint8_t>((v * 64 + 127) / 255);
      } else if (v >= 128) {
        // The leftmost pixel is the highest bit: column 10 sets 0x20 in byte 1.
        row[c >> 3] |= static_cast<uint8_t>(0x80 >> (c & 7));
      }
    }
  }
  return size;
}

// Measures the codes from first to last inclusive. On a failure midway, `out` keeps the widths
// gathered so far.
bool DeviceContext::GetCharAbcWidths(uint32_t first, uint32_t last,
                                     std::vector<AbcWidth>& out) const {
  if (font_ == nullptr || last < first || last - first > 0xFFFF) {
    return false;
  }
  out.clear();
  GlyphImage glyph;
  for (uint32_t code = first; code <= last; ++code) {
    if (!CurrentRasterizer().RenderGlyph(font_->logFont, ToUnicode(code), true, glyph)) {
      return false;
    }
    // The three parts add up to the advance: left 1, width 6 and advance 8 leave 1. The last part
    // is negative when a glyph overhangs.
    out.push_back(
        {glyph.left, static_cast<uint32_t>(glyph.width), glyph.advance - glyph.left - glyph.width});
  }
  return true;
}

bool BitBlt(DeviceContext& target, int32_t x, int32_t y, int32_t w, int32_t h,
            const DeviceContext& source, int32_t sx, int32_t sy) {
  Dib* dst = target.Bitmap();
  const Dib* src = source.Bitmap();
  if (dst == nullptr || src == nullptr || w < 0 || h < 0) {
    return false;
  }
  // Cut against the source, then the destination, moving both corners together.
  int64_t left = 0, top = 0, right = w, bottom = h;
  // The bounds are offsets into the copied block, which keeps source and target aligned: x = -3
  // makes left 3, so target column 0 shows source column sx + 3.
  left = std::max<int64_t>(left, std::max<int64_t>(-sx, -static_cast<int64_t>(x)));
  top = std::max<int64_t>(top, std::max<int64_t>(-sy, -static_cast<int64_t>(y)));
  right = std::min<int64_t>(right, std::min<int64_t>(static_cast<int64_t>(src->Width()) - sx,
                                                     static_cast<int64_t>(dst->Width()) - x));
  bottom = std::min<int64_t>(bottom, std::min<int64_t>(static_cast<int64_t>(src->Height()) - sy,
                                                       static_cast<int64_t>(dst->Height()) - y));
  if (left >= right || top >= bottom) {
    // A block that is cut away entirely counts as success.
    return true;
  }
  const int32_t cw = static_cast<int32_t>(right - left);
  std::vector<uint8_t> temp;
  for (int64_t i = top; i < bottom; ++i) {
    // Rows of one bitmap copied onto itself go in the direction that keeps them intact.
    const int64_t r = (src == dst && y > sy) ? bottom - 1 - (i - top) : i;
    const int32_t srcY = static_cast<int32_t>(sy + r), dstY = static_cast<int32_t>(y + r);
    const int32_t srcX = static_cast<int32_t>(sx + left), dstX = static_cast<int32_t>(x + left);
    if (src->BitsPerPixel() == dst->BitsPerPixel()) {
      const int32_t bpp = src->BitsPerPixel() / 8;
      // Equal depths copy raw pixels. memmove is needed because the ranges can overlap within one
      // row of the same bitmap.
      std::memmove(dst->Row(dstY) + static_cast<int64_t>(dstX) * bpp,
                   src->Row(srcY) + static_cast<int64_t>(srcX) * bpp,
                   static_cast<size_t>(cw) * bpp);
      continue;
    }
    // Bitmaps of different depths go through ARGB pixel by pixel.
    for (int32_t c = 0; c < cw; ++c) {
      dst->SetArgb(dstX + c, dstY, src->GetArgb(srcX + c, srcY));
    }
  }
  return true;
}

// Scales part of a caller's image to the target rectangle by nearest pixel. Returns -1 on bad
// input, otherwise the number of target rows in the visible area.
int32_t StretchDIBits(DeviceContext& target, const GdiRect& targetRect, const GdiRect& sourceRect,
                      const uint8_t* bits, size_t bitsSize, const DibFormat& format) {
  Dib* dst = target.Bitmap();
  if (dst == nullptr || bits == nullptr || !IsSupportedFormat(format) ||
      bitsSize < static_cast<uint64_t>(format.Stride()) * format.Rows()) {
    return -1;
  }
  // The source rectangle is in displayed rows (0 = top), cut to the caller's image.
  const GdiRect image{0, 0, format.width, format.Rows()};
  const GdiRect source = sourceRect.Intersect(image);
  if (sourceRect.IsEmpty() || targetRect.IsEmpty() || source.IsEmpty()) {
    return 0;
  }
  const GdiRect area = targetRect.Intersect(dst->Bounds());
  const int64_t tw = targetRect.Width(), th = targetRect.Height();
  for (int32_t ty = area.top; ty < area.bottom; ++ty) {
    // Maps the middle of each target row back to the source: shrinking 4 rows to 2 picks rows 1
    // and 3. The scale comes from the uncut rectangles, so clipping does not shift the picture.
    const int64_t vy =
        sourceRect.top + ((2 * (ty - targetRect.top) + 1) * sourceRect.Height()) / (2 * th);
    // Rows of the requested source that lie outside the image leave the target as it was.
    if (vy < source.top || vy >= source.bottom) {
      continue;
    }
    const uint8_t* row = FormatRow(format, bits, static_cast<int32_t>(vy));
    for (int32_t tx = area.left; tx < area.right; ++tx) {
      const int64_t vx =
          sourceRect.left + ((2 * (tx - targetRect.left) + 1) * sourceRect.Width()) / (2 * tw);
      if (vx >= source.left && vx < source.right) {
        dst->SetArgb(tx, ty, ReadFormatPixel(format, row, static_cast<int32_t>(vx)));
      }
    }
  }
  return area.IsEmpty() ? 0 : area.Height();
}

// Copies rows without scaling and returns how many were stored, or -1 on bad input. `bits` starts
// at row firstLine, so its size is checked against `lines`, not the whole image.
int32_t SetDIBits(Dib& target, uint32_t firstLine, uint32_t lines, const uint8_t* bits,
                  size_t bitsSize, const DibFormat& format) {
  if (bits == nullptr || !IsSupportedFormat(format) ||
      bitsSize < static_cast<uint64_t>(format.Stride()) * lines) {
    return -1;
  }
  const int32_t width = std::min(format.width, target.Width());
  int32_t copied = 0;
  for (uint32_t i = 0; i < lines; ++i) {
    const uint64_t line = static_cast<uint64_t>(firstLine) + i;
    if (line >= static_cast<uint64_t>(target.Height())) {
      break;
    }
    const int32_t y = format.height > 0 ? target.Height() - 1 - static_cast<int32_t>(line)
                                        : static_cast<int32_t>(line);
    const uint8_t* row = bits + static_cast<uint64_t>(format.Stride()) * i;
    // Only equal 24- and 32-bit layouts are copied raw; 8- and 16-bit values depend on a palette
    // or channel layout and are converted.
    if (format.bitsPerPixel == target.BitsPerPixel() && format.bitsPerPixel != 16 &&
        format.bitsPerPixel != 8) {
      std::memcpy(target.Row(y), row, static_cast<size_t>(width) * (format.bitsPerPixel / 8));
    } else {
      for (int32_t x = 0; x < width; ++x) {
        target.SetArgb(x, y, ReadFormatPixel(format, row, x));
      }
    }
    ++copied;
  }
  return copied;
}

}  // namespace gdi

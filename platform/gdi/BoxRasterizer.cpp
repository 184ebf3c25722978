/*
 * Stands in for a font by drawing each character as a solid box, sized from the font's height
 * alone. Metrics and glyphs share CellHeight, so boxes sit on the baseline the metrics report.
 */
#include <algorithm>

#include "platform/gdi/GlyphRasterizer.h"

namespace gdi {
namespace {

int32_t CellHeight(const LogFont& font) {
  // Widened to 64 bits so that negating the lowest int32_t cannot overflow.
  const int64_t height = font.height;
  if (height == 0) {
    return 16;
  }
  return static_cast<int32_t>(std::min<int64_t>(height < 0 ? -height : height, 1024));
}

}  // namespace

bool BoxRasterizer::GetTextMetrics(const LogFont& font, TextMetrics& out) {
  const int32_t cell = CellHeight(font);
  out = TextMetrics();
  out.height = cell;
  out.ascent = cell * 4 / 5;
  // Taken by subtraction so both parts add up to the cell: 16 gives 12 and 4.
  out.descent = cell - out.ascent;
  out.aveCharWidth = cell / 2;
  out.maxCharWidth = cell;
  out.weight = font.weight;
  return true;
}

bool BoxRasterizer::RenderGlyph(const LogFont& font, char32_t code, bool, GlyphImage& out) {
  const int32_t cell = CellHeight(font);
  out = GlyphImage();
  out.advance = code < 0x100 ? cell / 2 : cell;
  if (code == U' ' || code == U'\u3000') {
    return true;
  }
  // One column stays free between neighbours: in a 16-pixel cell, 'A' advances 8 and is 7 wide.
  out.width = out.advance - 1;
  out.rows = cell * 4 / 5;
  out.left = 0;
  out.top = out.rows;
  out.coverage.assign(static_cast<size_t>(out.width) * out.rows, 255);
  return true;
}

}  // namespace gdi

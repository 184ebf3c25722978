#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "pmx47/graphics/GdiObjects.h"

// Renders one character of a GDI font into a buffer of coverage values 0 (empty) to 64 (full),
// rows top to bottom, `pitch` bytes apart: 65 grey levels when anti-aliased, else 1-bit glyphs
// expanded to 0 and 64. After each rendering the metrics of the font and of the glyph describe
// where the black box sits: `topOffset` rows below the top of the character's cell and
// `widths.a` columns right of its left edge. Script thread only.
class FontGlyph : public GdiFont {
 public:
  // Renders the first character of the text (two bytes when they are a Shift-JIS lead and trail
  // byte). False without a font, when rendering fails, and for a character without an outline
  // (a space); IsEmpty tells the last case apart, and the glyph metrics still give its advance.
  [[nodiscard]] bool Build(std::string_view text, bool antialiased);
  // The last Build found a character that draws nothing.
  bool IsEmpty() const { return empty_; }
  // The side of the character cell: the height for positive heights (the cell height), else
  // the font's full line height (ascent plus descent) as the text metrics give it. 0 without a
  // font or metrics.
  int32_t CellSize() const { return CellSizeOf(*this); }
  static int32_t CellSizeOf(const GdiFont& font);
  void Release() { GdiFont::Release(); }

  // The character code GDI takes for the first character of the text (lead byte * 256 + trail
  // byte for double-byte characters, else the byte).
  static uint32_t CharacterCode(std::string_view text);

  std::vector<uint8_t> buffer;
  gdi::TextMetrics textMetrics;
  gdi::GlyphMetrics glyphMetrics;
  gdi::AbcWidth widths;
  int32_t pitch = 0;
  int32_t topOffset = 0;

 private:
  // Turns the rows of a 1-bit glyph (most significant bit first) into one byte a pixel.
  void ExpandBits();

  bool empty_ = false;
};

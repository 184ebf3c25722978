#include "pmx47/graphics/FontGlyph.h"

#include "pmx47/base/TextUtil.h"
#include "pmx47/graphics/GdiDc.h"

namespace {

constexpr uint8_t kFullCoverage = 64;

}  // namespace

uint32_t FontGlyph::CharacterCode(std::string_view text) {
  if (text.empty()) return 0;
  const uint32_t first = static_cast<uint8_t>(text[0]);
  if (IsDoubleByteAt(text, 0)) return first * 256 + static_cast<uint8_t>(text[1]);
  return first;
}

int32_t FontGlyph::CellSizeOf(const GdiFont& font) {
  const int32_t height = font.GetLogFont().height;
  if (font.GetHandle() == nullptr) return 0;
  if (height > 0) return height;
  GdiMemoryDc dc;
  gdi::TextMetrics metrics;
  if (!dc.Create() || !dc.SelectFont(&font) || !dc.GetTextMetrics(metrics)) return 0;
  return metrics.height > 0 ? metrics.height : 0;
}

bool FontGlyph::Build(std::string_view text, bool antialiased) {
  empty_ = false;
  if (GetHandle() == nullptr || text.empty()) return false;
  textMetrics = gdi::TextMetrics();
  glyphMetrics = gdi::GlyphMetrics();
  GdiMemoryDc dc;
  if (!dc.Create() || !dc.SelectFont(this) || !dc.GetTextMetrics(textMetrics)) return false;
  const gdi::GlyphFormat format =
      antialiased ? gdi::GlyphFormat::kGray8 : gdi::GlyphFormat::kBitmap;
  // One call sizes and renders: the size is 0 for a character without an outline.
  const int32_t size = dc.GetGlyphOutline(CharacterCode(text), format, glyphMetrics, buffer);
  if (size <= 0) {
    empty_ = size == 0;
    return false;
  }
  const int32_t rows = static_cast<int32_t>(glyphMetrics.blackBoxY);
  pitch = (size / rows) & ~3;
  topOffset = textMetrics.ascent - glyphMetrics.originY;
  // The A, B and C widths of the character are those of its outline: the black box's offset
  // from the pen, its width, and the rest of the advance.
  widths.a = glyphMetrics.originX;
  widths.b = glyphMetrics.blackBoxX;
  widths.c = glyphMetrics.cellIncX - glyphMetrics.originX - static_cast<int32_t>(widths.b);
  if (!antialiased) ExpandBits();
  return true;
}

void FontGlyph::ExpandBits() {
  std::vector<uint8_t> expanded(buffer.size() * 8);
  for (size_t i = 0; i < buffer.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      expanded[i * 8 + bit] = (buffer[i] >> (7 - bit)) & 1 ? kFullCoverage : 0;
    }
  }
  buffer = std::move(expanded);
  pitch = (static_cast<int32_t>(buffer.size()) / static_cast<int32_t>(glyphMetrics.blackBoxY)) & ~3;
}

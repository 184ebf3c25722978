#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdi {

// A logical font as the engine asks for it. The face name is Shift-JIS (CP932) bytes.
struct LogFont {
  int32_t height = 0;  // > 0: cell height; < 0: character (em) height; 0: a default size
  int32_t width = 0;
  int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  uint8_t charSet = 128;
  std::string faceName;

  friend bool operator==(const LogFont&, const LogFont&) = default;
};

struct TextMetrics {
  int32_t height = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = 0;
};

// One rendered character: coverage 0..255 in rows top to bottom, placed relative to the pen
// position on the baseline (left and top as a glyph's bitmap origin: top counts upward).
struct GlyphImage {
  int32_t width = 0;
  int32_t rows = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t advance = 0;
  std::vector<uint8_t> coverage;
};

// Turns characters into coverage. The real one reads fonts through FreeType; tests use a fake
// with known shapes. Called on one thread at a time.
class GlyphRasterizer {
 public:
  virtual ~GlyphRasterizer() = default;
  [[nodiscard]] virtual bool GetTextMetrics(const LogFont& font, TextMetrics& out) = 0;
  // antialias false gives coverage of only 0 and 255.
  [[nodiscard]] virtual bool RenderGlyph(const LogFont& font, char32_t code, bool antialias,
                                         GlyphImage& out) = 0;
};

// The rasteriser the drawing functions use: the FreeType one unless a test installed another.
GlyphRasterizer& CurrentRasterizer();
// Installs a rasteriser (not owned) or, with null, the FreeType one again.
void SetCurrentRasterizer(GlyphRasterizer* rasterizer);

// A deterministic stand-in: every non-space character is a filled box of the cell's width
// minus one column by the ascent, advance = half the cell height for one-byte characters
// (below U+0100) and the cell height otherwise; ascent is 4/5 of the cell height.
class BoxRasterizer final : public GlyphRasterizer {
 public:
  bool GetTextMetrics(const LogFont& font, TextMetrics& out) override;
  bool RenderGlyph(const LogFont& font, char32_t code, bool antialias, GlyphImage& out) override;
};

}  // namespace gdi

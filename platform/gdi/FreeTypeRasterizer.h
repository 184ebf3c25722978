#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "platform/gdi/GlyphRasterizer.h"

namespace gdi {

// Glyphs from the system's fonts through FreeType. Face names map to Japanese fonts: the usual
// Windows Japanese face names to the IPA fonts, anything else through fontconfig (preferring
// Japanese coverage), and a Japanese gothic when nothing matches. A character the chosen face
// lacks comes from the Japanese gothic; without any usable font file, characters are plain
// boxes (BoxRasterizer), so text keeps its layout and a game never stops for want of a font.
// Rendered glyphs are kept (a bounded number), since text is drawn again every frame.
//
// A positive LOGFONT height is the cell height (ascent + descent of the font's Windows metrics),
// a negative one the em size. Weights of 600 and above are emboldened; italics are slanted.
class FreeTypeRasterizer final : public GlyphRasterizer {
 public:
  FreeTypeRasterizer();
  ~FreeTypeRasterizer() override;
  FreeTypeRasterizer(const FreeTypeRasterizer&) = delete;
  FreeTypeRasterizer& operator=(const FreeTypeRasterizer&) = delete;

  bool GetTextMetrics(const LogFont& font, TextMetrics& out) override;
  bool RenderGlyph(const LogFont& font, char32_t code, bool antialias, GlyphImage& out) override;

  // The family that a face name (UTF-8) stands for: the IPA face for the Windows names we
  // map, the default Japanese gothic for no name, else the name itself. Window toolkits that
  // match families themselves use it too, so that a face looks the same everywhere.
  static std::string FamilyOf(const std::string& faceNameUtf8);
  // The font file a face name resolves to (empty when none is found).
  std::string ResolveFace(const std::string& faceNameCp932);

 private:
  struct Face;
  Face* FaceFor(const LogFont& font);
  // The face that draws the character (the font's own, else the default one) and its index.
  Face* FaceWithGlyph(const LogFont& font, char32_t code, unsigned* index);
  bool Rasterize(const LogFont& font, char32_t code, bool antialias, GlyphImage& out);

  // Rendered glyphs by face name, height, bold, italic, anti-aliasing and character.
  using GlyphKey = std::tuple<std::string, int32_t, bool, bool, bool, char32_t>;

  std::mutex mutex_;
  void* library_ = nullptr;     // FT_Library
  void* fontConfig_ = nullptr;  // FcConfig
  std::map<std::string, std::string> resolved_;
  std::map<std::tuple<std::string, int32_t>, std::unique_ptr<Face>> faces_;
  BoxRasterizer boxes_;
  std::map<GlyphKey, GlyphImage> glyphs_;
  // What has been told on stderr already: no font at all, and font files that do not open.
  bool toldNoFont_ = false;
  std::set<std::string> toldFiles_;
};

}  // namespace gdi

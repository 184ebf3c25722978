#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiSprite.h"
#include "pmx47/graphics/GdiSpriteFont.h"
#include "pmx47/graphics/SpriteFont.h"
#include "pmx47/graphics/SpriteFont2.h"
#include "pmx47/graphics/TextLayout.h"

namespace video {
class FrameSink;
}

namespace kvr::tools {

// Which sprite font draws: the two of the Direct3D mode (on the offscreen OpenGL device) or the
// GDI mode's.
enum class TextForm { kSpriteFont, kSpriteFont2, kGdi };

// A line of message text on a plain background, drawn through a text layout by one font form,
// presented to a frame sink: what the golden-frame tests and kvr-text-frames show. The fonts
// are the usual Japanese gothic face, the colours go to the fonts as the engine gives them in
// each mode.
class TextScene {
 public:
  // One piece of the line: its text and, when not empty, the ruby read above it (UTF-8).
  struct Piece {
    std::string text;
    std::string ruby;
  };

  static constexpr uint32_t kBackground = 0xFF283C64u;
  static constexpr uint32_t kTextColor = 0xFFFFF0C8u;
  static constexpr uint32_t kEdgeColor = 0xFF000000u;
  static constexpr int32_t kHeight = 24;
  static constexpr int32_t kRubyHeight = 12;

  // The Direct3D forms draw on the device `factory` gives, or on a new one.
  TextScene(TextForm form, int32_t width, int32_t height, video::FrameSink* sink,
            DGraphics::DeviceFactory factory = {});
  // Empty when the scene is ready, else why it is not.
  const std::string& error() const { return error_; }

  // Replaces the layout's records with the pieces, from (x, y), and arranges them.
  void SetLine(const std::vector<Piece>& pieces, float x, float y, bool outline, bool shadow);
  TextLayout& layout() { return layout_; }
  DGraphics& graphics() { return graphics_; }
  // Clears to the background, draws the layout and presents; false when something failed.
  bool Frame();

 private:
  bool CreateFonts();
  BaseSpriteFont* Font(bool ruby);
  FontOperator Style(bool ruby, bool outline, bool shadow);

  TextForm form_;
  std::string error_;
  DGraphics graphics_;
  GdiGraphics gdi_;
  GdiSprite backBuffer_;
  SpriteFont spriteFont_[2];
  SpriteFont2 spriteFont2_[2];
  GdiSpriteFont gdiFont_[2];
  TextLayout layout_;
};

}  // namespace kvr::tools

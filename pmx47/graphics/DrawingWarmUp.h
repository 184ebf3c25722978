#pragma once

#include <memory>

namespace video {
class VideoDevice;
}

// Readies a new drawing device for the first line of text, on the thread that made it and before
// the engine takes it: has the device make the glyph atlas texture the first text will take (for
// SpriteFont the mipmapped one, for SpriteFont2 the plain one), and has the glyph rasteriser read
// its font configuration. It draws nothing: the software driver's first program build (its
// compiler's own start, 40-60 ms) would hold the game's first statement back by as much, so the
// first frame pays it instead. The device comes back with every state as a new device has it, its
// back buffer untouched and nothing presented.
class DrawingWarmUp {
 public:
  // The sprite-font form the game draws its text with.
  enum class FontForm { kSpriteFont, kSpriteFont2 };

  // Without `readFontConfiguration` the rasteriser reads it when the first text needs it.
  static std::unique_ptr<video::VideoDevice> Run(std::unique_ptr<video::VideoDevice> device,
                                                 FontForm form, bool readFontConfiguration = true);
};

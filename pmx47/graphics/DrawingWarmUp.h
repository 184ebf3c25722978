#pragma once

#include <memory>

namespace video {
class VideoDevice;
}

// Readies a new drawing device for the first frames of a game, on the thread that made it and
// before the engine takes it: draws a picture as a sprite draws it and glyphs as the game's
// sprite-font form draws them (from a plain and, for SpriteFont, a mipmapped atlas, whose smaller
// levels are then made) into a scratch target, so that the driver builds the programs of those
// draws now; then has the device make the glyph atlas textures the first text will take, and has
// the glyph rasteriser read its font configuration. The device comes back with every state as a new
// device has it, its back buffer untouched and nothing presented.
class DrawingWarmUp {
 public:
  // The sprite-font form the game draws its text with.
  enum class FontForm { kSpriteFont, kSpriteFont2 };

  static std::unique_ptr<video::VideoDevice> Run(std::unique_ptr<video::VideoDevice> device,
                                                 FontForm form);
};

#pragma once

#include <memory>

class DGraphics;

namespace video {
class VideoDevice;
}

// Readies a new drawing device for the first line of text, on the thread that made it and before
// the engine takes it: has the device make the glyph atlas texture the first text will take (for
// SpriteFont the mipmapped one, for SpriteFont2 the plain one). The device comes back with every
// state as a new device has it, its back buffer untouched and nothing presented.
class DrawingWarmUp {
 public:
  // The sprite-font form the game draws its text with.
  enum class FontForm { kSpriteFont, kSpriteFont2 };

  // With `drawFirstFrames` the device also draws the first frames' states (DrawFirstFrames).
  static std::unique_ptr<video::VideoDevice> Run(std::unique_ptr<video::VideoDevice> device,
                                                 FontForm form, bool drawFirstFrames = false);

  // Draws one small quad with each program and state a game's first frames use (a loaded picture
  // as a sprite, then the glyphs of a text in `form`) into a small target that is never shown,
  // and sets the render target back. A software driver generates its code for each state at its
  // first draw on a context: drawn here, the game's first picture and line find it built. False
  // when a draw could not be made.
  [[nodiscard]] static bool DrawFirstFrames(DGraphics& graphics, FontForm form);
};

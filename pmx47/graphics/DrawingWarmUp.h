#pragma once

#include <atomic>
#include <memory>

namespace video {
class VideoDevice;
}

// Readies a new drawing device for the first frames, on the thread that made it and before the
// engine takes it: has the glyph rasteriser read its font configuration, has the device make the
// glyph atlas texture the first text will take (for SpriteFont the mipmapped one, for SpriteFont2
// the plain one), then, until the device is wanted, draws one small quad with each program and
// state the first frames use (a loaded picture, the first text's glyphs) into a target that is
// never shown. The software driver generates code for each program and state at its first draw
// (tens of milliseconds each): drawn here, while the engine's own start still runs, the game's
// first picture and line find them built. Once the device is wanted nothing more is drawn: a
// build the game's first statement would wait for costs as much before it as after it. The
// device comes back with every state as a new device has it, its back buffer untouched and
// nothing presented.
class DrawingWarmUp {
 public:
  // The sprite-font form the game draws its text with.
  enum class FontForm { kSpriteFont, kSpriteFont2 };

  // Without `readFontConfiguration` the rasteriser reads it when the first text needs it. The
  // quads are drawn while `wanted` is unset; without it, none.
  static std::unique_ptr<video::VideoDevice> Run(std::unique_ptr<video::VideoDevice> device,
                                                 FontForm form, bool readFontConfiguration = true,
                                                 const std::atomic<bool>* wanted = nullptr);
};

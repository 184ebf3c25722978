#pragma once

#include <cstdint>

#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"

class DGraphics;

// The picture-tube transition. Opening: a white line grows from the centre to the full width
// while it becomes opaque, then opens vertically into the picture while the white fades.
// Closing runs the other way. The picture is squeezed into a rectangle drawn by its own quad,
// with a flat white overlay quad of the same rectangle over it. A step of 0 ends the transition
// at once. Runs to completion on the script thread.
class RowFlipEffect {
 public:
  void Setup(DGraphics& graphics);
  // False when there was nothing to run (no picture, or a step of 0).
  bool Run();

  Sprite overlay;
  Sprite picture;
  EffectSprite sprite;
  int32_t step = 0;
  bool closing = false;

 private:
  // Places both quads on the rectangle (u, v) to (W - u, H - v).
  void Place(int32_t u, int32_t v, int32_t width, int32_t height);

  DGraphics* graphics_ = nullptr;
};

#pragma once

#include <cstdint>

#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/cEffect/EffectRange.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"
#include "pmx47/graphics/cEffect/RunToEndEffect.h"

class DGraphics;

// The picture-tube transition. Opening: a white line grows from the centre to the full width
// while it becomes opaque, then opens vertically into the picture while the white fades.
// Closing runs the other way. The picture is squeezed into a rectangle drawn by its own quad,
// with a flat white overlay quad of the same rectangle over it. A step of 0 runs nothing. Runs
// to completion on the script thread; Run is false without a picture or a positive step.
class RowFlipEffect : public RunToEndEffect {
 public:
  void Setup(DGraphics& graphics);

  Sprite overlay;
  Sprite picture;
  EffectSprite sprite;
  int32_t step = 0;
  bool closing = false;

 private:
  bool Begin() override;
  bool DrawFrame() override;
  void SkipToEnd() override;
  // Places both quads on the rectangle (u, v) to (W - u, H - v).
  void Place(int32_t u, int32_t v);

  DGraphics* graphics_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  // Half sizes less one: the horizontal and vertical insets' ends.
  int32_t hx_ = 1, hy_ = 1;
  EffectIntRange u_, v_;
};

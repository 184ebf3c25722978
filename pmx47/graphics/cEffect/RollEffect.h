#pragma once

#include "pmx47/graphics/cEffect/DPolygon.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"
#include "pmx47/graphics/cEffect/EffectView.h"
#include "pmx47/graphics/cEffect/RunToEndEffect.h"

class DGraphics;

// The roll transition: a vertical band sweeps from left to right; inside it both pictures bulge
// towards the viewer like a page rolling over, the second fading in and the first fading out;
// left of the band the first picture shows, right of it the second. Each picture is a strip of
// one-pixel columns of its own width on the 4 x 3 plane. A band width below 1 counts as 1; a
// speed that is not above 0 runs nothing. Runs to completion on the script thread; Run is false
// without a first picture or a positive speed.
class RollEffect : public RunToEndEffect {
 public:
  void Setup(DGraphics& graphics);
  // Frames the sweep takes, the final frame not counted.
  int32_t SweepFrames() const;

  EffectView view;
  DPolygon<LVertex> meshes[2];
  EffectSprite first, second;
  int32_t speed = 0;
  int32_t bandWidth = 0;

 private:
  bool Begin() override;
  bool DrawFrame() override;
  void SkipToEnd() override;
  void Finish() override;
  void BuildStrip(int32_t k, const EffectSprite& sprite);
  // Flattens strip k, sets the alpha of the columns left of the band (and, for the first
  // strip, beyond its middle), and bends the band.
  void ShapeStrip(int32_t k, int32_t bandStart, int32_t band);

  DGraphics* graphics_ = nullptr;
  int32_t band_ = 1;
  int32_t columns_ = 0;
  int64_t bandStart_ = 0;
};

#pragma once

#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/cEffect/DPolygon.h"
#include "pmx47/graphics/cEffect/EffectRange.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"
#include "pmx47/graphics/cEffect/RunToEndEffect.h"

class DGraphics;

// The spin-zoom transition: the first picture fills the screen; over it a square window on the
// second picture, set in a black frame that reaches far beyond the screen, spins about the
// screen centre while it grows from a dot to ten times its size (zoom step above 0) or shrinks
// from ten times its size to a dot (below 0). A zoom step of 0 runs nothing. Runs to completion
// on the script thread; Run is false for a zoom step of 0.
class SpinZoomEffect : public RunToEndEffect {
 public:
  static constexpr float kMinimumZoom = 0.01f;
  static constexpr float kMaximumZoom = 10.0f;

  void Setup(DGraphics& graphics);

  DPolygon<TLVertex> mesh;
  Sprite background;
  EffectSprite first, second;
  float rotationSpeed = 0, zoomStep = 0;

 private:
  bool Begin() override;
  bool StepReachesEnd() const override { return zoom_.StepReaches(EndZoom()); }
  bool DrawFrame() override;
  void SkipToEnd() override;
  void BuildMesh();
  float EndZoom() const { return zoomStep > 0.0f ? zoom_.maximum : zoom_.minimum; }

  DGraphics* graphics_ = nullptr;
  EffectRange angle_, zoom_;
  bool hasBackground_ = false;
};

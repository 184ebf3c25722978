#pragma once

#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/cEffect/DPolygon.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"

class DGraphics;

// The spin-zoom transition: the first picture fills the screen; over it a square window on the
// second picture, set in a black frame that reaches far beyond the screen, spins about the
// screen centre while it grows from a dot to ten times its size (zoom step above 0) or shrinks
// from ten times its size to a dot (below 0). A zoom step of 0 ends the transition at once.
// Runs to completion on the script thread.
class SpinZoomEffect {
 public:
  static constexpr float kMinimumZoom = 0.01f;
  static constexpr float kMaximumZoom = 10.0f;

  void Setup(DGraphics& graphics);
  // False when there was nothing to run (a zoom step of 0).
  bool Run();

  DPolygon<TLVertex> mesh;
  Sprite background;
  EffectSprite first, second;
  float rotationSpeed = 0, zoomStep = 0;

 private:
  void BuildMesh();

  DGraphics* graphics_ = nullptr;
};

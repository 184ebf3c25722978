#pragma once

#include <cstdint>

#include "pmx47/graphics/TransformRecord.h"

class DGraphics;

// A look-at camera of the 3D transitions.
struct EffectCamera {
  TransformRecord view;
  float eye[3] = {0, 0, 0};
  float target[3] = {0, 0, 0};
  float up[3] = {0, 1, 0};

  void BuildView() { view.matrix = matrix::LookAtLH(eye, target, up); }
};

// Where a 3D transition's vertex colour comes from: the material (fades through the material's
// alpha) or the vertices' own diffuse colour (per-vertex fades).
enum class EffectColorSource { kMaterial, kVertex };

// Camera, world and projection of a 3D transition, and the render states it draws with. Every
// effect sets all the states it depends on, so that one effect's states never carry over into
// the next one's drawing.
class EffectView {
 public:
  // Field of view 60 degrees, aspect 4/3, near 0, far 5000.
  void SetStandardPerspective();
  // The standard set-up: the viewport over the back buffer, the standard perspective and the
  // camera at (0, 0, -2.59) looking at the origin, so that a 4 x 3 plane at z = 0 fills the
  // screen.
  void StandardSetup(DGraphics& graphics);
  void SetViewport(DGraphics& graphics) const;
  // View, projection and world transforms to the device; false when one failed.
  bool ApplyTransforms(DGraphics& graphics) const;
  // Alpha blending on, no culling, lighting with white ambient light, and the colour source.
  static void SetStates(DGraphics& graphics, EffectColorSource source);

  EffectCamera camera;
  TransformRecord world;
  TransformRecord perspective;
};

// One frame of a run-to-completion transition: the drawing inside a scene when one begins, then
// the present (clearing after it).
template <class Draw>
void PresentEffectFrame(DGraphics& graphics, Draw draw);

// Draws inside a scene of its own when one begins; nothing is presented.
template <class Draw>
void DrawEffectScene(DGraphics& graphics, Draw draw);

#include "pmx47/base/Rect.h"
#include "pmx47/graphics/DGraphics.h"

template <class Draw>
void DrawEffectScene(DGraphics& graphics, Draw draw) {
  if (!graphics.BeginScene()) return;
  draw();
  (void)graphics.EndScene();
}

template <class Draw>
void PresentEffectFrame(DGraphics& graphics, Draw draw) {
  DrawEffectScene(graphics, draw);
  (void)graphics.Present(/*clearAfter=*/true, Rect());
}

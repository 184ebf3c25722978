#pragma once

#include "pmx47/graphics/cEffect/DPolygon.h"
#include "pmx47/graphics/cEffect/EffectRange.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"

class DGraphics;

// The wave transition: a picture wobbles sideways row by row with a sine wave that travels down
// the rows while it fades. Both pictures: cross-fade from the second to the first; the first
// only: wave in; the second only: wave out. Each picture's mesh has one row per pixel row of
// that picture. An alpha step that does not advance ends the transition at once. Runs to
// completion on the script thread.
class WaveEffect {
 public:
  enum class Mode { kNone, kWaveIn, kWaveOut, kCrossFade };

  void Setup(DGraphics& graphics);
  // False when there was nothing to run (no picture, or an alpha step that does not advance).
  bool Run();
  Mode GetMode() const;

  DPolygon<TLVertex> meshes[2];
  EffectSprite first, second;
  float frameAngleSpeed = 0, rowAngleSpeed = 0, alphaStep = 0, amplitude = 0;

 private:
  void BuildMesh(int32_t k, const EffectSprite& sprite);
  // Moves the rows of mesh k by the wave and sets their alpha byte.
  void MoveRows(int32_t k, const EffectRange& frameAngle, float factor, float rightEdge,
                uint32_t alphaByte);
  void DrawFirstAndPresent();

  DGraphics* graphics_ = nullptr;
};

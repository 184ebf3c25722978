#pragma once

#include "pmx47/graphics/cEffect/DPolygon.h"
#include "pmx47/graphics/cEffect/EffectRange.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"
#include "pmx47/graphics/cEffect/RunToEndEffect.h"

class DGraphics;

// The wave transition: a picture wobbles sideways row by row with a sine wave that travels down
// the rows while it fades. Both pictures: cross-fade from the second to the first; the first
// only: wave in; the second only: wave out. Each picture's mesh has one row per pixel row of
// that picture. An alpha step that is not above 0 runs nothing. Runs to completion on the
// script thread; Run is false when there is no picture or no positive step.
class WaveEffect : public RunToEndEffect {
 public:
  enum class Mode { kNone, kWaveIn, kWaveOut, kCrossFade };

  void Setup(DGraphics& graphics);
  Mode GetMode() const;

  DPolygon<TLVertex> meshes[2];
  EffectSprite first, second;
  float frameAngleSpeed = 0, rowAngleSpeed = 0, alphaStep = 0, amplitude = 0;

 private:
  bool Begin() override;
  bool StepReachesEnd() const override { return alpha_.StepReaches(EndAlpha()); }
  bool DrawFrame() override;
  void SkipToEnd() override;
  void Finish() override;
  bool FadingIn() const { return mode_ != Mode::kWaveOut; }
  float EndAlpha() const { return FadingIn() ? 255.0f : 0.0f; }
  void BuildMesh(int32_t k, const EffectSprite& sprite);
  // Moves the rows of mesh k by the wave and sets their alpha byte.
  void MoveRows(int32_t k, const EffectRange& frameAngle, float factor, float rightEdge,
                uint32_t alphaByte);

  DGraphics* graphics_ = nullptr;
  Mode mode_ = Mode::kNone;
  EffectRange frameAngle_, alpha_;
  float rightEdge_ = 0;
};

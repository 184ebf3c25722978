#pragma once

#include <cstdint>

#include "pmx47/graphics/cEffect/DPolygon.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"
#include "pmx47/graphics/cEffect/EffectView.h"

class DGraphics;

// A kept-running 3D particle effect: rows of small horizontal quads start at a height spread
// over a rectangle of the ground plane and fall, each quad at its own speed, while their row
// fades out (or in), seen through a perspective camera placed by the script. A waiting or
// finished row is released every few steps. The rows show the picture of the particle sprite
// given at the start, as that sprite holds it now; once that sprite's element is gone nothing
// is drawn. Script thread only.
class ParticleField3DEffect {
 public:
  static constexpr int32_t kMaxRows = 32;
  static constexpr float kQuadSize = 0.1f;

  // The fade per step over the fall from the start height to the floor at the base speed; 0
  // when the two heights are equal (the rows then keep their starting alpha).
  static float AlphaPerStep(float fallSpeed, float startHeight, float floorHeight);

  void Start(DGraphics& graphics);
  void Step();

  EffectView view;
  DPolygon<LVertex> rowMeshes[kMaxRows];
  EffectSprite particle;
  bool fadeIn = false;
  bool paused = false;
  bool suppressDrawing = false;
  int32_t preSteps = 0;
  int32_t quadsPerRow = 0;
  int32_t rows = 0;
  int32_t spawnInterval = 0;
  int32_t stepCounter = 0;
  float startHeight = 0, fallSpeed = 0, fallJitter = 0, floorHeight = 0;
  float spreadX = 0, spreadZ = 0;
  float alphaPerStep = 0;
  float eyeX = 0, eyeY = 0, eyeZ = 0;
  bool active[kMaxRows] = {};

 private:
  int32_t RowCount() const;
  void BuildRow(int32_t k);
  void Fall(int32_t k);
  void Release(int32_t k);
  void Draw();

  DGraphics* graphics_ = nullptr;
  // The sprite whose texture the rows show: the one given at the start.
  EffectSprite shown_;
};

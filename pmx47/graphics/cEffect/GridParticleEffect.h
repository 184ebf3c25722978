#pragma once

#include <cstdint>

#include "pmx47/graphics/cEffect/DPolygon.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"

class DGraphics;

// A kept-running particle effect: a grid of particle quads that drifts (falling petals, snow)
// and sends a whole row back to the start line once all of it has passed the limit line. The
// script starts a slot once, then steps it once per frame between its drawing and its present.
// The mesh shows the picture of the particle sprite given at the start, as that sprite holds it
// now (a reload shows); once that sprite's element is gone the slot draws nothing. Script thread
// only.
class GridParticleEffect {
 public:
  void Start(DGraphics& graphics);
  void Step();

  DPolygon<TLVertex> mesh;
  EffectSprite particle;
  int32_t columns = 0, rows = 0;
  float x0 = 0, y0 = 0;
  float dx = 0, dy = 0;
  float jitterX = 0, jitterY = 0;
  float vx = 0, vy = 0;
  float velocityJitterX = 0, velocityJitterY = 0;
  float alpha = 1, alphaJitter = 0;
  bool paused = false;
  bool suppressDrawing = false;
  int32_t preSteps = 0;
  int32_t limit = 0;

 private:
  // Places row r's quads at rowY, each with its start jitter.
  void PlaceRow(int32_t r, float rowY);
  // The first row all of whose quads reached the limit line, else -1.
  int32_t FinishedRow() const;

  DGraphics* graphics_ = nullptr;
  // The sprite whose texture the mesh shows: the one given at the start.
  EffectSprite shown_;
};

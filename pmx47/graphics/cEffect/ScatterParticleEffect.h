#pragma once

#include <cstdint>
#include <vector>

#include "pmx47/graphics/cEffect/DPolygon.h"
#include "pmx47/graphics/cEffect/EffectSprite.h"

class DGraphics;

// A kept-running particle effect: particles scattered at random over the area of a second
// sprite, following it, each fading in and out and reappearing elsewhere (twinkles). The
// alphas change once per interval of the engine clock. Both sprites are followed as they are
// now (a reload of either shows at the next step) and watched through their elements'
// lifetimes: a particle sprite whose element is gone is never drawn from, and an area sprite
// whose element is gone leaves the particles where they were. Script thread only.
class ScatterParticleEffect {
 public:
  // Builds the particles and draws the first frame.
  void Start(DGraphics& graphics);
  void Step();

  int32_t count = 0;
  int32_t preSteps = 0;
  bool suppressDrawing = false;
  bool paused = false;
  float alphaSpeed = 0;
  int32_t interval = 0;
  float particleWidth = 0, particleHeight = 0;
  float centerX = 0, centerY = 0;
  float areaWidth = 0, areaHeight = 0;
  DPolygon<TLVertex> mesh;
  EffectSprite particle;
  EffectSprite area;
  std::vector<float> offsetX, offsetY;
  std::vector<float> alphas;
  std::vector<bool> rising;
  uint32_t timerStart = 0;

 private:
  void NewOffset(size_t i);
  void FollowArea();
  void Draw();

  DGraphics* graphics_ = nullptr;
};

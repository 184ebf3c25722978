/*
 * Keeps parallel arrays of offsets, alphas and directions, one entry per quad in the mesh. Start
 * builds the quads, scatters them and runs the preliminary steps undrawn. Step then moves the
 * quads with the area sprite on every call, but changes the alphas only when the interval has
 * elapsed and the effect is not paused.
 */
#include "pmx47/graphics/cEffect/ScatterParticleEffect.h"

#include <algorithm>
#include <cstdlib>

#include "platform/os/Clock.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/cEffect/EffectRandom.h"
#include "pmx47/graphics/cEffect/EffectView.h"
#include "pmx47/graphics/cEffect/ParticleQuads.h"

namespace pq = particle_quads;

namespace {

// rand() mod (trunc(size) + 1), less half the size; a size below 0 counts as 0.
float RandomOffset(float size) {
  // A size of 10 gives a span of 11, so the result runs from -5 to 5. The cap keeps the cast to an
  // integer in range.
  const int64_t span = size > 0 ? static_cast<int64_t>(std::min(size, 1e9f)) + 1 : 1;
  return static_cast<float>(std::rand() % span) - size / 2;
}

}  // namespace

void ScatterParticleEffect::NewOffset(size_t i) {
  offsetX[i] = RandomOffset(areaWidth);
  offsetY[i] = RandomOffset(areaHeight);
}

// Without a quad the last centre stays in force. The position is taken as the top left corner,
// hence the added halves.
void ScatterParticleEffect::FollowArea() {
  if (Sprite* quad = area.Quad()) {
    float x, y;
    quad->GetPosition(&x, &y);
    centerX = x + areaWidth / 2;
    centerY = y + areaHeight / 2;
  }
}

void ScatterParticleEffect::Start(DGraphics& graphics) {
  graphics_ = &graphics;
  const bool built = pq::Build(graphics, mesh, count, particle.Picture());
  // A failed build gives 0 here, which leaves the arrays empty and makes Step and Draw do nothing
  // with the mesh.
  const size_t n = built ? pq::Count(mesh) : 0;
  offsetX.assign(n, 0);
  offsetY.assign(n, 0);
  alphas.assign(n, 0);
  rising.assign(n, true);
  areaWidth = area.ImageWidth();
  areaHeight = area.ImageHeight();
  FollowArea();
  particleWidth = particle.LevelWidth();
  particleHeight = particle.LevelHeight();
  for (size_t i = 0; i < n; ++i) {
    NewOffset(i);
    pq::Place(mesh, i, centerX + offsetX[i], centerY + offsetY[i]);
    alphas[i] = RandomRange(1, -1);
    pq::SetAlpha(mesh, i, std::max(alphas[i], 0.0f));
  }
  suppressDrawing = true;
  for (int32_t i = 0; i < preSteps; ++i) Step();
  suppressDrawing = false;
  // The interval restarts here, so time spent on the preliminary steps does not count towards the
  // first visible change.
  timerStart = os::TickCount();
  Draw();
}

void ScatterParticleEffect::Step() {
  FollowArea();
  const size_t n = pq::Count(mesh);
  for (size_t i = 0; i < n; ++i) pq::Place(mesh, i, centerX + offsetX[i], centerY + offsetY[i]);
  if (TimerElapsed(timerStart, interval) && !paused) {
    for (size_t i = 0; i < n; ++i) {
      if (rising[i]) {
        alphas[i] += alphaSpeed;
        if (alphas[i] > 1.0f) {
          alphas[i] = 1.0f;
          rising[i] = false;
        }
      } else {
        alphas[i] -= alphaSpeed;
        if (alphas[i] < 0.0f) {
          // The particle moves while its shown alpha is 0, so the jump is not seen. With a speed
          // of 0.3, an alpha of 0.1 falls to -0.2, is drawn as 0, and climbs again from -0.2.
          rising[i] = true;
          NewOffset(i);
          pq::Place(mesh, i, centerX + offsetX[i], centerY + offsetY[i]);
        }
      }
      pq::SetAlpha(mesh, i, std::max(alphas[i], 0.0f));
    }
    timerStart = os::TickCount();
  }
  if (!suppressDrawing) Draw();
}

void ScatterParticleEffect::Draw() {
  if (graphics_ == nullptr || pq::Count(mesh) == 0) return;
  // The mesh still holds the texture of the particle sprite, so it must be cleared before anything
  // renders with it.
  if (!particle.Alive()) {
    (void)mesh.SetTexture(0, nullptr);
    return;
  }
  DrawEffectScene(*graphics_, [&] { (void)mesh.Render(); });
}

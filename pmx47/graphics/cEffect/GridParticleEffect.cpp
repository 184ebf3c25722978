/*
 * Moves a grid of textured screen quads and recycles them row by row. Start builds the mesh,
 * scatters the quads and runs the pre-steps; each Step then moves the quads, sends at most one
 * finished row back to y0 and draws. Row r, column c is quad r * columns + c, so columns and rows
 * must keep their Start values while the mesh is in use.
 */
#include "pmx47/graphics/cEffect/GridParticleEffect.h"

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/cEffect/EffectRandom.h"
#include "pmx47/graphics/cEffect/EffectView.h"
#include "pmx47/graphics/cEffect/ParticleQuads.h"

namespace pq = particle_quads;

void GridParticleEffect::PlaceRow(int32_t r, float rowY) {
  for (int32_t c = 0; c < columns; ++c) {
    // Half the jitter goes to either side: jitterX 10 shifts a quad by -5 to 5.
    const float x = x0 + static_cast<float>(c) * dx + RandomRange(jitterX / 2, -jitterX / 2);
    const float y = rowY + RandomRange(jitterY / 2, -jitterY / 2);
    pq::Place(mesh, static_cast<size_t>(r) * columns + c, x, y);
  }
}

void GridParticleEffect::Start(DGraphics& graphics) {
  graphics_ = &graphics;
  shown_ = particle;
  const int64_t count = int64_t{columns} * rows;
  // The signs are tested apart from the product, since -2 * -3 would pass as 6 quads.
  if (columns <= 0 || rows <= 0 || !pq::Build(graphics, mesh, count, shown_.Picture())) {
    mesh.Clear();
  } else {
    for (int32_t r = 0; r < rows; ++r) PlaceRow(r, y0 + static_cast<float>(r) * dy);
    for (size_t q = 0; q < pq::Count(mesh); ++q) {
      const float a =
          alphaJitter != 0.0f ? alpha + RandomRange(alphaJitter / 2, -alphaJitter / 2) : alpha;
      pq::SetAlpha(mesh, q, a);
    }
  }
  suppressDrawing = true;
  for (int32_t i = 0; i < preSteps; ++i) Step();
  suppressDrawing = false;
}

int32_t GridParticleEffect::FinishedRow() const {
  for (int32_t r = 0; r < rows; ++r) {
    bool all = true;
    for (int32_t c = 0; c < columns && all; ++c) {
      all =
          mesh.vertices[4 * (static_cast<size_t>(r) * columns + c)].y >= static_cast<float>(limit);
    }
    if (all) return r;
  }
  return -1;
}

void GridParticleEffect::Step() {
  const size_t quads = pq::Count(mesh);
  if (!paused && quads != 0) {
    for (size_t q = 0; q < quads; ++q) {
      // The jitter only adds, drawn anew for each quad and step: vx 2 with jitter 1 moves by 2 to
      // 3, and a negative jitter counts as 0.
      const float mx = vx + RandomRange(velocityJitterX, 0);
      const float my = vy + RandomRange(velocityJitterY, 0);
      pq::Move(mesh, q, mx, my);
    }
    const int32_t row = FinishedRow();
    if (row >= 0) PlaceRow(row, y0);
  }
  if (suppressDrawing || graphics_ == nullptr || quads == 0) return;
  // A particle sprite that went with its variable is never drawn from.
  if (!shown_.Alive()) {
    (void)mesh.SetTexture(0, nullptr);
    return;
  }
  DrawEffectScene(*graphics_, [&] { (void)mesh.Render(); });
}

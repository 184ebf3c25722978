/*
 * Drops rows of quads in front of a perspective camera, with one mesh per row so that each row
 * fades through its own material. Start places the camera, builds the rows and activates row 0;
 * Step moves the active rows, releases an idle one at each spawn interval and then draws. A row
 * goes idle once all its quads are at the floor, but is still drawn there until Release lifts it
 * back to the start height.
 */
#include "pmx47/graphics/cEffect/ParticleField3DEffect.h"

#include <algorithm>

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/cEffect/EffectRandom.h"
#include "pmx47/graphics/cEffect/ParticleQuads.h"

float ParticleField3DEffect::AlphaPerStep(float fall, float start, float floor) {
  const float drop = start - floor;
  // Falling 0.1 per step from 3 to 0 gives 0.1 / 3 = 0.033, a full fade in 30 steps.
  return drop != 0.0f ? fall / drop : 0.0f;
}

int32_t ParticleField3DEffect::RowCount() const {
  return std::clamp(rows, 0, kMaxRows);
}

void ParticleField3DEffect::Start(DGraphics& graphics) {
  graphics_ = &graphics;
  shown_ = particle;
  view.SetStandardPerspective();
  view.camera.eye[0] = eyeX;
  view.camera.eye[1] = eyeY;
  view.camera.eye[2] = eyeZ;
  const float target[3] = {0, fadeIn ? startHeight : 0.0f, 0};
  // Up lies along z because a camera straight above or below its target looks along y, and an up
  // vector parallel to the view direction gives no usable matrix.
  const float up[3] = {0, 0, fadeIn ? -1.0f : 1.0f};
  for (int i = 0; i < 3; ++i) {
    view.camera.target[i] = target[i];
    view.camera.up[i] = up[i];
  }
  view.camera.BuildView();
  for (bool& a : active) a = false;
  for (int32_t k = 0; k < RowCount(); ++k) BuildRow(k);
  stepCounter = 0;
  active[0] = RowCount() > 0;
  suppressDrawing = true;
  for (int32_t i = 0; i < preSteps; ++i) Step();
  suppressDrawing = false;
}

void ParticleField3DEffect::BuildRow(int32_t k) {
  DPolygon<LVertex>& mesh = rowMeshes[k];
  mesh.Clear();
  const int64_t n = quadsPerRow;
  // The row stays empty then, with a primitive count of 0 that makes Draw skip it.
  if (n < 1 || n > particle_quads::kMaxQuads) return;
  const uint32_t quads = static_cast<uint32_t>(n);
  if (!graphics_->InitPolygon(&mesh, 4 * quads, 6 * quads)) return;
  mesh.primitiveType = video::PrimitiveType::kTriangleList;
  mesh.primitiveCount = 2 * quads;
  (void)mesh.SetTexture(0, shown_.Picture());
  mesh.material.diffuse = {1, 1, 1, fadeIn ? 0.0f : 1.0f};
  mesh.material.ambient = {1, 1, 1, 1};
  mesh.SetBlendMode(kBlendTextureColorModulateAlpha);
  for (uint32_t i = 0; i < quads; ++i) {
    // With spreadX 4 the left edge falls between -2 and 2.
    const float x = RandomRange(spreadX, 0) - spreadX / 2;
    const float z = spreadZ / 2 - RandomRange(spreadZ, 0);
    const float xs[4] = {x, x + kQuadSize, x, x + kQuadSize};
    const float zs[4] = {z, z, z - kQuadSize, z - kQuadSize};
    for (int c = 0; c < 4; ++c) {
      mesh.vertices[4 * i + c] = {xs[c],
                                  startHeight,
                                  zs[c],
                                  0,
                                  0xFFFFFFFFu,
                                  static_cast<float>(c % 2),
                                  static_cast<float>(c / 2)};
    }
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    for (int j = 0; j < 6; ++j) mesh.indices[6 * i + j] = static_cast<uint16_t>(4 * i + order[j]);
  }
}

void ParticleField3DEffect::Fall(int32_t k) {
  DPolygon<LVertex>& mesh = rowMeshes[k];
  mesh.material.diffuse.a += fadeIn ? alphaPerStep : -alphaPerStep;
  bool allDown = true;
  for (size_t q = 0; q < mesh.vertices.size() / 4; ++q) {
    const float drop = fallSpeed + RandomRange(fallJitter, 0);
    for (int c = 0; c < 4; ++c) mesh.vertices[4 * q + c].y -= drop;
    // One corner is enough, as all four share the same height and drop.
    allDown = allDown && mesh.vertices[4 * q].y <= floorHeight;
  }
  if (allDown) active[k] = false;
}

void ParticleField3DEffect::Release(int32_t k) {
  DPolygon<LVertex>& mesh = rowMeshes[k];
  mesh.material.diffuse.a = fadeIn ? 0.0f : 1.0f;
  for (LVertex& v : mesh.vertices) v.y = startHeight;
  active[k] = true;
}

void ParticleField3DEffect::Step() {
  const int32_t count = RowCount();
  if (!paused) {
    for (int32_t k = 0; k < count; ++k) {
      if (active[k]) Fall(k);
    }
    // The counter runs only for a positive interval; otherwise no idle row is released.
    if (spawnInterval > 0 && ++stepCounter == spawnInterval) {
      stepCounter = 0;
      for (int32_t k = 0; k < count; ++k) {
        if (!active[k]) {
          Release(k);
          // One row per interval keeps the rows staggered; with none idle the interval passes
          // unused.
          break;
        }
      }
    }
  }
  if (!suppressDrawing) Draw();
}

void ParticleField3DEffect::Draw() {
  if (graphics_ == nullptr || !shown_.Alive()) return;
  DGraphics& graphics = *graphics_;
  view.SetViewport(graphics);
  EffectView::SetStates(graphics, EffectColorSource::kMaterial);
  (void)view.ApplyTransforms(graphics);
  DrawEffectScene(graphics, [&] {
    for (int32_t k = 0; k < RowCount(); ++k) {
      if (rowMeshes[k].primitiveCount != 0) (void)rowMeshes[k].Render();
    }
  });
}

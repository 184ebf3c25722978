/*
 * Builds and edits meshes in which quad q owns vertices 4q to 4q + 3 and indices 6q to 6q + 5.
 * Build lays identical quads at the origin; Place, Move and SetAlpha then change the four vertices
 * of one quad together, for a q below Count(mesh).
 */
#include "pmx47/graphics/cEffect/ParticleQuads.h"

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Texture.h"
#include "pmx47/graphics/cEffect/EffectRandom.h"

namespace particle_quads {

bool Build(DGraphics& graphics, DPolygon<TLVertex>& mesh, int64_t count, Texture* picture) {
  mesh.Clear();
  // Tested before the narrowing, so that 4 * n and 6 * n fit 32 bits and the last index, 4 * 16383
  // + 3 = 65535, fits 16.
  if (count < 1 || count > kMaxQuads) return false;
  const uint32_t n = static_cast<uint32_t>(count);
  if (!graphics.InitPolygon(&mesh, 4 * n, 6 * n)) return false;
  mesh.primitiveType = video::PrimitiveType::kTriangleList;
  mesh.primitiveCount = 2 * n;
  (void)mesh.SetTexture(0, picture);
  const float w = picture != nullptr ? static_cast<float>(picture->levelDesc.width) : 0.0f;
  const float h = picture != nullptr ? static_cast<float>(picture->levelDesc.height) : 0.0f;
  const float xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
  for (uint32_t q = 0; q < n; ++q) {
    for (int c = 0; c < 4; ++c) {
      mesh.vertices[4 * q + c] = {xs[c],
                                  ys[c],
                                  1.0f,
                                  0.9f,
                                  0xFFFFFFFFu,
                                  0,
                                  static_cast<float>(c % 2),
                                  static_cast<float>(c / 2)};
    }
    // Two triangles of the same winding share the edge 1-2; quad 1 gets 4, 5, 6, 6, 5, 7.
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) mesh.indices[6 * q + i] = static_cast<uint16_t>(4 * q + order[i]);
  }
  return true;
}

void Place(DPolygon<TLVertex>& mesh, size_t q, float x, float y) {
  TLVertex* v = &mesh.vertices[4 * q];
  // Shifting by corner 0's distance keeps the size: from (10, 20) to (50, 0) the quad moves by
  // (40, -20).
  Move(mesh, q, x - v[0].x, y - v[0].y);
}

void Move(DPolygon<TLVertex>& mesh, size_t q, float dx, float dy) {
  for (int c = 0; c < 4; ++c) {
    mesh.vertices[4 * q + c].x += dx;
    mesh.vertices[4 * q + c].y += dy;
  }
}

void SetAlpha(DPolygon<TLVertex>& mesh, size_t q, float alpha) {
  const uint32_t byte = ColorByte(alpha);
  for (int c = 0; c < 4; ++c) {
    TLVertex& v = mesh.vertices[4 * q + c];
    v.diffuse = WithAlpha(v.diffuse, byte);
  }
}

}  // namespace particle_quads

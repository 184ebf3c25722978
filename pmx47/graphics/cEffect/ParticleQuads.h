#pragma once

#include <cstdint>

#include "pmx47/graphics/cEffect/DPolygon.h"

class DGraphics;
class Texture;

// The meshes of the 2D particle effects: one screen quad per particle (top left, top right,
// bottom left, bottom right), all of the particle picture's level size.
namespace particle_quads {

// The most particles one mesh holds: 16-bit indices address 65536 vertices.
constexpr int64_t kMaxQuads = 16384;

// Empties the mesh and builds `count` quads at (0, 0) with the picture in stage 0; false (and
// an empty mesh) for a count outside 1 to kMaxQuads or without a device.
[[nodiscard]] bool Build(DGraphics& graphics, DPolygon<TLVertex>& mesh, int64_t count,
                         Texture* picture);
// Moves quad q so that its top-left corner lies at (x, y).
void Place(DPolygon<TLVertex>& mesh, size_t q, float x, float y);
void Move(DPolygon<TLVertex>& mesh, size_t q, float dx, float dy);
// The alpha byte of the quad's four corners from a value in 0..1.
void SetAlpha(DPolygon<TLVertex>& mesh, size_t q, float alpha);
inline size_t Count(const DPolygon<TLVertex>& mesh) {
  return mesh.vertices.size() / 4;
}

}  // namespace particle_quads

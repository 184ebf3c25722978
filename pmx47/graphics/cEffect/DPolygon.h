#pragma once

#include <cstdint>
#include <vector>

#include "platform/video/VideoTypes.h"
#include "pmx47/base/ClassError.h"
#include "pmx47/graphics/TextureStages.h"
#include "pmx47/graphics/TransformRecord.h"
#include "pmx47/graphics/Vertices.h"

// The error object of the meshes: codes 23 (the vertex layout was refused), 24 (the indexed
// draw failed) and 25 (the plain draw failed) carry no text.
class PolygonError : public ClassError {
 public:
  enum Code : int32_t { kSetFvfFailed = 23, kIndexedDrawFailed = 24, kDrawFailed = 25 };
  PolygonError() : ClassError("Polygon", {}) {}
};

// Vertex layout code and stride of the two mesh vertex types.
template <class V>
struct VertexLayout;
template <>
struct VertexLayout<TLVertex> {
  static constexpr uint32_t kFvf = video::fvf::kTLVertex;
};
template <>
struct VertexLayout<LVertex> {
  static constexpr uint32_t kFvf = video::fvf::kLVertex;
};

// What every mesh holds: its stages, vertices and optional 16-bit triangle indices, its
// primitive type and count, a material, and the transform records that place it. The rotation,
// translation and scaling records enter a transformed mesh's world matrix in the order
// SetTransformOrder gives (0 acts first). Script thread only.
template <class V>
class DPolygonBase : public TextureStages {
 public:
  DPolygonBase() { SetTransformOrder(0, 1, 2); }

  virtual bool PrepareDraw() { return false; }
  virtual bool FinishDraw() { return false; }

  // Each order in 0-2 and all three different, else false and nothing changes.
  bool SetTransformOrder(int32_t rotationOrder, int32_t translationOrder, int32_t scalingOrder) {
    const int32_t o[3] = {rotationOrder, translationOrder, scalingOrder};
    for (int32_t v : o) {
      if (v < 0 || v > 2) return false;
    }
    if (o[0] == o[1] || o[0] == o[2] || o[1] == o[2]) return false;
    for (int i = 0; i < 3; ++i) order[i] = o[i];
    return true;
  }

  // Empties the mesh (vertices, indices, primitive count) and forgets the device.
  void Clear() {
    vertices.clear();
    indices.clear();
    savedVertices.clear();
    primitiveCount = 0;
    device = nullptr;
  }

  TransformRecord baseTransform;
  std::vector<V> savedVertices;
  PolygonError polygonError;
  TransformRecord rotation;
  TransformRecord translation;
  TransformRecord scaling;
  TransformRecord centerOut;
  TransformRecord centerBack;
  video::Material material;
  std::vector<V> vertices;
  std::vector<uint16_t> indices;
  uint32_t vertexFormat = VertexLayout<V>::kFvf;
  video::PrimitiveType primitiveType = video::PrimitiveType::kTriangleList;
  uint32_t primitiveCount = 0;
  // Position of the rotation, translation and scaling records in the world product.
  int32_t order[3] = {0, 1, 2};
};

// A textured triangle mesh drawn from memory. Screen-vertex meshes (TLVertex) are moved in
// software for the draw only: about their centre they are scaled, then rotated, then
// translated. Transformed meshes (LVertex) get their world matrix from the ordered records and
// their material for the draw, and the device's world transform is put back afterwards.
template <class V>
class DPolygon : public DPolygonBase<V> {
 public:
  bool PrepareDraw() override;
  bool FinishDraw() override;
  // Writes triangle (a, b, c) at positions position to position + 2 of the index list; false
  // without indices or when the positions lie beyond the list.
  bool SetTriangle(uint32_t position, uint16_t a, uint16_t b, uint16_t c);
  // False without device or when the draw could not be prepared; the draw's own failure is in
  // the error code only.
  bool Render();
  bool Draw();

 private:
  // Whether the primitive count stays inside the vertices and indices the mesh holds.
  bool CountFits() const;
};

template <>
bool DPolygon<TLVertex>::PrepareDraw();
template <>
bool DPolygon<TLVertex>::FinishDraw();
template <>
bool DPolygon<LVertex>::PrepareDraw();
template <>
bool DPolygon<LVertex>::FinishDraw();

extern template class DPolygon<TLVertex>;
extern template class DPolygon<LVertex>;

// The meshes of the transitions.
using DPolygonVector = std::vector<DPolygon<LVertex>>;

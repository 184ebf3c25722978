#include "pmx47/graphics/cEffect/DPolygon.h"

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Texture.h"

namespace {

// Vertices (or indices) a primitive count of this type reads; 0 when none is drawn.
uint64_t ElementsRead(video::PrimitiveType type, uint32_t primitives) {
  if (primitives == 0) return 0;
  switch (type) {
    case video::PrimitiveType::kTriangleList:
      return uint64_t{primitives} * 3;
    case video::PrimitiveType::kTriangleStrip:
    case video::PrimitiveType::kTriangleFan:
      return uint64_t{primitives} + 2;
    case video::PrimitiveType::kLineList:
      return uint64_t{primitives} * 2;
    case video::PrimitiveType::kLineStrip:
      return uint64_t{primitives} + 1;
    default:
      return primitives;
  }
}

}  // namespace

template <class V>
bool DPolygon<V>::CountFits() const {
  const uint64_t needed = ElementsRead(this->primitiveType, this->primitiveCount);
  if (needed == 0) return false;
  return this->indices.empty() ? needed <= this->vertices.size() : needed <= this->indices.size();
}

template <>
bool DPolygon<TLVertex>::PrepareDraw() {
  savedVertices = vertices;
  const video::Matrix* steps[5] = {&centerOut.matrix, &scaling.matrix, &rotation.matrix,
                                   &centerBack.matrix, &translation.matrix};
  for (TLVertex& v : vertices) {
    for (const video::Matrix* m : steps) matrix::TransformCoord(*m, &v.x, &v.y);
    v.x -= 0.5f;
    v.y -= 0.5f;
  }
  return true;
}

template <>
bool DPolygon<TLVertex>::FinishDraw() {
  vertices.swap(savedVertices);
  return true;
}

template <>
bool DPolygon<LVertex>::PrepareDraw() {
  if (!device->GetTransform(video::TransformType::kWorld, &baseTransform.matrix)) return false;
  const TransformRecord* records[3] = {&rotation, &translation, &scaling};
  video::Matrix world;
  for (int32_t k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) {
      if (order[i] == k) world = world * records[i]->matrix;
    }
  }
  if (!device->SetTransform(video::TransformType::kWorld, &world)) return false;
  return device->SetMaterial(&material);
}

template <>
bool DPolygon<LVertex>::FinishDraw() {
  return device->SetTransform(video::TransformType::kWorld, &baseTransform.matrix);
}

template <class V>
bool DPolygon<V>::SetTriangle(uint32_t position, uint16_t a, uint16_t b, uint16_t c) {
  if (this->indices.empty() || uint64_t{position} + 3 > this->indices.size()) return false;
  this->indices[position] = a;
  this->indices[position + 1] = b;
  this->indices[position + 2] = c;
  return true;
}

template <class V>
bool DPolygon<V>::Render() {
  if (this->device == nullptr || this->device->GetDevice() == nullptr) return false;
  if (!PrepareDraw()) return false;
  (void)Draw();
  (void)FinishDraw();
  return true;
}

template <class V>
bool DPolygon<V>::Draw() {
  if (!this->Apply()) return false;
  video::VideoDevice* target = this->device->GetDevice();
  this->lastResult = target->SetFvf(this->vertexFormat);
  if (video::Failed(this->lastResult)) {
    this->polygonError.SetCode(PolygonError::kSetFvfFailed);
    return false;
  }
  const bool indexed = !this->indices.empty();
  // A count beyond what the mesh holds would make the device read past the vectors.
  if (!CountFits()) {
    this->polygonError.SetCode(indexed ? PolygonError::kIndexedDrawFailed
                                       : PolygonError::kDrawFailed);
    return false;
  }
  const uint32_t stride = sizeof(V);
  if (indexed) {
    this->lastResult = target->DrawIndexedPrimitiveUp(
        this->primitiveType, 0, static_cast<uint32_t>(this->vertices.size()), this->primitiveCount,
        this->indices.data(), this->vertices.data(), stride);
  } else {
    this->lastResult = target->DrawPrimitiveUp(this->primitiveType, this->primitiveCount,
                                               this->vertices.data(), stride);
  }
  bool ok = true;
  if (video::Failed(this->lastResult)) {
    this->polygonError.SetCode(indexed ? PolygonError::kIndexedDrawFailed
                                       : PolygonError::kDrawFailed);
    ok = false;
  }
  for (uint32_t i = 0; i < TextureStages::kStages; ++i) (void)target->SetTexture(i, nullptr);
  return ok;
}

template class DPolygon<TLVertex>;
template class DPolygon<LVertex>;

namespace {

template <class V>
bool InitMesh(DGraphics* graphics, DPolygon<V>* polygon, uint32_t vertexCount,
              uint32_t indexCount) {
  if (polygon == nullptr) {
    graphics->error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // 16-bit indices address at most 65536 vertices.
  if (vertexCount > 65536 || indexCount > (1u << 20)) {
    graphics->error.SetCode(ErrorCode::kAreaCheckError);
    return false;
  }
  polygon->device = graphics;
  polygon->vertexFormat = VertexLayout<V>::kFvf;
  polygon->vertices.assign(vertexCount, V{});
  polygon->indices.assign(indexCount, 0);
  return true;
}

}  // namespace

bool DGraphics::InitPolygon(DPolygon<TLVertex>* polygon, uint32_t vertexCount,
                            uint32_t indexCount) {
  return Begin() && InitMesh(this, polygon, vertexCount, indexCount);
}

bool DGraphics::InitPolygon(DPolygon<LVertex>* polygon, uint32_t vertexCount, uint32_t indexCount) {
  return Begin() && InitMesh(this, polygon, vertexCount, indexCount);
}

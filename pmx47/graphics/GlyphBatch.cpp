/*
 * Gathers glyph quads in memory and draws them from there as indexed triangles. Add appends at the
 * counts, which mark the live part of the vectors, and calls Flush itself on a texture change or a
 * full batch. Whoever queues the last quads must call Flush, since Begin and Clear drop them.
 */
#include "pmx47/graphics/GlyphBatch.h"

#include <algorithm>

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/TextureStages.h"

namespace {

constexpr uint32_t kFirstQuads = 100;
// The second texture coordinates of the corners in order: they tell a corner where it lies.
constexpr float kCornerU[4] = {0, 1, 0, 1};
constexpr float kCornerV[4] = {0, 0, 1, 1};

}  // namespace

void GlyphBatch::Begin() {
  Clear();
  if (vertices_.empty()) Reserve(kFirstQuads);
}

void GlyphBatch::Clear() {
  vertexCount_ = 0;
  indexCount_ = 0;
  texture_ = nullptr;
}

void GlyphBatch::Reserve(uint32_t quads) {
  // Sizes count vertices and double from 400: a 101st quad needs 404, giving 800 vertices and
  // 1,200 indices.
  size_t size = std::max<size_t>(vertices_.size(), kFirstQuads * 4);
  while (size < static_cast<size_t>(quads) * 4) size *= 2;
  if (size == vertices_.size()) return;
  vertices_.resize(size);
  indices_.resize(size / 4 * 6);
}

bool GlyphBatch::Add(const TLVertex (&corners)[4], Texture* texture, TextureStages& stages) {
  bool ok = true;
  if (vertexCount_ > 0 && (texture != texture_ || vertexCount_ / 4 >= kMaxQuads)) {
    // Flush draws with texture_, so it must run before the new texture is stored.
    ok = Flush(stages);
  }
  texture_ = texture;
  Reserve(vertexCount_ / 4 + 1);
  GlyphVertex* quad = &vertices_[vertexCount_];
  for (int i = 0; i < 4; ++i) {
    quad[i].vertex = corners[i];
    quad[i].u1 = kCornerU[i];
    quad[i].v1 = kCornerV[i];
  }
  if (indicesWritten_ < indexCount_ + 6) {
    // Fits 16 bits, as at most 16,383 quads come before. The second quad (n = 4) gets 6, 4, 5, 7,
    // 6, 5.
    const uint16_t n = static_cast<uint16_t>(vertexCount_);
    const uint16_t pattern[6] = {static_cast<uint16_t>(n + 2), n,
                                 static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 3),
                                 static_cast<uint16_t>(n + 2), static_cast<uint16_t>(n + 1)};
    std::copy(pattern, pattern + 6, indices_.begin() + indexCount_);
    indicesWritten_ = indexCount_ + 6;
  }
  vertexCount_ += 4;
  indexCount_ += 6;
  return ok;
}

bool GlyphBatch::Flush(TextureStages& stages) {
  lastResult_ = video::kOk;
  if (vertexCount_ == 0) return true;
  const uint32_t vertexCount = vertexCount_;
  // Emptied before the checks, so quads of a failed draw are dropped, not retried.
  vertexCount_ = 0;
  indexCount_ = 0;
  DGraphics* device = stages.device;
  if (device == nullptr || device->GetDevice() == nullptr || texture_ == nullptr) return false;
  video::VideoDevice* target = device->GetDevice();
  (void)stages.SetTexture(0, texture_);
  // A failure here does not stop the draw; it only makes the result false.
  bool ok = stages.Apply();
  lastResult_ = target->SetFvf(video::fvf::kGlyphVertex);
  if (video::Failed(lastResult_)) return false;
  lastResult_ = target->DrawIndexedPrimitiveUp(video::PrimitiveType::kTriangleList, 0, vertexCount,
                                               vertexCount / 4 * 2, indices_.data(),
                                               vertices_.data(), sizeof(GlyphVertex));
  ok &= !video::Failed(lastResult_);
  (void)stages.SetTexture(0, nullptr);
  (void)target->SetTexture(0, nullptr);
  return ok;
}

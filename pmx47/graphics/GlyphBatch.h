#pragma once

#include <cstdint>
#include <vector>

#include "platform/video/VideoTypes.h"
#include "pmx47/graphics/Vertices.h"

class Texture;
class TextureStages;

// The quads of the glyphs queued between a sprite font's Begin and End, drawn as one indexed
// triangle list of GlyphVertex per texture. Storage is kept across batches and grows to need;
// the index pattern of a quad position is written once. A batch is drawn early (flushed) when
// the next quad comes from another texture or when 16-bit indices would run out, so every quad
// is drawn with its own atlas. Script thread only.
class GlyphBatch {
 public:
  // Quads per draw call: 16-bit indices address 65,536 vertices.
  static constexpr uint32_t kMaxQuads = 65536 / 4;

  // Starts an empty batch.
  void Begin();
  // Forgets what is queued without drawing it (storage is kept, nothing is allocated).
  void Clear();
  // Queues a quad: the four corners top-left, top-right, bottom-left, bottom-right, already
  // transformed, sampling `texture`. Draws what is queued first when it used another texture or
  // filled the indices; false when that draw failed (the quad is queued all the same).
  bool Add(const TLVertex (&corners)[4], Texture* texture, TextureStages& stages);
  // Draws what is queued with the stages' blend and filters and the batch's texture, then
  // empties the batch. True when nothing was queued or the draw succeeded.
  bool Flush(TextureStages& stages);

  uint32_t QuadCount() const { return vertexCount_ / 4; }
  Texture* texture() const { return texture_; }
  const std::vector<GlyphVertex>& vertices() const { return vertices_; }
  const std::vector<uint16_t>& indices() const { return indices_; }
  video::Result lastResult() const { return lastResult_; }

 private:
  void Reserve(uint32_t quads);

  std::vector<GlyphVertex> vertices_;
  std::vector<uint16_t> indices_;
  uint32_t vertexCount_ = 0;
  uint32_t indexCount_ = 0;
  uint32_t indicesWritten_ = 0;  // index entries below this already hold their pattern
  Texture* texture_ = nullptr;
  video::Result lastResult_ = video::kOk;
};

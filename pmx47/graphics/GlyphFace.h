#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "pmx47/graphics/FontTexture.h"

class FontGlyph;
class FontTextureList;
class GlyphBatch;
class TextureStages;

// One way a sprite font draws its glyphs (anti-aliased or 1-bit, with or without smaller
// levels): the atlas of that key in the device's list, found or made on first use and looked up
// again when the list drops its atlases. Script thread only.
class GlyphFace {
 public:
  GlyphFace() = default;
  GlyphFace(const GlyphFace&) = delete;
  GlyphFace& operator=(const GlyphFace&) = delete;

  void Bind(FontTextureList* list, FontTextureKey key, int32_t cellSize);
  void Release();
  bool IsBound() const { return list_ != nullptr; }

  // The atlas; made when `create` and there is none. Null when none can be had.
  FontTexture* Atlas(bool create);
  std::shared_ptr<FontTexture> SharedAtlas() const { return atlas_; }
  // The atlas entry of the first character of the text, rendered with the builder when the
  // atlas lacks it. Quads of this atlas still queued in the batch are drawn first when
  // rendering takes over a cell. Null (code in *code) when it cannot be had.
  const FontTextureEntry* Character(FontGlyph& builder, std::string_view text, GlyphBatch& batch,
                                    TextureStages& stages, int32_t* code);

  const FontTextureKey& key() const { return key_; }
  int32_t cellSize() const { return cellSize_; }

 private:
  FontTextureList* list_ = nullptr;
  FontTextureKey key_;
  int32_t cellSize_ = 0;
  std::shared_ptr<FontTexture> atlas_;
  uint64_t generation_ = 0;
};

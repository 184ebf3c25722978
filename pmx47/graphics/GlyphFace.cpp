#include "pmx47/graphics/GlyphFace.h"

#include <algorithm>

#include "pmx47/base/Error.h"
#include "pmx47/base/TextUtil.h"
#include "pmx47/graphics/FontTextureList.h"
#include "pmx47/graphics/GlyphBatch.h"

void GlyphFace::Bind(FontTextureList* list, FontTextureKey key, int32_t cellSize) {
  list_ = list;
  key_ = std::move(key);
  cellSize_ = cellSize;
  atlas_.reset();
  generation_ = list != nullptr ? list->generation() : 0;
}

void GlyphFace::Release() {
  list_ = nullptr;
  atlas_.reset();
}

FontTexture* GlyphFace::Atlas(bool create) {
  if (list_ == nullptr) return nullptr;
  if (generation_ != list_->generation()) {
    atlas_.reset();
    generation_ = list_->generation();
  }
  if (atlas_) return atlas_.get();
  atlas_ = list_->Find(key_);
  if (!atlas_ && create) atlas_ = list_->Create(key_, cellSize_);
  return atlas_.get();
}

const FontTextureEntry* GlyphFace::Character(FontGlyph& builder, std::string_view text,
                                             GlyphBatch& batch, TextureStages& stages,
                                             int32_t* code) {
  *code = ErrorCode::kNone;
  FontTexture* atlas = Atlas(/*create=*/true);
  if (atlas == nullptr || text.empty()) {
    *code = ErrorCode::kCreateFailed;
    return nullptr;
  }
  const std::string_view character = text.substr(0, std::max<size_t>(CharLengthAt(text, 0), 1));
  if (atlas->Lookup(character)) return &atlas->result;
  // Every cell is taken: the atlas grows, or a cell changes hands. Queued quads of the atlas are
  // drawn first, as their texture coordinates are of its present height and their glyphs in
  // their present cells.
  if (atlas->WillReuseCell()) {
    if (batch.QuadCount() > 0 && batch.texture() == &atlas->texture) (void)batch.Flush(stages);
    (void)list_->Grow(*atlas);
  }
  *code = atlas->RenderCharacter(builder, character);
  return *code == ErrorCode::kNone ? &atlas->result : nullptr;
}

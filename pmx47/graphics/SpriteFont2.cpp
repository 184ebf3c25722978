/*
 * Draws text as a batch of textured quads, one for each character that has an outline. Binding
 * resets the font, ties it to a device and an atlas list, and sets up two glyph faces, one per
 * value of the alternate flag. Draw prepares the whole string, opens the batch, queues the
 * characters at a moving pen position and flushes them. A caller can also run Begin, DrawString
 * and End itself, moving the sprite between characters. One sprite supplies position, corner
 * colours and texture for the quads, so it has to be set up before each one is queued.
 */
#include "pmx47/graphics/SpriteFont2.h"

#include <algorithm>

#include "pmx47/base/TextUtil.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/FontTextureList.h"

namespace {

float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

SpriteFont2::SpriteFont2() : BaseSpriteFont("SpriteFont2") {
  Reset();
}

SpriteFont2::~SpriteFont2() {
  // A virtual call made during destruction resolves to this class, so Reset still runs the
  // DetachDevice below and the device's registry drops its pointer to the font.
  Reset();
}

void SpriteFont2::Reset() {
  DetachDevice();
  format = 0;
  batch_.Clear();
  colorBias = 1.0f;
  rect = Rect();
  sprite.SetPosition(0, 0);
  color = FloatColor();
}

void SpriteFont2::DetachDevice() {
  // Leaving the list here too means a font that outlives its device never stays listed.
  if (device != nullptr) device->resources().RemoveFont(this);
  device = nullptr;
  sprite.device = nullptr;
  atlasList = nullptr;
  batchAtlas.reset();
  faces_[0].Release();
  faces_[1].Release();
}

void SpriteFont2::Bind(DGraphics* graphics, FontTextureList* list) {
  // Leaves the registry of an earlier device before the pointer is overwritten. It does not touch
  // glyphBuilder, so the GDI font made beforehand can still be read below.
  Reset();
  device = graphics;
  sprite.device = graphics;
  atlasList = list;
  SetGlyphStages(sprite);
  const gdi::LogFont logFont = glyphBuilder.GetLogFont();
  const int32_t cellSize = glyphBuilder.CellSize();
  for (const bool antialiased : {false, true}) {
    FaceOf(antialiased)
        .Bind(list, {logFont.faceName, logFont.height, logFont.weight, logFont.italic, antialiased},
              cellSize);
  }
  graphics->resources().AddFont(this);
}

void SpriteFont2::SetGlyphStages(TextureStages& stages) {
  stages.SetBlendMode(kBlendDiffuseColorModulateAlpha);
  (void)stages.SetFilters(0, video::filter::kLinear, video::filter::kLinear, video::filter::kNone);
}

bool SpriteFont2::PrepareString(std::string_view text, bool alternate) {
  ClearError();
  GlyphFace& face = FaceOf(alternate);
  if (face.Atlas(/*create=*/true) == nullptr) {
    error.SetCode(ErrorCode::kCreateFailed);
    return false;
  }
  for (size_t i = 0; i < text.size();) {
    // A double-byte character is looked up whole, so its second byte is not mistaken for a
    // character of its own.
    const size_t length = IsDoubleByteAt(text, i) ? 2 : 1;
    int32_t code;
    if (face.Character(glyphBuilder, text.substr(i, length), batch_, sprite, &code) == nullptr) {
      error.SetCode(code == ErrorCode::kPointerNull ? code : ErrorCode::kCreateFailed);
      return false;
    }
    i += length;
  }
  return true;
}

bool SpriteFont2::Begin() {
  if (device == nullptr) {
    error.SetCode(BaseSpriteFontError::kBeginFailed);
    return false;
  }
  batch_.Begin();
  batchAtlas.reset();
  return true;
}

void SpriteFont2::SetCornerColors() {
  if (!gradient) {
    sprite.SetVertexColor(-1, color.a, color.r, color.g, color.b);
    return;
  }
  // The bias is added to the font colour and clamped. At the default 1.0, corners 0 and 1 become
  // white and corners 2 and 3 keep the font colour; at 1.25 the latter are also raised by 0.25.
  const float top = colorBias;
  const float bottom = colorBias > 1.0f ? colorBias - 1.0f : 0.0f;
  for (int32_t corner : {0, 1}) {
    sprite.SetVertexColor(corner, color.a, Clamp01(color.r + top), Clamp01(color.g + top),
                          Clamp01(color.b + top));
  }
  for (int32_t corner : {2, 3}) {
    sprite.SetVertexColor(corner, color.a, Clamp01(color.r + bottom), Clamp01(color.g + bottom),
                          Clamp01(color.b + bottom));
  }
}

bool SpriteFont2::DrawString(std::string_view text, bool alternate) {
  if (text.empty()) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  GlyphFace& face = FaceOf(alternate);
  int32_t code;
  const FontTextureEntry* entry = face.Character(glyphBuilder, text, batch_, sprite, &code);
  if (entry == nullptr) {
    error.SetCode(code);
    return false;
  }
  if (!entry->HasCell()) return false;  // a space: it only advances
  // End refuses to flush quads without this pointer. Being shared, it also keeps the atlas alive
  // until the next Begin or a detach.
  batchAtlas = face.SharedAtlas();
  SetCornerColors();
  (void)sprite.SetTexture(0, entry->texture);
  (void)sprite.SetSourceRect(entry->cell);
  sprite.UpdateTransform();
  if (!batch_.Add(sprite.transformed, entry->texture, sprite)) {
    error.SetCode(BaseSpriteFontError::kEndFailed);
  }
  return false;
}

bool SpriteFont2::End() {
  ClearError();
  // Text made only of spaces queues nothing and counts as success, even with no device.
  if (batch_.QuadCount() == 0) return true;
  if (device == nullptr || !batchAtlas) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  const bool drawn = batch_.Flush(sprite);
  result = batch_.lastResult();
  return drawn;
}

bool SpriteFont2::Draw(std::string_view text, bool alternate) {
  ClearError();
  // Preparing everything first means a character that cannot be made ends the call before anything
  // is queued.
  if (!PrepareString(text, alternate)) {
    error.SetCode(ErrorCode::kCreateFailed);
    return false;
  }
  if (!Begin()) {
    error.SetCode(BaseSpriteFontError::kBeginFailed);
    return false;
  }
  float x0, y0;
  sprite.GetPosition(&x0, &y0);
  float x = x0, y = y0;
  const float advance = static_cast<float>(Advance());
  // With a cell size of 16 and a start at (10, 20), "AB\nC" puts A at (10, 20), B at (26, 20) and
  // C at (10, 36). The start position is put back before the flush.
  for (size_t i = 0; i < text.size();) {
    const size_t length = IsDoubleByteAt(text, i) ? 2 : 1;
    if (length == 1 && text[i] == '\n') {
      x = x0;
      y += advance;
    } else {
      (void)DrawString(text.substr(i, length), alternate);
      x += advance;
    }
    sprite.SetPosition(x, y);
    i += length;
  }
  sprite.SetPosition(x0, y0);
  if (!End()) {
    error.SetCode(BaseSpriteFontError::kEndFailed);
    return false;
  }
  return true;
}

bool SpriteFont2::GetLogFont(gdi::LogFont* out) {
  ClearError();
  if (out == nullptr || glyphBuilder.GetHandle() == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  *out = glyphBuilder.GetLogFont();
  return true;
}

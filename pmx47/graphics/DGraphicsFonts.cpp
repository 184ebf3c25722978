// The sprite-font factories of DGraphics.
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/FontTextureList.h"
#include "pmx47/graphics/SpriteFont.h"
#include "pmx47/graphics/SpriteFont2.h"

namespace {

constexpr uint8_t kDefaultCharSet = 1;
constexpr size_t kFaceNameBytes = 31;

}  // namespace

// Binds the font to this device and the shared glyph atlases first. The drawing rectangle and the
// registry entry follow only on success, so a font that failed to bind is not registered here.
bool DGraphics::CreateD3DXFont(SpriteFont* font, const std::string& faceName, int32_t height,
                               int32_t weight, bool italic) {
  if (!Begin() || font == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  FontDescription description;
  description.height = height;
  description.weight = static_cast<uint32_t>(weight);
  description.mipLevels = 1;
  description.italic = italic;
  description.charSet = kDefaultCharSet;
  // Longer names are cut by bytes: a 40-byte name loses its last 9.
  description.faceName = faceName.substr(0, kFaceNameBytes);
  if (!font->Bind(this, fontTextures_.get(), std::move(description))) {
    error.SetCode(ErrorCode::kCreateFailed);
    return false;
  }
  font->SetRect(0, 0, BackBufferWidth(), BackBufferHeight());
  resources_.AddFont(font);
  return true;
}

// Takes the face name whole and makes the glyph builder first, so Bind is reached only once that
// has succeeded. The font shares the atlases used by CreateD3DXFont but is not added to resources_
// here.
bool DGraphics::CreateSpriteFont(SpriteFont2* font, const std::string& faceName, int32_t height,
                                 int32_t weight, bool italic) {
  if (!Begin() || font == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (!font->glyphBuilder.Create(faceName, height, weight, italic, false, false)) {
    error.SetCode(ErrorCode::kCreateFailed);
    return false;
  }
  font->Bind(this, fontTextures_.get());
  return true;
}

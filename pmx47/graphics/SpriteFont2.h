#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "pmx47/graphics/BaseSpriteFont.h"
#include "pmx47/graphics/FontGlyph.h"
#include "pmx47/graphics/FontTexture.h"
#include "pmx47/graphics/GlyphBatch.h"
#include "pmx47/graphics/GlyphFace.h"
#include "pmx47/graphics/ResourceRegistry.h"
#include "pmx47/graphics/Sprite.h"

class FontTextureList;

// The sprite font drawn from the device's glyph atlases: each character is one quad of an
// internal sprite (its position, scale, rotation and the font colour) sampling the character's
// atlas cell, queued in a batch that End draws in one call. Text drawn with Draw is monospaced:
// every character advances by the cell size. The alternate flag chooses anti-aliased glyphs
// (65 levels) over 1-bit ones; the two live in different atlases. Created by
// DGraphics::CreateSpriteFont. Script thread only, between BeginScene and EndScene.
class SpriteFont2 : public BaseSpriteFont, public DeviceFont {
 public:
  SpriteFont2();
  ~SpriteFont2() override;

  // Back to idle: no device, empty batch state, format 0, colour bias 1, zero rectangle,
  // sprite at (0, 0), white. The GDI font stays.
  void Reset();
  // Brightening of the gradient colour mode.
  void SetColorBias(float bias) { colorBias = bias; }

  void SetScalingCenter(float x, float y) override { sprite.SetCenter(x, y); }
  void SetScalingRotation(float degrees) override { sprite.SetRotation(degrees); }
  void SetScale(float x, float y) override { sprite.SetScale(x, y); }
  void SetRotationCenter(float x, float y) override { sprite.SetCenter(x, y); }
  void SetRotation(float degrees) override { sprite.SetRotation(degrees); }
  void SetPosition(float x, float y) override { sprite.SetPosition(x, y); }
  void UpdateTransform() override {}
  bool Begin() override;
  bool ApplyTransform() override { return true; }
  // Queues the first character of the text. A character not yet in its atlas (or dropped from
  // it since) is rendered now; one without an outline queues nothing. Reports no success: the
  // result is always false.
  bool DrawString(std::string_view text, bool alternate) override;
  bool End() override;
  int32_t GetHeight() override { return glyphBuilder.GetLogFont().height; }
  // Puts every character of the text in the atlas of the flag. Characters without an outline
  // (spaces, line feeds) take no cell and are not an error.
  bool PrepareString(std::string_view text, bool alternate) override;
  void SetFormat(int32_t) override {}
  void SetRect(int32_t, int32_t, int32_t, int32_t) override {}
  // The text from the sprite's position, a line feed starting a new line one cell lower.
  bool Draw(std::string_view text, bool alternate) override;
  bool GetLogFont(gdi::LogFont* out) override;

  void OnDeviceLost() override {}
  void OnDeviceReset() override {}
  void DetachDevice() override;

  // The pen advance of every character: the cell size of the font.
  int32_t Advance() const { return faces_[0].cellSize(); }
  const GlyphBatch& batch() const { return batch_; }

  FontGlyph glyphBuilder;
  Sprite sprite;
  FontTextureList* atlasList = nullptr;
  std::shared_ptr<FontTexture> batchAtlas;
  float colorBias = 1.0f;

  // The blend and filters its glyphs are drawn with.
  static void SetGlyphStages(TextureStages& stages);

 private:
  friend class DGraphics;
  // Binds the font to a device after its GDI font was made.
  void Bind(DGraphics* graphics, FontTextureList* list);
  GlyphFace& FaceOf(bool antialiased) { return faces_[antialiased ? 1 : 0]; }
  void SetCornerColors();

  GlyphBatch batch_;
  // 1-bit and anti-aliased glyphs.
  GlyphFace faces_[2];
};

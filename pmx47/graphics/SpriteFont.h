#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video/VideoTypes.h"
#include "pmx47/graphics/BaseSpriteFont.h"
#include "pmx47/graphics/FontGlyph.h"
#include "pmx47/graphics/GlyphBatch.h"
#include "pmx47/graphics/GlyphFace.h"
#include "pmx47/graphics/ResourceRegistry.h"
#include "pmx47/graphics/TextureStages.h"
#include "pmx47/graphics/TransformRecord.h"

class FontTextureList;

// The font as it was created: what GetLogFont reports.
struct FontDescription {
  int32_t height = 0;
  uint32_t width = 0;
  uint32_t weight = 0;
  uint32_t mipLevels = 0;  // 1: one level; 0: a full chain
  bool italic = false;
  uint8_t charSet = 0;
  uint8_t outputPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::string faceName;  // Shift-JIS, at most 31 bytes
};

// The default sprite font of the Direct3D mode: strings laid out by its own DrawText (line feeds,
// word breaking, alignment, single line, clipping to the rectangle) with each character's own
// advance, drawn as glyph quads from the device's anti-aliased atlases through a full 2D
// transform (scaling about a centre, rotation about a centre, translation). The normal font
// samples one level; the alternate font is the same glyphs with smaller levels, for text drawn
// scaled down. Created by DGraphics::CreateD3DXFont. Script thread only, inside a scene.
class SpriteFont : public BaseSpriteFont, public DeviceFont {
 public:
  static constexpr int32_t kDefaultFormat = kFormatWordBreak;

  SpriteFont();
  ~SpriteFont() override;

  // Leaves the device's font list, drops the fonts and the sprite; format and colour return to
  // their defaults. The description and the rectangle stay.
  void Release();
  // The atlases live in the managed pool: nothing is lost across a device reset.
  void OnDeviceLost() override {}
  void OnDeviceReset() override {}
  void DetachDevice() override;

  void SetScalingCenter(float x, float y) override;
  void SetScalingRotation(float degrees) override { transform.SetRotation(degrees); }
  void SetScale(float x, float y) override;
  void SetRotationCenter(float x, float y) override;
  void SetRotation(float degrees) override { transform.SetRotation(degrees); }
  void SetPosition(float x, float y) override;
  void UpdateTransform() override { transform.Update(); }
  bool Begin() override;
  bool ApplyTransform() override;
  // Lays the text out in the rectangle and queues its glyphs with the transform applied last.
  bool DrawString(std::string_view text, bool alternate) override;
  bool End() override;
  int32_t GetHeight() override { return description.height; }
  // Puts the text's glyphs into the atlas of the flag now, so that drawing them later adds none
  // (for the alternate font, whose smaller levels are remade after the atlas changes, that is
  // once for the whole text). Always true: a glyph that cannot be had now is tried again when
  // drawn.
  bool PrepareString(std::string_view text, bool alternate) override;
  void SetFormat(int32_t newFormat) override { format = newFormat; }
  void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    rect = Rect(left, top, right, bottom);
  }
  bool Draw(std::string_view text, bool alternate) override;
  bool GetLogFont(gdi::LogFont* out) override;

  // The height of one line of text (the font's cell height).
  int32_t LineHeight() const { return normalFont_.cellSize(); }
  const GlyphBatch& batch() const { return batch_; }

  FontDescription description;
  Transform2D transform;

  // The blend and filters its glyphs are drawn with (the mip filter matters only for the
  // alternate font's atlases, which have smaller levels).
  static void SetGlyphStages(TextureStages& stages);

 private:
  friend class DGraphics;
  // Makes the fonts and the sprite from the description; false when the font cannot be made.
  bool Bind(DGraphics* graphics, FontTextureList* list, FontDescription made);
  bool HasSprite() const { return sprite_.device != nullptr; }
  // Queues the lines of the text; false when a glyph could not be had.
  bool LayOut(std::string_view text, GlyphFace& face, uint32_t argb);
  // The advance of a piece of text in the face (characters that cannot be had count 0).
  int32_t Measure(GlyphFace& face, std::string_view piece);
  // Queues one glyph cell with its top-left at (x, y), cut to the rectangle unless the format
  // says not to clip.
  void QueueGlyph(const FontTextureEntry& entry, float x, float y, uint32_t argb);

  FontGlyph builder_;
  GlyphFace normalFont_;
  GlyphFace alternateFont_;
  TextureStages sprite_;
  GlyphBatch batch_;
  // Whether two transforms differ only in their translation.
  static bool SameShape(const Transform2D& a, const Transform2D& b);

  video::Matrix applied_;     // the transform set on the sprite by ApplyTransform
  Transform2D untranslated_;  // the last transform built, without its translation
};

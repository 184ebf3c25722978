#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gdi/GlyphRasterizer.h"
#include "platform/video/VideoTypes.h"
#include "pmx47/base/Rect.h"
#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/base/ClassError.h"

class DGraphics;

// The error object of the sprite fonts: the shared codes plus the font's own, which have no text.
class BaseSpriteFontError : public ClassError {
 public:
  enum Code : int32_t {
    kBeginFailed = 24,         // the batch could not be started (no device)
    kEndFailed = 25,           // drawing the batch failed
    kSetTransformFailed = 26,  // the transform could not be applied
    kDrawTextFailed = 27,      // drawing the text failed
  };
  explicit BaseSpriteFontError(std::string owner) : ClassError(std::move(owner), {}) {}
};

// One font that draws Shift-JIS text on the game screen: a font, a drawing rectangle, a colour,
// a format and a 2D transform, drawing strings between Begin and End. Three forms implement it:
// SpriteFont (glyphs laid out by its own DrawText, with a full transform), SpriteFont2 (one quad
// a character from the glyph atlases, monospaced) and GdiSpriteFont (the GDI mode's back buffer).
// The message-text layout draws each character through this interface. Script thread only.
class BaseSpriteFont {
 public:
  explicit BaseSpriteFont(std::string owner) : error(std::move(owner)) {}
  virtual ~BaseSpriteFont() = default;
  BaseSpriteFont(const BaseSpriteFont&) = delete;
  BaseSpriteFont& operator=(const BaseSpriteFont&) = delete;

  // Transform setters (angles in degrees); they take effect at the next UpdateTransform,
  // ApplyTransform or DrawString, as each form says.
  virtual void SetScalingCenter(float x, float y) = 0;
  virtual void SetScalingRotation(float degrees) = 0;
  virtual void SetScale(float x, float y) = 0;
  virtual void SetRotationCenter(float x, float y) = 0;
  virtual void SetRotation(float degrees) = 0;
  virtual void SetPosition(float x, float y) = 0;
  virtual void UpdateTransform() = 0;
  [[nodiscard]] virtual bool Begin() = 0;
  [[nodiscard]] virtual bool ApplyTransform() = 0;
  // Draws (or queues) the text; `alternate` picks the form's second rendering: SpriteFont's
  // mipmapped glyphs, SpriteFont2's anti-aliased glyphs (1-bit without it); GDI ignores it.
  virtual bool DrawString(std::string_view text, bool alternate) = 0;
  [[nodiscard]] virtual bool End() = 0;
  // The height the font was created with (a negative value is an em height, as GDI takes it).
  virtual int32_t GetHeight() = 0;
  // Makes the glyphs of the text ready for drawing.
  virtual bool PrepareString(std::string_view text, bool alternate) = 0;
  virtual void SetFormat(int32_t newFormat) = 0;
  virtual void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // Begin, draw the whole text, End.
  virtual bool Draw(std::string_view text, bool alternate) = 0;
  [[nodiscard]] virtual bool GetLogFont(gdi::LogFont* out) = 0;

  DGraphics* device = nullptr;  // null until created (the GDI form keeps its own device)
  Rect rect;
  int32_t format = 0;
  video::Result result = video::kOk;
  BaseSpriteFontError error;
  FloatColor color;
  // Colours the top of each character brighter than its bottom (SpriteFont2 only).
  bool gradient = false;

 protected:
  // Every fallible operation starts with no error and no device result.
  void ClearError() {
    error.SetCode(ErrorCode::kNone);
    result = video::kOk;
  }
};

// The engine's DrawText format flags that the sprite fonts understand.
enum SpriteFontFormat : int32_t {
  kFormatCenter = 0x1,
  kFormatRight = 0x2,
  kFormatVCenter = 0x4,
  kFormatBottom = 0x8,
  kFormatWordBreak = 0x10,
  kFormatSingleLine = 0x20,
  kFormatNoClip = 0x100,
};

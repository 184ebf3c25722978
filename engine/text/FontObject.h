#pragma once

#include <cstdint>
#include <string>

#include "engine/script/ScriptObject.h"
#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/graphics/GdiSpriteFont.h"
#include "pmx47/graphics/SpriteFont.h"
#include "pmx47/graphics/SpriteFont2.h"

class FontOperator;

// Which of its three sprite fonts a font object draws with, for the whole run: the GDI mode's
// font, or in the Direct3D mode the atlas font when the engine option asks for it, else the
// default sprite font.
enum class FontForm { kSpriteFont, kSpriteFont2, kGdi };

// The element of the Font value type: a font in the three forms of the drawing back ends, with
// its colours, shadow and outline settings, line spacing and layout switches. The message text
// takes its fonts from the font slots that scripts fill with these; the font statements create,
// configure and draw with them. Script thread only.
class FontObject final : public ScriptObject {
 public:
  // The form every font object of the run uses (set when the command classes are installed).
  static void SetForm(FontForm form);
  static FontForm Form();
  // Called as each font object is destroyed, so that what points at its fonts can let go (one
  // observer: the message text). Null for none.
  using DestroyObserver = void (*)(const FontObject& font);
  static void SetDestroyObserver(DestroyObserver observer);

  FontObject();
  ~FontObject() override;
  FontObject(const FontObject&) = delete;
  FontObject& operator=(const FontObject&) = delete;

  // The defaults below; the three fonts are released, so the font has to be created again
  // before it draws. The glyph flag keeps its value.
  void Reset() override;
  // The sprite font of the run's form (or the one given to DrawWith).
  BaseSpriteFont* ActiveFont();
  // True when `font` is one of this object's fonts (or the one it draws with).
  bool Owns(const BaseSpriteFont* font) const;
  // Creates the active form only, from a Shift-JIS face name; weight 700 when bold, else 400.
  // A failure stays in the font's own error object (the font then draws nothing visible).
  void Create(const std::string& faceName, int32_t size, bool bold, bool italic);
  // The creation record of the active form; false when it was never created.
  [[nodiscard]] bool GetLogFont(gdi::LogFont* out);
  // The atlas font's brightening of gradient colours; only that form has one.
  void SetColorBias(float bias);
  // A character style of this font: its active font, both colours converted for the drawing
  // mode, the shadow offset, the outline and glyph switches, and (when asked) the shadow flag.
  void ApplyStyle(FontOperator& style, bool withShadowFlag);
  // Draws with a sprite font this object does not own instead of its own forms (a recording
  // font in tests, a tool's font). Null returns to the run's form.
  void DrawWith(BaseSpriteFont* font) { substitute_ = font; }

  SpriteFont spriteFont;
  SpriteFont2 spriteFont2;
  GdiSpriteFont gdiFont;
  int32_t spacingX = 0;
  int32_t spacingY = 0;
  int32_t shadowX = 2;
  int32_t shadowY = 2;
  bool shadow = false;
  bool drawFlag = true;
  bool vertical = false;
  bool rightToLeft = false;
  bool centerLines = false;
  bool glyphFlag = false;
  bool outline = false;
  ArgbColor shadowColor{255, 0, 0, 0};
  ArgbColor textColor{255, 255, 255, 255};

 private:
  BaseSpriteFont* substitute_ = nullptr;
};

// The colour a font statement or the message text gives a sprite font: red and blue exchanged
// in the GDI mode, which the GDI font takes back when it draws.
FloatColor FontColor(const ArgbColor& color);

/*
 * Holds three sprite fonts per object and picks one of them through gForm, a setting shared by
 * every font object. SetForm has to come before Create: Create fills only the font of the current
 * form, while ActiveFont returns the font of whichever form is set when it is called. ApplyStyle
 * copies the settings into a character style, which from then on points at a font inside this
 * object.
 */
#include "engine/text/FontObject.h"

#include "engine/commands/SpriteDevices.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/FontOperator.h"
#include "pmx47/graphics/GdiGraphics.h"

namespace {

// Plain values, constant-initialised: font objects that outlive the message text (destroyed by
// the runtime's own destruction at exit) still read them safely.
FontForm gForm = FontForm::kSpriteFont;
FontObject::DestroyObserver gDestroyObserver = nullptr;

constexpr int32_t kBoldWeight = 700;
constexpr int32_t kNormalWeight = 400;

}  // namespace

void FontObject::SetForm(FontForm form) {
  gForm = form;
}

FontForm FontObject::Form() {
  return gForm;
}

void FontObject::SetDestroyObserver(DestroyObserver observer) {
  gDestroyObserver = observer;
}

// Depends on the form at the moment of the call, so convert after SetForm. In the GDI form an
// opaque red (255, 255, 0, 0) comes out with its full value in blue.
FloatColor FontColor(const ArgbColor& color) {
  return color.ToFloats(/*swapRedBlue=*/FontObject::Form() == FontForm::kGdi);
}

FontObject::FontObject() = default;

// The observer runs before the member fonts are destroyed, so it can still use Owns to find
// pointers into this object.
FontObject::~FontObject() {
  if (gDestroyObserver != nullptr) gDestroyObserver(*this);
}

// Repeats the member initialisers of the class, so a changed default belongs in both places. A
// font given to DrawWith stays in use.
void FontObject::Reset() {
  spacingX = 0;
  spacingY = 0;
  shadowX = 2;
  shadowY = 2;
  shadow = false;
  drawFlag = true;
  vertical = false;
  rightToLeft = false;
  centerLines = false;
  outline = false;
  shadowColor.Set(255, 0, 0, 0);
  textColor.Set(255, 255, 255, 255);
  spriteFont.Release();
  gdiFont.Release();
  spriteFont2.Reset();
}

BaseSpriteFont* FontObject::ActiveFont() {
  if (substitute_ != nullptr) return substitute_;
  switch (gForm) {
    case FontForm::kGdi:
      return &gdiFont;
    case FontForm::kSpriteFont2:
      return &spriteFont2;
    case FontForm::kSpriteFont:
      break;
  }
  return &spriteFont;
}

// Compares addresses, not contents. Null is ruled out first because substitute_ is null unless
// DrawWith set it, and would match.
bool FontObject::Owns(const BaseSpriteFont* font) const {
  return font != nullptr &&
         (font == &spriteFont || font == &spriteFont2 || font == &gdiFont || font == substitute_);
}

void FontObject::Create(const std::string& faceName, int32_t size, bool bold, bool italic) {
  const int32_t weight = bold ? kBoldWeight : kNormalWeight;
  const SpriteDevices& devices = TheSpriteDevices();
  switch (gForm) {
    case FontForm::kGdi:
      if (devices.gdi != nullptr)
        (void)devices.gdi->CreateFont(&gdiFont, faceName, size, weight, italic);
      return;
    case FontForm::kSpriteFont2:
      if (devices.graphics != nullptr) {
        (void)devices.graphics->CreateSpriteFont(&spriteFont2, faceName, size, weight, italic);
      }
      return;
    case FontForm::kSpriteFont:
      if (devices.graphics != nullptr) {
        (void)devices.graphics->CreateD3DXFont(&spriteFont, faceName, size, weight, italic);
      }
      return;
  }
}

bool FontObject::GetLogFont(gdi::LogFont* out) {
  return ActiveFont()->GetLogFont(out);
}

// In the other forms the value is dropped, not kept for later.
void FontObject::SetColorBias(float bias) {
  if (gForm == FontForm::kSpriteFont2) spriteFont2.SetColorBias(bias);
}

void FontObject::ApplyStyle(FontOperator& style, bool withShadowFlag) {
  style.font = ActiveFont();
  style.textColor = FontColor(textColor);
  style.edgeColor = FontColor(shadowColor);
  style.shadowOffset.Set(static_cast<float>(shadowX), static_cast<float>(shadowY));
  style.gradient = glyphFlag;
  style.outline = outline;
  if (withShadowFlag) style.shadow = shadow;
}

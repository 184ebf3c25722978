/*
 * Writes text into the GDI device's back buffer through its device context. Draw cuts a string
 * into characters of one or two bytes and steps the position for each, while DrawString puts a
 * single piece out with the font and colour selected. Without a device, nothing is written.
 */
#include "pmx47/graphics/GdiSpriteFont.h"

#include <algorithm>

#include "platform/gdi/GdiTypes.h"
#include "pmx47/base/TextUtil.h"
#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiSprite.h"

namespace {

uint32_t ChannelByte(float value) {
  // The cast truncates, so 0.5 gives 127 and only 1.0 or more gives 255.
  return static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

}  // namespace

GdiSpriteFont::GdiSpriteFont() : BaseSpriteFont("GdiSpriteFont") {}

void GdiSpriteFont::Release() {
  gdiDevice_ = nullptr;
  font.Release();
}

uint32_t GdiSpriteFont::TextColorRef() const {
  // color.r carries blue and color.b red in the GDI mode (see the class comment).
  return gdi::MakeColorRef(ChannelByte(color.b), ChannelByte(color.g), ChannelByte(color.r));
}

bool GdiSpriteFont::DrawString(std::string_view text, bool /*alternate*/) {
  // These two cases return without setting an error code, unlike the missing picture or context
  // below.
  if (gdiDevice_ == nullptr || text.empty()) return false;
  GdiSprite* backBuffer = gdiDevice_->BackBuffer();
  if (backBuffer == nullptr || !backBuffer->HasImage()) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  GdiDc& dc = backBuffer->Image().Dc();
  gdi::DeviceContext* target = dc.Handle();
  if (target == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  // The font goes back out after the text, so the back buffer's context never keeps a font
  // that this object may drop.
  const gdi::Font* replaced = target->SelectFont(font.GetHandle());
  (void)dc.SetBkMode(gdi::BackgroundMode::kTransparent);
  (void)dc.SetTextColor(TextColorRef());
  (void)dc.TextOut(text, static_cast<int32_t>(position.x), static_cast<int32_t>(position.y));
  target->SelectFont(replaced);
  return false;
}

bool GdiSpriteFont::Draw(std::string_view text, bool alternate) {
  const FloatPair start = position;
  for (size_t i = 0; i < text.size();) {
    // A double-byte character must go out whole; its two bytes still advance one cell. With a cell
    // size of 16 and x starting at 10, characters land at 10, 26 and 42.
    const size_t length = IsDoubleByteAt(text, i) ? 2 : 1;
    (void)DrawString(text.substr(i, length), alternate);
    position.x += static_cast<float>(cellSize_);
    i += length;
  }
  position = start;
  return true;
}

bool GdiSpriteFont::GetLogFont(gdi::LogFont* out) {
  // Clearing first keeps an earlier failure from being read as this call's.
  ClearError();
  if (out == nullptr || font.GetHandle() == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  *out = font.GetLogFont();
  return true;
}

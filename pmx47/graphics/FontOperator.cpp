#include "pmx47/graphics/FontOperator.h"

#include "pmx47/graphics/BaseSpriteFont.h"

namespace {

// The eight outline copies, one pixel around the character, in drawing order.
constexpr float kOutlineOffsets[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                         {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

}  // namespace

void FontOperator::SetText(std::string_view newText, bool doubleByte, uint32_t waitMs) {
  text = std::string(newText.substr(0, doubleByte ? 2 : 1));
  wait = waitMs;
}

bool FontOperator::DrawAt(float dx, float dy) {
  font->SetPosition(offset.x + position.x + dx, offset.y + position.y + dy);
  const bool applied = font->ApplyTransform();
  const bool drawn = font->DrawString(text, alternate);
  return applied && drawn;
}

bool FontOperator::Draw() {
  error.SetCode(ErrorCode::kNone);
  if (font == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  bool result = true;
  if (outline || shadow) {
    font->color = edgeColor;
    font->gradient = false;
  }
  if (outline) {
    for (const auto& pair : kOutlineOffsets) result = DrawAt(pair[0], pair[1]) && result;
  }
  if (shadow) result = DrawAt(shadowOffset.x, shadowOffset.y) && result;
  font->gradient = gradient;
  font->color = textColor;
  return DrawAt(0, 0) && result;
}

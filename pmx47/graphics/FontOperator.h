#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pmx47/base/Error.h"
#include "pmx47/graphics/ArgbColor.h"

class BaseSpriteFont;

// One character of a text layout with everything that draws it: its font, colours, outline and
// shadow, its place (set by arranging) and its reveal state (set by drawing). Copyable.
class FontOperator {
 public:
  FontOperator() : error("FontOperator") {}

  // text := the first two bytes when doubleByte, else the first byte; wait := waitMs.
  void SetText(std::string_view newText, bool doubleByte, uint32_t waitMs);
  // Draws the character with its font at offset + position: the eight outline copies and the
  // shadow in the edge colour first when they are on, then the character in the text colour.
  // False (code 1) without a font, or when a font call failed.
  [[nodiscard]] bool Draw();

  bool IsRuby() const { return rubyBaseCount != 0; }
  bool IsLineFeed() const { return text == "\n"; }
  bool IsTab() const { return text == "\t"; }

  FloatPair offset;    // added to the position when drawing (the slide of the reveal)
  FloatPair position;  // top-left of the character's cell, set by arranging
  FloatPair centre;    // rotation and scaling centre: half the cell
  int32_t line = 0;
  float progress = 0.0f;      // reveal progress 0..1, in steps of 0.1
  float slowProgress = 0.0f;  // second reveal progress 0..1, in steps of 0.04
  FloatPair shadowOffset;
  FloatColor textColor{0, 0, 0, 0};
  FloatColor edgeColor{0, 0, 0, 0};  // the outline's and the shadow's colour
  bool gradient = false;             // the font's glyph switch for the character itself
  bool outline = false;
  bool shadow = false;
  bool alternate = false;  // the font's draw flag (DrawString's and PrepareString's flag)
  // 0 for an ordinary character; n > 0 marks a ruby character over the n characters before
  // its run of ruby characters.
  int32_t rubyBaseCount = 0;
  Error error;
  // Milliseconds after the previous character came into view before this one may; 0: the
  // layout's character delay.
  uint32_t wait = 0;
  std::string text;                // 1 or 2 Shift-JIS bytes; "\n" a line feed, "\t" a tab
  BaseSpriteFont* font = nullptr;  // not owned
  // An indent the layout inserted itself; dropped before each arrangement.
  bool inserted = false;

 private:
  // Sets the font's position to offset + position + the given displacement, applies the
  // transform and draws the text; false when either call failed.
  bool DrawAt(float dx, float dy);
};

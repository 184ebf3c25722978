#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/GlyphRasterizer.h"

namespace gdi {

enum class PenStyle { kSolid = 0, kDash = 1, kDot = 2, kNull = 5 };

struct Pen {
  ColorRef color = 0;
  int32_t width = 1;
  PenStyle style = PenStyle::kSolid;
};

struct Brush {
  ColorRef color = 0;
};

// A logical palette: up to 256 entries with their flags.
struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
};
struct Palette {
  std::vector<PaletteEntry> entries;
};

struct Font {
  LogFont logFont;
};

// The face-independent system colours the engine asks for (a light desktop scheme).
ColorRef SystemColor(int32_t index);

}  // namespace gdi

#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "pmx47/base/Rect.h"
#include "pmx47/graphics/Texture.h"

class FontGlyph;

// What tells one atlas from another: glyphs of a face at a height, weight and slant, rendered
// with 65 grey levels or 1 bit, and (for SpriteFont's alternate glyphs) kept with smaller levels.
struct FontTextureKey {
  std::string fontName;
  int32_t height = 0;  // the LOGFONT height, which decides the cell size
  int32_t weight = 400;
  bool italic = false;
  bool antialiased = true;
  bool mipmapped = false;
  friend bool operator==(const FontTextureKey&, const FontTextureKey&) = default;
};

// One character that has a place in an atlas.
struct FontTextureEntry {
  uint32_t time = std::numeric_limits<uint32_t>::max();  // engine tick of the last use
  std::string text;                                      // 1 or 2 Shift-JIS bytes
  Rect cell;                   // where its glyph lies in the atlas texture
  Texture* texture = nullptr;  // the atlas texture; null for a character that draws nothing
  bool reused = false;         // the cell was taken from the least recently used character
  int32_t advance = 0;         // pen advance of the character in pixels

  bool HasCell() const { return texture != nullptr; }
};

// One glyph atlas: a texture divided into square cells of the font's cell size, the characters
// that have a cell, and least-recently-used reuse of cells once every cell is handed out.
// Characters without an outline (spaces) are remembered too, without a cell, so that they are
// not rendered again. Script thread only.
class FontTexture {
 public:
  FontTexture(FontTextureKey key, int32_t cellSize);
  FontTexture(const FontTexture&) = delete;
  FontTexture& operator=(const FontTexture&) = delete;

  // True when the character is in the atlas; its entry is then stamped with the current tick,
  // becomes current and is copied to `result`.
  bool Lookup(std::string_view text);
  // Gives the character a cell: the next unused one, else the cell of the character used
  // longest ago (that character leaves the atlas). The entry is copied to `result`.
  void Insert(std::string_view text, int32_t advance);
  // Remembers a character that draws nothing; it takes no cell.
  void InsertEmpty(std::string_view text, int32_t advance);
  // Renders the character with the builder (with this atlas's anti-aliasing) and gives it a
  // place: a cell holding its glyph, or an entry without a cell when it draws nothing. The entry
  // is in `result`. Returns 0 or the error code: 1 without a font, 2 when rendering fails, or
  // the code of WriteGlyph. A caller that has quads of this atlas queued draws them first when
  // WillReuseCell() says a cell is about to change hands.
  [[nodiscard]] int32_t RenderCharacter(FontGlyph& builder, std::string_view text);
  bool WillReuseCell() const { return usedCells >= Capacity(); }
  // Writes a rendered glyph into the cell of `entry`, cut to the cell (a glyph that reaches
  // past its cell loses the part outside). Returns 0 or the error code: 1 without a texture or
  // glyph, 8 when the cell cannot be locked, 10 when it cannot be unlocked.
  [[nodiscard]] int32_t WriteGlyph(const FontGlyph& glyph, const FontTextureEntry& entry);
  // "used / capacity" to the debug output.
  void DumpUsage() const;

  int32_t Columns() const;
  int32_t Rows() const;
  int32_t Capacity() const { return Columns() * Rows(); }
  // The rectangle of cell i, counted along rows.
  Rect CellRect(int32_t index) const;
  const FontTextureKey& key() const { return key_; }

  std::map<std::string, FontTextureEntry, std::less<>> entries;
  std::map<std::string, FontTextureEntry, std::less<>>::iterator current;
  Texture texture;
  std::string fontName;
  int32_t cellSize = 0;
  bool antialiased = true;
  int32_t usedCells = 0;
  FontTextureEntry result;

 private:
  // The entry whose cell is reused next: the smallest time, the first in key order among equals.
  std::map<std::string, FontTextureEntry, std::less<>>::iterator LeastRecentlyUsed();
  void Store(std::string_view text, FontTextureEntry entry);

  FontTextureKey key_;
};

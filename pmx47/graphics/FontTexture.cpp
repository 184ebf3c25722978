#include "pmx47/graphics/FontTexture.h"

#include <algorithm>
#include <cstring>

#include "platform/os/Clock.h"
#include "pmx47/base/DebugOutput.h"
#include "pmx47/graphics/FontGlyph.h"

namespace {

// A8 and the alpha of A8R8G8B8: coverage 0..64 as 0..255.
uint8_t AlphaByte(uint8_t coverage) {
  return coverage < 64 ? static_cast<uint8_t>(coverage * 4) : 255;
}

// The top four bits of an A4R4G4B4 texel.
uint16_t AlphaNibble(uint8_t coverage) {
  const uint32_t nibble = coverage > 0 ? std::min<uint32_t>((coverage - 1u) / 4u, 15u) : 0u;
  return static_cast<uint16_t>(nibble << 12);
}

void WriteTexel(uint8_t* row, int32_t column, video::Format format, uint8_t coverage) {
  switch (format) {
    case video::Format::kA8:
      row[column] = AlphaByte(coverage);
      return;
    case video::Format::kA4R4G4B4: {
      uint16_t texel;
      std::memcpy(&texel, row + column * 2, 2);
      texel = static_cast<uint16_t>((texel & 0x0FFF) | AlphaNibble(coverage));
      std::memcpy(row + column * 2, &texel, 2);
      return;
    }
    default:
      row[column * 4 + 3] = AlphaByte(coverage);
      return;
  }
}

}  // namespace

FontTexture::FontTexture(FontTextureKey key, int32_t size)
    : current(entries.end()),
      fontName(key.fontName),
      cellSize(size),
      antialiased(key.antialiased),
      key_(std::move(key)) {}

int32_t FontTexture::Columns() const {
  return cellSize > 0 ? static_cast<int32_t>(texture.levelDesc.width) / cellSize : 0;
}

int32_t FontTexture::Rows() const {
  return cellSize > 0 ? static_cast<int32_t>(texture.levelDesc.height) / cellSize : 0;
}

Rect FontTexture::CellRect(int32_t index) const {
  const int32_t columns = std::max(Columns(), 1);
  const int32_t x = (index % columns) * cellSize, y = (index / columns) * cellSize;
  return Rect(x, y, x + cellSize, y + cellSize);
}

bool FontTexture::Lookup(std::string_view text) {
  const auto found = entries.find(text);
  if (found == entries.end()) return false;
  found->second.time = os::TickCount();
  current = found;
  result = found->second;
  return true;
}

std::map<std::string, FontTextureEntry, std::less<>>::iterator FontTexture::LeastRecentlyUsed() {
  auto oldest = entries.end();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (!it->second.HasCell()) continue;
    if (oldest == entries.end() || it->second.time < oldest->second.time) oldest = it;
  }
  return oldest;
}

void FontTexture::Insert(std::string_view text, int32_t advance) {
  FontTextureEntry entry;
  if (usedCells < Capacity()) {
    entry.cell = CellRect(usedCells);
    ++usedCells;
    entry.texture = &texture;
  } else {
    const auto oldest = LeastRecentlyUsed();
    if (oldest == entries.end()) return;  // no cells at all: the list never makes such an atlas
    entry.cell = oldest->second.cell;
    entry.texture = oldest->second.texture;
    entry.reused = true;
    if (current == oldest) current = entries.end();
    entries.erase(oldest);
  }
  entry.advance = advance;
  Store(text, std::move(entry));
}

void FontTexture::InsertEmpty(std::string_view text, int32_t advance) {
  FontTextureEntry entry;
  entry.advance = advance;
  Store(text, std::move(entry));
}

void FontTexture::Store(std::string_view text, FontTextureEntry entry) {
  entry.text = std::string(text);
  entry.time = os::TickCount();
  auto [it, inserted] = entries.insert_or_assign(entry.text, entry);
  (void)inserted;
  current = it;
  result = it->second;
}

int32_t FontTexture::RenderCharacter(FontGlyph& builder, std::string_view text) {
  if (builder.GetHandle() == nullptr) return ErrorCode::kPointerNull;
  if (!builder.Build(text, antialiased)) {
    if (!builder.IsEmpty()) return ErrorCode::kCreateFailed;
    InsertEmpty(text, builder.glyphMetrics.cellIncX);
    return ErrorCode::kNone;
  }
  Insert(text, builder.glyphMetrics.cellIncX);
  if (!result.HasCell()) return ErrorCode::kCreateFailed;
  return WriteGlyph(builder, result);
}

int32_t FontTexture::WriteGlyph(const FontGlyph& glyph, const FontTextureEntry& entry) {
  if (texture.IsEmpty() || glyph.buffer.empty()) return ErrorCode::kPointerNull;
  if (!texture.Lock(entry.cell)) return ErrorCode::kLockFailed;
  const BitmapLock& pixels = texture.lockRecord;
  const video::Format format = texture.levelDesc.format;
  const int32_t side = entry.cell.Width();
  const size_t rowBytes = static_cast<size_t>(side) * static_cast<size_t>(pixels.BytesPerPixel());
  for (int32_t y = 0; y < entry.cell.Height(); ++y) std::memset(pixels.RectRow(y), 0, rowBytes);
  const int32_t rows = static_cast<int32_t>(glyph.glyphMetrics.blackBoxY);
  const int32_t columns = static_cast<int32_t>(glyph.glyphMetrics.blackBoxX);
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t cellRow = glyph.topOffset + r;
    const size_t from = static_cast<size_t>(r) * static_cast<size_t>(glyph.pitch);
    if (cellRow < 0 || cellRow >= entry.cell.Height() || from >= glyph.buffer.size()) continue;
    uint8_t* row = pixels.RectRow(cellRow);
    for (int32_t c = 0; c < columns && from + static_cast<size_t>(c) < glyph.buffer.size(); ++c) {
      const int32_t cellColumn = glyph.widths.a + c;
      if (cellColumn < 0 || cellColumn >= side) continue;
      WriteTexel(row, cellColumn, format, glyph.buffer[from + static_cast<size_t>(c)]);
    }
  }
  return texture.Unlock() ? ErrorCode::kNone : ErrorCode::kUnlockFailed;
}

void FontTexture::DumpUsage() const {
  DebugPrint("%d / %d\n", usedCells, Capacity());
}

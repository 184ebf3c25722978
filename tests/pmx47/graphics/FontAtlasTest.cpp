// Glyph atlases: the cell grid, sizes and formats, texel values, clipping, least-recently-used
// reuse of cells and rendering again on a miss; glyphs rendered by FontGlyph.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/Clock.h"
#include "pmx47/graphics/FontGlyph.h"
#include "pmx47/graphics/FontTextureList.h"
#include "pmx47/graphics/SpriteFont2.h"
#include "tests/pmx47/graphics/GlyphTestSupport.h"

namespace {

FontTextureKey Key(int32_t height, bool antialiased = true) {
  return FontTextureKey{"face", height, 400, false, antialiased, false};
}

TEST(FontAtlasTest, CellGridOfAnAtlasFromFirstToFullSize) {
  GlyphGraphics g;
  FontTextureList& list = g.graphics.fontTextures();
  auto atlas = list.Create(Key(24), 24);
  ASSERT_NE(atlas, nullptr);
  // A new atlas is 1024 x 128: 42 columns of 5 rows.
  EXPECT_EQ(atlas->texture.levelDesc.width, 1024u);
  EXPECT_EQ(atlas->texture.levelDesc.height, 128u);
  EXPECT_EQ(atlas->Capacity(), 42 * 5);
  EXPECT_EQ(atlas->CellRect(42), Rect(0, 24, 24, 48));
  // Each growth doubles the height, up to square; the cells stay where they are.
  for (const uint32_t height : {256u, 512u, 1024u}) {
    ASSERT_TRUE(list.Grow(*atlas)) << height;
    EXPECT_EQ(atlas->texture.levelDesc.height, height);
    EXPECT_EQ(atlas->CellRect(42), Rect(0, 24, 24, 48));
  }
  EXPECT_FALSE(list.Grow(*atlas)) << "past the largest size";
  EXPECT_EQ(atlas->Capacity(), 42 * 42);
  EXPECT_EQ(atlas->CellRect(1763), Rect(984, 984, 1008, 1008));
  EXPECT_EQ(list.Find(Key(24)), atlas);
  EXPECT_EQ(list.Find(Key(24, /*antialiased=*/false)), nullptr);
}

TEST(FontAtlasTest, AtlasSizeFollowsTheDeviceAndBadCellsAreRefused) {
  struct Case {
    uint32_t maxTexture;
    uint32_t expected;
  };
  for (const Case c : {Case{512, 512}, Case{2048, 1024}, Case{1024, 1024}}) {
    GlyphGraphics g;
    g.graphics.caps.maxTextureWidth = g.graphics.caps.maxTextureHeight = c.maxTexture;
    auto atlas = g.graphics.fontTextures().Create(Key(16), 16);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->texture.levelDesc.width, c.expected) << c.maxTexture;
    EXPECT_EQ(atlas->texture.levelDesc.height, c.expected / 8) << c.maxTexture;
  }
  GlyphGraphics g;
  FontTextureList& list = g.graphics.fontTextures();
  for (const int32_t cell : {0, -24, 2048}) {
    EXPECT_EQ(list.Create(Key(cell), cell), nullptr) << cell;
    EXPECT_EQ(list.error.GetCode(), ErrorCode::kCreateFailed) << cell;
  }
  EXPECT_EQ(list.Count(), 0u);
}

// A one-row glyph of coverage levels 64, 1, 32 and 0 (the rasteriser's 255, 2, 127, 0).
gdi::GlyphImage LevelsGlyph() {
  gdi::GlyphImage glyph;
  glyph.width = 4;
  glyph.rows = 1;
  glyph.left = 2;
  glyph.top = 10;  // ascent 12: the row lies at cell row 2
  glyph.advance = 16;
  glyph.coverage = {255, 2, 127, 0};
  return glyph;
}

struct FormatCase {
  int failedCreates;  // atlas creations refused before one succeeds
  video::Format format;
  uint32_t texels[4];  // the four texels as the format stores them
};

class AtlasFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AtlasFormatTest, CoverageBecomesAlpha) {
  const FormatCase& c = GetParam();
  GlyphGraphics g;
  g.rasterizer.glyphs[U'A'] = LevelsGlyph();
  if (c.failedCreates > 0) {
    g.device->FailCall(video::DeviceCall::kCreateTexture, video::kErrOutOfVideoMemory,
                       c.failedCreates);
  }
  SpriteFont2 font;
  ASSERT_TRUE(g.graphics.CreateSpriteFont(&font, "face", 16, 400, false));
  ASSERT_TRUE(font.PrepareString("A", true));
  auto atlas = g.graphics.fontTextures().Find(Key(16));
  ASSERT_NE(atlas, nullptr);
  ASSERT_EQ(atlas->texture.levelDesc.format, c.format);
  ASSERT_TRUE(atlas->texture.Lock(Rect(0, 0, 16, 16)));
  const BitmapLock& pixels = atlas->texture.lockRecord;
  const int32_t bytes = pixels.BytesPerPixel();
  for (int32_t column = 0; column < 4; ++column) {
    uint32_t texel = 0;
    std::memcpy(&texel, pixels.RectRow(2) + (2 + column) * bytes, static_cast<size_t>(bytes));
    EXPECT_EQ(texel, c.texels[column]) << "column " << column;
  }
  // Everything else in the cell is clear.
  uint32_t elsewhere = 0;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16 * bytes; ++x) {
      if (y != 2 || x < 2 * bytes || x >= 6 * bytes) elsewhere |= pixels.RectRow(y)[x];
    }
  }
  EXPECT_EQ(elsewhere, 0u);
  ASSERT_TRUE(atlas->texture.Unlock());
}

INSTANTIATE_TEST_SUITE_P(Formats, AtlasFormatTest,
                         ::testing::Values(FormatCase{0, video::Format::kA8, {255, 4, 128, 0}},
                                           FormatCase{
                                               1, video::Format::kA4R4G4B4, {0xF000, 0, 0x7000, 0}},
                                           FormatCase{2,
                                                      video::Format::kA8R8G8B8,
                                                      {0xFF000000u, 0x04000000u, 0x80000000u, 0}}));

TEST(FontAtlasTest, GlyphsAreCutToTheirCell) {
  GlyphGraphics g;
  gdi::GlyphImage wide;  // 40 x 40 from three columns left of the pen and above the cell
  wide.width = wide.rows = 40;
  wide.left = -3;
  wide.top = 20;
  wide.advance = 16;
  wide.coverage.assign(1600, 255);
  g.rasterizer.glyphs[U'W'] = wide;
  SpriteFont2 font;
  ASSERT_TRUE(g.graphics.CreateSpriteFont(&font, "face", 16, 400, false));
  ASSERT_TRUE(font.PrepareString("AW", true));
  auto atlas = g.graphics.fontTextures().Find(Key(16));
  ASSERT_TRUE(atlas->Lookup("W"));
  EXPECT_EQ(atlas->result.cell, Rect(16, 0, 32, 16));
  ASSERT_TRUE(atlas->texture.Lock(Rect(0, 0, 64, 32)));
  const BitmapLock& pixels = atlas->texture.lockRecord;
  auto at = [&](int32_t x, int32_t y) { return pixels.RectRow(y)[x]; };
  EXPECT_EQ(at(16, 0), 255) << "the cell is full";
  EXPECT_EQ(at(31, 15), 255);
  EXPECT_EQ(at(32, 0), 0) << "the next cell is untouched";
  EXPECT_EQ(at(16, 16), 0) << "the cell below is untouched";
  EXPECT_EQ(at(8, 9), 255) << "the box of A in cell 0 is intact";
  EXPECT_EQ(at(12, 3), 0);
  ASSERT_TRUE(atlas->texture.Unlock());
}

// A face drawing more characters than a new atlas holds: the atlas grows instead of handing
// cells on, and the glyphs drawn before keep their pixels where their entries say.
TEST(FontAtlasTest, AFullAtlasGrowsAndKeepsItsGlyphs) {
  GlyphGraphics g;
  g.rasterizer.glyphs[U'A'] = LevelsGlyph();
  SpriteFont2 font;
  ASSERT_TRUE(g.graphics.CreateSpriteFont(&font, "face", 16, 400, false));
  ASSERT_TRUE(font.PrepareString("A", true));
  auto atlas = g.graphics.fontTextures().Find(Key(16));
  ASSERT_NE(atlas, nullptr);
  ASSERT_EQ(atlas->Capacity(), 64 * 8);  // 1024 x 128 of 16-pixel cells
  // 600 more characters than "A": past the first size, within the second.
  // Double-byte characters: lead bytes 0x89 on, trail bytes 0x40-0x7E and 0x80-0xFC.
  std::string text;
  for (int lead = 0x89, count = 0; count < 600; ++lead) {
    for (int trail = 0x40; trail <= 0xFC && count < 600; ++trail) {
      if (trail == 0x7F) continue;
      text += {static_cast<char>(lead), static_cast<char>(trail)};
      ++count;
    }
  }
  ASSERT_TRUE(font.PrepareString(text, true));
  EXPECT_EQ(atlas->texture.levelDesc.height, 256u);
  EXPECT_EQ(atlas->usedCells, static_cast<int32_t>(atlas->entries.size()));
  for (const auto& [name, entry] : atlas->entries) EXPECT_FALSE(entry.reused) << name;
  ASSERT_TRUE(atlas->Lookup("A"));
  EXPECT_EQ(atlas->result.cell, Rect(0, 0, 16, 16));
  ASSERT_TRUE(atlas->texture.Lock(Rect(0, 0, 16, 16)));
  const uint8_t* row = atlas->texture.lockRecord.RectRow(2);
  EXPECT_EQ(std::vector<uint8_t>(row + 2, row + 6), (std::vector<uint8_t>{255, 4, 128, 0}));
  ASSERT_TRUE(atlas->texture.Unlock());
}

// A font of 16-pixel cells on a device whose textures are at most side x side pixels, under
// the manual clock.
struct SmallAtlas {
  explicit SmallAtlas(uint32_t side) {
    os::SetCurrentClock(&clock);
    g.graphics.caps.maxTextureWidth = g.graphics.caps.maxTextureHeight = side;
    EXPECT_TRUE(g.graphics.CreateSpriteFont(&font, "face", 16, 400, false));
  }
  ~SmallAtlas() { os::SetCurrentClock(nullptr); }
  os::ManualClock clock;
  GlyphGraphics g;
  SpriteFont2 font;
};

TEST(FontAtlasTest, LeastRecentlyUsedCellIsReusedAndRenderedAgainOnAMiss) {
  SmallAtlas small(64);  // 16 cells
  auto& [clock, g, font] = small;
  const std::string letters = "ABCDEFGHIJKLMNOP";
  for (char c : letters) {
    clock.AdvanceMilliseconds(1);
    ASSERT_TRUE(font.PrepareString(std::string(1, c), true));
  }
  auto atlas = g.graphics.fontTextures().Find(Key(16));
  ASSERT_EQ(atlas->usedCells, 16);
  clock.AdvanceMilliseconds(1);
  ASSERT_TRUE(atlas->Lookup("A"));  // A is now the most recent; B the oldest
  ASSERT_TRUE(atlas->Lookup("C"));
  const Rect cellOfB = atlas->CellRect(1);
  clock.AdvanceMilliseconds(1);
  ASSERT_TRUE(font.PrepareString("Q", true));
  EXPECT_EQ(atlas->result.cell, cellOfB);
  EXPECT_TRUE(atlas->result.reused);
  EXPECT_FALSE(atlas->Lookup("B"));
  EXPECT_TRUE(atlas->Lookup("A"));

  // Drawing B again renders it into the cell of the character used longest ago (D).
  const int rendersBefore = g.rasterizer.renders;
  ASSERT_TRUE(font.Begin());
  (void)font.DrawString("B", true);
  EXPECT_GT(g.rasterizer.renders, rendersBefore);
  EXPECT_EQ(font.batch().QuadCount(), 1u);
  EXPECT_EQ(atlas->result.cell, atlas->CellRect(3));
  ASSERT_TRUE(font.End());
}

TEST(FontAtlasTest, ABatchThatOutgrowsTheAtlasIsDrawnBeforeACellChangesHands) {
  SmallAtlas small(32);  // 4 cells
  auto& [clock, g, font] = small;
  ASSERT_TRUE(font.Begin());
  for (const char* c : {"A", "B", "C", "D", "E", "F"}) {
    clock.AdvanceMilliseconds(1);
    (void)font.DrawString(c, true);
  }
  ASSERT_TRUE(font.End());
  // A and B fill the new atlas (32 x 16); it grows to 32 x 32 for C, so A and B are drawn first
  // (their texture coordinates are of the old height). C and D fill it; E takes A's cell, so C
  // and D are drawn first; F then takes B's cell, and E is drawn before that.
  ASSERT_EQ(g.device->draws.size(), 4u);
  EXPECT_EQ(g.device->draws[0].vertices.size(), 8u);
  EXPECT_EQ(g.device->draws[1].vertices.size(), 8u);
  EXPECT_EQ(g.device->draws[2].vertices.size(), 4u);
  EXPECT_EQ(g.device->draws[3].vertices.size(), 4u);
}

TEST(FontAtlasTest, FontGlyphLayoutOfBuffers) {
  PatternRasterizer rasterizer;
  gdi::SetCurrentRasterizer(&rasterizer);
  gdi::GlyphImage ten;
  ten.width = 10;
  ten.rows = 2;
  ten.left = -1;
  ten.top = 14;
  ten.advance = 11;
  ten.coverage.assign(20, 255);
  ten.coverage[1] = 0;
  rasterizer.glyphs[U'\u3042'] = ten;  // あ
  FontGlyph glyph;
  ASSERT_TRUE(glyph.Create("face", 20, 400, false, false, false));
  ASSERT_TRUE(glyph.Build("\x82\xa0", /*antialiased=*/false));
  EXPECT_EQ(glyph.pitch, 32);
  EXPECT_EQ(glyph.buffer.size(), 64u);
  EXPECT_EQ(glyph.buffer[0], 64);
  EXPECT_EQ(glyph.buffer[1], 0);
  EXPECT_EQ(glyph.buffer[9], 64);
  EXPECT_EQ(glyph.buffer[10], 0);
  EXPECT_EQ(glyph.topOffset, 15 - 14);
  EXPECT_EQ(glyph.widths.a, -1);
  EXPECT_EQ(glyph.widths.c, 11 + 1 - 10);
  ASSERT_TRUE(glyph.Build("\x82\xa0", /*antialiased=*/true));
  EXPECT_EQ(glyph.pitch, 12);
  EXPECT_EQ(glyph.buffer[0], 64);

  EXPECT_FALSE(glyph.Build(" ", true));
  EXPECT_TRUE(glyph.IsEmpty());
  EXPECT_EQ(glyph.glyphMetrics.cellIncX, 20);
  // Cell sizes: the height, or the line height for em heights and the default size.
  EXPECT_EQ(glyph.CellSize(), 20);
  ASSERT_TRUE(glyph.Create("face", -16, 400, false, false, false));
  EXPECT_EQ(glyph.CellSize(), 20);
  ASSERT_TRUE(glyph.Create("face", 0, 400, false, false, false));
  EXPECT_EQ(glyph.CellSize(), 20);
  glyph.Release();
  EXPECT_FALSE(glyph.Build("A", true));
  EXPECT_FALSE(glyph.IsEmpty());
  EXPECT_EQ(glyph.CellSize(), 0);
  gdi::SetCurrentRasterizer(nullptr);
}

}  // namespace

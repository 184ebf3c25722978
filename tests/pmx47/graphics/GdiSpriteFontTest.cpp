// The GDI mode's sprite font writing into the back buffer of the GDI device.
#include <gtest/gtest.h>

#include <cstring>

#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiSprite.h"
#include "pmx47/graphics/GdiSpriteFont.h"
#include "tests/pmx47/graphics/GlyphTestSupport.h"

namespace {

class GdiSpriteFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gdi::SetCurrentRasterizer(&rasterizer_);
    ASSERT_TRUE(device_.Init(64, 48, 60));
    ASSERT_TRUE(device_.CreateSurface(&backBuffer_, 64, 48, 32));
    device_.SetBackBuffer(&backBuffer_);
    ASSERT_TRUE(device_.CreateFont(&font_, "face", 16, 400, false));
  }
  // The current rasterizer is a global pointer to a fixture member, so it has to be cleared before
  // the fixture is destroyed.
  void TearDown() override { gdi::SetCurrentRasterizer(nullptr); }

  // Reads four bytes per pixel, so the back buffer must be 32-bit; the alpha byte is masked off to
  // compare colour alone.
  uint32_t Pixel(int32_t x, int32_t y) const {
    uint32_t value;
    std::memcpy(&value, backBuffer_.Image().GetBitmap().Row(y) + 4 * x, 4);
    return value & 0x00FFFFFFu;
  }
  // Columns of the row that hold ink.
  std::vector<int32_t> InkColumns(int32_t y) const {
    // Anything but black counts as ink, so this works only for non-black text on a black buffer.
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < 64; ++x) {
      if (Pixel(x, y) != 0) columns.push_back(x);
    }
    return columns;
  }

  PatternRasterizer rasterizer_;
  GdiGraphics device_;
  GdiSprite backBuffer_;
  GdiSpriteFont font_;
};

TEST_F(GdiSpriteFontTest, EachCharacterAdvancesByTheCellFromTheTruncatedPosition) {
  // Boxes of 8 x 8 one column right of the pen, rows 2..9 below the top of the cell.
  font_.SetPosition(10.9f, 20.9f);
  // 10.9 truncates to 10, so a's box covers columns 11 to 18, and b, 16 further on, covers 27 to
  // 34. Rounding would shift both by one. Likewise 20.9 becomes 20, which puts the first inked row
  // at 22.
  ASSERT_TRUE(font_.Draw("ab", false));
  const std::vector<int32_t> ink = InkColumns(22);
  ASSERT_EQ(ink.size(), 16u);
  EXPECT_EQ(ink.front(), 11);  // a at 10
  EXPECT_EQ(ink[8], 27);       // b at 26
  EXPECT_TRUE(InkColumns(21).empty());
  EXPECT_EQ(font_.position.x, 10.9f) << "the position is kept";
}

TEST_F(GdiSpriteFontTest, TextShowsTheScriptColour) {
  struct Case {
    ArgbColor script;
    uint32_t pixel;
  };
  for (const Case c :
       {Case{ArgbColor(255, 255, 0, 0), 0xFF0000u}, Case{ArgbColor(255, 0, 0, 255), 0x0000FFu},
        Case{ArgbColor(255, 10, 20, 30), 0x0A141Eu}}) {
    // The engine hands GDI-mode fonts their colour with red and blue exchanged.
    font_.color = c.script.ToFloats(/*swapRedBlue=*/true);
    (void)font_.DrawString("a", false);
    // (5, 5) lies inside the glyph box, and each pass covers the same pixels again, so the buffer
    // needs no clearing between colours.
    EXPECT_EQ(Pixel(5, 5), c.pixel);
  }
  font_.color = FloatColor{1.5f, -0.5f, 0.25f, 1.0f};  // clamped, not wrapped
  // 0.25 * 255 = 63.75 is cut to 63, and the exchange makes the third component red and the first
  // one blue.
  EXPECT_EQ(font_.TextColorRef(), gdi::MakeColorRef(63, 0, 255));
}

TEST_F(GdiSpriteFontTest, PutsBackTheFontItReplaced) {
  gdi::DeviceContext* dc = backBuffer_.Image().Dc().Handle();
  GdiFont other;
  ASSERT_TRUE(other.Create("other", 10, 400, false, false, false));
  dc->SelectFont(other.GetHandle());
  (void)font_.DrawString("a", false);
  // The ink check below shows that the draw really took place, so the font was put back after use
  // and not merely left alone.
  EXPECT_EQ(dc->CurrentFont(), other.GetHandle());
  EXPECT_FALSE(InkColumns(5).empty());
}

TEST_F(GdiSpriteFontTest, WithoutDeviceOrFontNothingIsDrawn) {
  gdi::LogFont logFont;
  ASSERT_TRUE(font_.GetLogFont(&logFont));
  EXPECT_EQ(logFont.height, 16);
  EXPECT_EQ(font_.GetHeight(), 16);
  device_.SetBackBuffer(nullptr);
  EXPECT_FALSE(font_.DrawString("a", false));
  EXPECT_EQ(font_.error.GetCode(), ErrorCode::kPointerNull);
  // With the back buffer in place again, the released font is the only reason nothing appears.
  // Draw still reports success then, unlike DrawString without a back buffer.
  device_.SetBackBuffer(&backBuffer_);
  font_.Release();
  EXPECT_TRUE(font_.Draw("a", false));
  EXPECT_TRUE(InkColumns(5).empty());
  EXPECT_FALSE(font_.GetLogFont(&logFont));
  EXPECT_EQ(font_.error.GetCode(), ErrorCode::kPointerNull);
}

}  // namespace

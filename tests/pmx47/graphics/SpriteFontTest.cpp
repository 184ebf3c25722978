// The two Direct3D sprite fonts against glyphs of known shapes: where quads land, how batches
// are split and grow, colours, the layout of SpriteFont's own DrawText, its transform, and the
// error codes of each slot.
#include <gtest/gtest.h>

#include <string>

#include "pmx47/graphics/FontTextureList.h"
#include "pmx47/graphics/SpriteFont.h"
#include "pmx47/graphics/SpriteFont2.h"
#include "tests/pmx47/graphics/GlyphTestSupport.h"

namespace {

struct Corner {
  float x, y;
};

// The top-left corner of quad i of a draw.
Corner TopLeft(const CapturingDevice::Draw& draw, size_t quad) {
  // Each quad takes four consecutive vertices, the top-left one first, so quad 2 starts at vertex
  // 8.
  const TLVertex& v = draw.vertices[quad * 4].vertex;
  return {v.x, v.y};
}

// Starts each test with a fresh device and a SpriteFont2 of height 24. The graphics object is
// declared before the font, so the font is destroyed first.
class SpriteFont2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_.graphics.CreateSpriteFont(&font_, "face", 24, 400, false));
  }
  GlyphGraphics g_;
  SpriteFont2 font_;
};

TEST_F(SpriteFont2Test, DrawsMonospacedLinesAndKeepsThePosition) {
  font_.SetPosition(10, 20);
  ASSERT_TRUE(font_.Draw("AB\nC D", true));
  ASSERT_EQ(g_.device->draws.size(), 1u);
  const auto& draw = g_.device->draws[0];
  ASSERT_EQ(draw.vertices.size(), 16u) << "the space takes no quad";
  // Each cell is 24 by 24 and everything is shifted by half a pixel. D comes after C and the
  // space, so its x is 10 + 2 * 24 - 0.5 = 57.5, and the second line lies at 20 + 24 - 0.5 = 43.5.
  const Corner expected[4] = {{9.5f, 19.5f}, {33.5f, 19.5f}, {9.5f, 43.5f}, {57.5f, 43.5f}};
  for (size_t q = 0; q < 4; ++q) {
    EXPECT_EQ(TopLeft(draw, q).x, expected[q].x) << q;
    EXPECT_EQ(TopLeft(draw, q).y, expected[q].y) << q;
  }
  // The quad's second coordinates name its corners; the indices make two triangles of it.
  EXPECT_EQ(draw.vertices[3].u1, 1.0f);
  EXPECT_EQ(draw.vertices[3].v1, 1.0f);
  EXPECT_EQ(std::vector<uint16_t>(draw.indices.begin(), draw.indices.begin() + 6),
            (std::vector<uint16_t>{2, 0, 1, 3, 2, 1}));
  // Drawing advances from glyph to glyph without moving the sprite, so the next Draw starts at the
  // same place.
  float x, y;
  font_.sprite.GetPosition(&x, &y);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(y, 20.0f);
}

TEST_F(SpriteFont2Test, BatchesGrowAndSplitBeforeIndicesRunOut) {
  ASSERT_TRUE(font_.Begin());
  for (int i = 0; i < 101; ++i) (void)font_.DrawString("A", true);
  // With 101 quads queued the arrays have room for 200: 200 * 4 vertices and 200 * 6 indices.
  // Their sizes are capacity, not the number of glyphs waiting.
  EXPECT_EQ(font_.batch().vertices().size(), 800u);
  EXPECT_EQ(font_.batch().indices().size(), 1200u);
  for (uint32_t i = 101; i < GlyphBatch::kMaxQuads + 1; ++i) (void)font_.DrawString("A", true);
  ASSERT_TRUE(font_.End());
  ASSERT_EQ(g_.device->draws.size(), 2u);
  // A full batch holds 65536 / 4 = 16384 quads, the most that 16-bit indices can address, and the
  // one glyph over goes into a second draw.
  EXPECT_EQ(g_.device->draws[0].vertices.size(), 65536u);
  EXPECT_EQ(g_.device->draws[1].vertices.size(), 4u);
  // The last quad starts at vertex 65532 and its index pattern ends in 1, which gives 65533.
  EXPECT_EQ(g_.device->draws[0].indices.back(), 65533u);
  // Nothing queued: End succeeds without drawing.
  ASSERT_TRUE(font_.Begin());
  ASSERT_TRUE(font_.End());
  EXPECT_EQ(g_.device->draws.size(), 2u);
}

TEST_F(SpriteFont2Test, GlyphsOfTwoAtlasesAreDrawnWithTheirOwn) {
  ASSERT_TRUE(font_.Begin());
  (void)font_.DrawString("A", /*alternate=*/false);
  (void)font_.DrawString("A", /*alternate=*/true);
  ASSERT_TRUE(font_.End());
  // A draw has one texture, so a change of atlas has to end the batch even though it is far from
  // full.
  ASSERT_EQ(g_.device->draws.size(), 2u);
  EXPECT_NE(g_.device->draws[0].texture, g_.device->draws[1].texture);
  EXPECT_EQ(g_.graphics.fontTextures().Count(), 2u);
}

// A colour bias and the red, green and blue it must give at the top and bottom corners, on a scale
// from 0 to 1.
struct GradientCase {
  float bias;
  float top[3], bottom[3];
};

class SpriteFont2GradientTest : public SpriteFont2Test,
                                public ::testing::WithParamInterface<GradientCase> {};

TEST_P(SpriteFont2GradientTest, TopCornersBrighter) {
  const GradientCase& c = GetParam();
  font_.color = FloatColor{0.5f, 0.2f, 0.0f, 1.0f};
  font_.gradient = true;
  font_.SetColorBias(c.bias);
  ASSERT_TRUE(font_.Draw("A", true));
  const auto& v = g_.device->draws.at(0).vertices;
  auto channel = [](uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 255); };
  for (int corner = 0; corner < 4; ++corner) {
    const float* want = corner < 2 ? c.top : c.bottom;
    const uint32_t diffuse = v[static_cast<size_t>(corner)].vertex.diffuse;
    EXPECT_NEAR(channel(diffuse, 16), want[0] * 255, 1.0) << corner;
    EXPECT_NEAR(channel(diffuse, 8), want[1] * 255, 1.0) << corner;
    EXPECT_NEAR(channel(diffuse, 0), want[2] * 255, 1.0) << corner;
    EXPECT_EQ(diffuse >> 24, 255u);
  }
}

// The expected bottom is the font colour plus the bias less one, so a bias of 1.5 turns 0.5, 0.2,
// 0 into 1.0, 0.7, 0.5. The top is full white in both rows.
INSTANTIATE_TEST_SUITE_P(Bias, SpriteFont2GradientTest,
                         ::testing::Values(GradientCase{1.0f, {1, 1, 1}, {0.5f, 0.2f, 0.0f}},
                                           GradientCase{1.5f, {1, 1, 1}, {1.0f, 0.7f, 0.5f}}));

TEST_F(SpriteFont2Test, ErrorsOfTheSlots) {
  gdi::LogFont logFont;
  EXPECT_FALSE(font_.GetLogFont(nullptr));
  EXPECT_EQ(font_.error.GetCode(), ErrorCode::kPointerNull);
  ASSERT_TRUE(font_.GetLogFont(&logFont));
  EXPECT_EQ(logFont.height, 24);
  EXPECT_EQ(logFont.charSet, 128);
  EXPECT_FALSE(font_.DrawString("", true));
  EXPECT_EQ(font_.error.GetCode(), ErrorCode::kPointerNull);

  SpriteFont2 huge;  // cells larger than any atlas
  ASSERT_TRUE(g_.graphics.CreateSpriteFont(&huge, "face", 2000, 400, false));
  // Creation succeeds at this size; the failure comes only when a glyph needs a place in an atlas.
  EXPECT_FALSE(huge.PrepareString("A", true));
  EXPECT_EQ(huge.error.GetCode(), ErrorCode::kCreateFailed);

  font_.Reset();
  EXPECT_FALSE(font_.Begin());
  EXPECT_EQ(font_.error.GetCode(), BaseSpriteFontError::kBeginFailed);
  EXPECT_TRUE(font_.GetLogFont(&logFont)) << "the GDI font stays after a reset";
  // A font outliving its device forgets it.
  SpriteFont2 orphan;
  ASSERT_TRUE(g_.graphics.CreateSpriteFont(&orphan, "face", 16, 700, false));
  // Releasing the graphics clears the device pointer of a font still alive, so a later Draw
  // returns false instead of reaching a device that is gone.
  g_.graphics.Release();
  EXPECT_EQ(orphan.device, nullptr);
  EXPECT_FALSE(orphan.Draw("A", true));
}

class SpriteFontTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g_.graphics.CreateD3DXFont(&font_, "face", 16, 700, true)); }
  // Draws the text with the given format and rectangle and returns the only draw it caused. The
  // reference points into the device's list, which the next call clears, so read everything needed
  // from one result before asking for another.
  const CapturingDevice::Draw& DrawOf(const std::string& text, int32_t format, Rect rect) {
    font_.SetFormat(format);
    font_.SetRect(rect.left, rect.top, rect.right, rect.bottom);
    g_.device->draws.clear();
    EXPECT_TRUE(font_.Draw(text, false));
    EXPECT_EQ(g_.device->draws.size(), 1u);
    return g_.device->draws.at(0);
  }
  GlyphGraphics g_;
  SpriteFont font_;
};

TEST_F(SpriteFontTest, CreationFillsTheDescriptionAndTheRectangle) {
  EXPECT_EQ(font_.description.height, 16);
  EXPECT_EQ(font_.description.weight, 700u);
  EXPECT_EQ(font_.description.mipLevels, 1u);
  EXPECT_EQ(font_.description.charSet, 1);
  EXPECT_TRUE(font_.description.italic);
  EXPECT_EQ(font_.rect, Rect(0, 0, 320, 240));
  EXPECT_EQ(font_.format, 16);
  EXPECT_EQ(g_.graphics.resources().FontCount(), 1u);
  EXPECT_EQ(font_.LineHeight(), 16);
  gdi::LogFont logFont;
  ASSERT_TRUE(font_.GetLogFont(&logFont));
  EXPECT_EQ(logFont.weight, 700);
  EXPECT_EQ(logFont.faceName, "face");
}

// One layout to check: text, format flags and rectangle, with the corners written before the
// half-pixel shift.
struct LayoutCase {
  const char* name;
  const char* text;
  int32_t format;
  Rect rect;
  std::vector<Corner> corners;  // top-left corner of each quad
};

class SpriteFontLayoutTest : public SpriteFontTest,
                             public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SpriteFontLayoutTest, PlacesGlyphCells) {
  const LayoutCase& c = GetParam();
  const auto& draw = DrawOf(c.text, c.format, c.rect);
  // The quad count must match exactly, so a line feed, a space or a clipped glyph that still made
  // a quad would fail here.
  ASSERT_EQ(draw.vertices.size(), c.corners.size() * 4);
  for (size_t q = 0; q < c.corners.size(); ++q) {
    EXPECT_EQ(TopLeft(draw, q).x, c.corners[q].x - 0.5f) << q;
    EXPECT_EQ(TopLeft(draw, q).y, c.corners[q].y - 0.5f) << q;
  }
}

// Cells are 16 by 16, so AB is 32 wide. Centred in 200 it starts at (200 - 32) / 2 = 84, and
// right-aligned at 168. One line of 16 in a height of 100 starts at 42 when centred and at 84 at
// the bottom. In the word-break row AB CD would need 80 where 40 are available, so the break
// replaces the space and CD starts the next line at 16.
INSTANTIATE_TEST_SUITE_P(
    Formats, SpriteFontLayoutTest,
    ::testing::Values(
        LayoutCase{"Left", "AB", 0, {10, 20, 200, 100}, {{10, 20}, {26, 20}}},
        LayoutCase{"Centre", "AB", kFormatCenter, {0, 0, 200, 100}, {{84, 0}, {100, 0}}},
        LayoutCase{"Right", "AB", kFormatRight, {0, 0, 200, 100}, {{168, 0}, {184, 0}}},
        LayoutCase{"VCentre", "A", kFormatSingleLine | kFormatVCenter, {0, 0, 200, 100}, {{0, 42}}},
        LayoutCase{"Bottom", "A", kFormatSingleLine | kFormatBottom, {0, 0, 200, 100}, {{0, 84}}},
        LayoutCase{"LineFeeds", "A\nB", 0, {0, 0, 200, 100}, {{0, 0}, {0, 16}}},
        LayoutCase{"SingleLineIgnoresLineFeeds",
                   "A\nB",
                   kFormatSingleLine,
                   {0, 0, 200, 100},
                   {{0, 0}, {16, 0}}},
        LayoutCase{"WordBreakAtASpace",
                   "AB CD",
                   kFormatWordBreak,
                   {0, 0, 40, 100},
                   {{0, 0}, {16, 0}, {0, 16}, {16, 16}}},
        LayoutCase{"ClippedAwayBelowTheRectangle", "A\nB", 0, {0, 0, 200, 16}, {{0, 0}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(SpriteFontTest, GlyphsAreCutToTheRectangleUnlessNotClipping) {
  // B's cell runs from 16 to 32 and the rectangle ends at 24, so only its left 8 pixels remain.
  const auto& cut = DrawOf("AB", 0, {0, 0, 24, 100});
  ASSERT_EQ(cut.vertices.size(), 8u);
  const TLVertex& right = cut.vertices[5].vertex;  // B's top-right corner
  const TLVertex& left = cut.vertices[4].vertex;
  EXPECT_EQ(right.x, 24.0f - 0.5f);
  // Half of B's cell is left: the texture coordinates are cut by as much.
  EXPECT_NEAR((right.u - left.u) * 1024.0f, 8.0f, 1e-3);
  const auto& whole = DrawOf("AB", kFormatNoClip, {0, 0, 24, 100});
  EXPECT_EQ(whole.vertices[5].vertex.x, 32.0f - 0.5f);
}

TEST_F(SpriteFontTest, TransformMovesTurnsAndScales) {
  font_.SetPosition(100, 50);
  font_.SetRotationCenter(8, 8);
  font_.SetScalingRotation(90);  // the same angle as SetRotation
  const auto& turned = DrawOf("A", 0, {0, 0, 200, 100});
  // Turned a quarter about the cell's centre, the top-left corner goes to the top-right.
  EXPECT_NEAR(turned.vertices[0].vertex.x, 100 + 16 - 0.5f, 1e-4);
  EXPECT_NEAR(turned.vertices[0].vertex.y, 50 - 0.5f, 1e-4);
  font_.SetRotation(0);
  font_.SetScale(2, 2);
  const auto& scaled = DrawOf("A", 0, {0, 0, 200, 100});
  // Scaling starts from the position, not from the rotation centre still set to (8, 8): the
  // 16-pixel cell grows to 32, so its far corner is at 132 - 0.5.
  EXPECT_NEAR(scaled.vertices[3].vertex.x, 100 + 32 - 0.5f, 1e-4);
  EXPECT_NEAR(scaled.vertices[3].vertex.y, 50 + 32 - 0.5f, 1e-4);
}

TEST_F(SpriteFontTest, AlternateGlyphsComeWithSmallerLevels) {
  font_.SetFormat(0);
  ASSERT_TRUE(font_.Draw("A", true));
  ASSERT_TRUE(font_.Draw("A", false));
  ASSERT_EQ(g_.device->draws.size(), 2u);
  EXPECT_NE(g_.device->draws[0].texture->LevelDesc().usage & video::usage::kAutoGenMipmap, 0u);
  EXPECT_EQ(g_.device->draws[1].texture->LevelDesc().usage & video::usage::kAutoGenMipmap, 0u);
  EXPECT_EQ(g_.device->draws[0].mipFilter, video::filter::kLinear);
}

TEST_F(SpriteFontTest, EmptyTextAndReleasedFonts) {
  EXPECT_FALSE(font_.Draw("", false));
  EXPECT_EQ(font_.error.GetCode(), ErrorCode::kPointerNull);
  font_.SetFormat(kFormatCenter);
  font_.color = FloatColor{1, 0, 0, 1};
  font_.Release();
  // Release puts the format and the colour back to their defaults but keeps the description.
  EXPECT_EQ(font_.format, 16);
  EXPECT_EQ(font_.color.g, 1.0f);
  EXPECT_EQ(font_.description.height, 16) << "the description stays";
  EXPECT_EQ(g_.graphics.resources().FontCount(), 0u);
  gdi::LogFont logFont;
  EXPECT_FALSE(font_.GetLogFont(&logFont));
  EXPECT_EQ(font_.error.GetCode(), ErrorCode::kPointerNull);
  EXPECT_FALSE(font_.Begin());
  EXPECT_FALSE(g_.graphics.CreateD3DXFont(nullptr, "face", 16, 400, false));
  EXPECT_EQ(g_.graphics.error.GetCode(), ErrorCode::kPointerNull);
}

}  // namespace

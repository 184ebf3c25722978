// "あいう漢字ABC" with outline and shadow in the real Japanese gothic face, drawn by each of the
// three sprite fonts through the text layout and compared with stored frames (the OpenGL ones
// with a small tolerance, the GDI one exactly). Each frame also has to show facts that hold
// whatever the glyphs look like: the background where no text is, the text and edge colours
// inside the line, and ink in every character's cell.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/video/PngFrameSink.h"
#include "tests/platform/video/GoldenImage.h"
#include "tools/TextScene.h"

namespace {

using kvr::tools::TextForm;
using kvr::tools::TextScene;

constexpr int32_t kWidth = 208, kHeight = 40;
constexpr float kX = 8, kY = 6;

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// Pixels of the rectangle within `tolerance` of the colour.
int CountNear(const video::testing::Image& image, uint32_t color, int x0, int y0, int x1, int y1,
              int tolerance) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) count += Near(image.Argb(x, y), color, tolerance) ? 1 : 0;
  }
  return count;
}

struct GoldenCase {
  const char* name;
  TextForm form;
  int tolerance;
};

class FontGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(FontGoldenTest, JapaneseLineWithOutlineAndShadow) {
  const GoldenCase& c = GetParam();
  video::PngFrameSink sink;
  TextScene scene(c.form, kWidth, kHeight, &sink);
  ASSERT_EQ(scene.error(), "");
  scene.SetLine({{"あいう漢字ABC", ""}}, kX, kY, /*outline=*/true, /*shadow=*/true);
  scene.layout().textAlphaOverride = scene.layout().edgeAlphaOverride = true;
  ASSERT_TRUE(scene.Frame());
  ASSERT_EQ(sink.frames(), 1u);
  const video::testing::Image image{sink.width(), sink.height(), sink.lastFrame()};

  // Nothing left of the line, above the outline or below the shadow.
  const uint32_t background = TextScene::kBackground & 0xFFFFFF;
  EXPECT_EQ(CountNear(image, background, 0, 0, 6, kHeight, 0), 6 * kHeight);
  EXPECT_EQ(CountNear(image, background, 0, 0, kWidth, 4, 0), kWidth * 4);
  EXPECT_EQ(CountNear(image, background, 0, 34, kWidth, kHeight, 0), kWidth * 6);
  // The strokes are the text colour, edged in black.
  const int y0 = static_cast<int>(kY), y1 = y0 + TextScene::kHeight;
  EXPECT_GT(CountNear(image, TextScene::kTextColor, 8, y0, kWidth, y1, 24), 150);
  EXPECT_GT(CountNear(image, TextScene::kEdgeColor, 8, y0, kWidth, y1 + 2, 24), 150);
  // Every character's cell has ink: eight cells, each one font height wide.
  for (int cell = 0; cell < 8; ++cell) {
    const int x0 = static_cast<int>(kX) + cell * TextScene::kHeight;
    const int inkless = CountNear(image, background, x0, y0, x0 + TextScene::kHeight, y1, 0);
    EXPECT_LT(inkless, TextScene::kHeight * TextScene::kHeight) << "cell " << cell;
  }
  video::testing::ExpectMatchesGolden(
      image, "tests/pmx47/graphics/golden", c.name,
      {{0, 0, background, 0, "the top-left corner"},
       {kWidth - 1, kHeight - 1, background, 0, "the bottom-right corner, past the shadow"}},
      c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FontGoldenTest,
    ::testing::Values(GoldenCase{"font_spritefont", TextForm::kSpriteFont, 3},
                      GoldenCase{"font_spritefont2", TextForm::kSpriteFont2, 3},
                      GoldenCase{"font_gdi", TextForm::kGdi, 0}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace

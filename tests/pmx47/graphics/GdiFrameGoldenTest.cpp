// A whole GDI-mode frame: sprites clipped at every edge, scaled, animation frames, a colour box,
// text and a masked fade drawn into the back buffer, presented, and compared pixel for pixel
// with a stored PNG. With KVR_GDI_FRAMES=<folder> every frame of the fade is also written there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/gdi/GlyphRasterizer.h"
#include "platform/os/Clock.h"
#include "platform/video/PngFrameSink.h"
#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiImageEffect.h"
#include "pmx47/graphics/GdiObjects.h"
#include "pmx47/graphics/GdiSprite.h"
#include "tests/platform/video/GoldenImage.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

template <typename Pixel>
void Paint(GdiSprite& sprite, Pixel pixel) {
  Bitmap& bitmap = sprite.Image().GetBitmap();
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const uint32_t value = pixel(x, y);
      std::memcpy(bitmap.Row(y) + 4 * x, &value, 4);
    }
  }
}

class Frames : public GdiFrameSource {
 public:
  void Advance() override { current_ = (current_ + 1) % 3; }
  void Select(int32_t frame) override { current_ = frame % 3; }
  bool CurrentFrame(Rect& source, Point& offset) const override {
    source = Rect(10 * current_, 0, 10 * current_ + 10, 10);
    offset = Point(0, 0);
    return true;
  }

 private:
  int32_t current_ = 0;
};

class GdiScene {
 public:
  explicit GdiScene(video::FrameSink* sink) {
    EXPECT_TRUE(device_.Init(kWidth, kHeight, 60));
    EXPECT_TRUE(device_.CreateSurface(&backBuffer_, kWidth, kHeight, 32));
    device_.SetBackBuffer(&backBuffer_);
    device_.SetRenderTarget(&backBuffer_);
    device_.SetFrameSink(sink);

    EXPECT_TRUE(device_.CreateSurface(&background_, kWidth, kHeight, 32));
    Paint(background_, [](int32_t x, int32_t y) {
      return 0xFF000000u | (static_cast<uint32_t>(x * 4) << 16) |
             (static_cast<uint32_t>(y * 5) << 8) | 0x80u;
    });
    background_.blendType = 10;

    EXPECT_TRUE(device_.CreateSurface(&ghost_, 24, 16, 32));
    Paint(ghost_, [](int32_t x, int32_t y) {
      return (static_cast<uint32_t>(x * 10) << 24) | 0x00FFFF00u | static_cast<uint32_t>(y * 16);
    });
    ghost_.SetPosition(-6, 36);

    EXPECT_TRUE(device_.CreateSurface(&checker_, 8, 8, 32));
    Paint(checker_,
          [](int32_t x, int32_t y) { return ((x + y) % 2 == 0) ? 0xFFFFFFFFu : 0xFF0000FFu; });
    checker_.SetScale(2.5f, 2.5f);
    checker_.SetPosition(36, -6);
    checker_.blendType = 2;
    checker_.SetColor(ArgbColor(160, 255, 255, 255));

    EXPECT_TRUE(device_.CreateSurface(&strip_, 30, 10, 32));
    Paint(strip_, [](int32_t x, int32_t y) {
      const uint32_t colors[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
      return (x % 10 == y) ? 0xFFFFFFFFu : colors[x / 10];
    });
    strip_.SetFrameSource(&frames_);
    strip_.SetPosition(58, 42);

    EXPECT_TRUE(device_.InitSprite(&box_, 12, 6, 0x80FF0000u));
    box_.SetPosition(4, 4);

    EXPECT_TRUE(device_.CreateSurface(&next_, kWidth, kHeight, 32));
    Paint(next_, [](int32_t, int32_t) { return 0xFF204060u; });
    EXPECT_TRUE(device_.CreateSurface(&mask_, kWidth, kHeight, 32));
    Paint(mask_, [](int32_t x, int32_t) { return static_cast<uint32_t>(x * 4) << 24; });
    next_.SetEffect(&fade_);
    fade_.StartTimed(&mask_, 400);

    font_.Create("font", 10, 400, false, false, false);
  }

  // Draws one frame and presents it.
  void Frame(int32_t number) {
    EXPECT_TRUE(background_.Draw(0, GdiSprite::kDrawStill));
    EXPECT_TRUE(ghost_.Draw(0, GdiSprite::kDrawStill));
    EXPECT_TRUE(checker_.Draw(0, GdiSprite::kDrawStill));
    EXPECT_TRUE(strip_.Draw(number, 0));
    EXPECT_TRUE(box_.Draw(0, GdiSprite::kDrawStill));
    GdiDc& dc = backBuffer_.Image().Dc();
    EXPECT_TRUE(dc.SelectFont(&font_));
    EXPECT_TRUE(dc.SetBkMode(gdi::BackgroundMode::kTransparent));
    EXPECT_TRUE(dc.SetTextColor(0x00FFFFFFu));
    EXPECT_TRUE(dc.TextOut("GDI", 20, 20));
    EXPECT_TRUE(dc.Line(0, 47, 63, 30, 0x0000FFFFu));
    EXPECT_TRUE(next_.Draw(0, GdiSprite::kDrawStill));
    EXPECT_TRUE(device_.Present(true));
  }

 private:
  GdiGraphics device_;
  GdiSprite backBuffer_, background_, ghost_, checker_, strip_, box_, next_, mask_;
  Frames frames_;
  GdiImageEffect fade_;
  GdiFont font_;
};

}  // namespace

TEST(GdiFrameGoldenTest, SceneMatchesTheStoredFrame) {
  gdi::BoxRasterizer boxes;
  gdi::SetCurrentRasterizer(&boxes);
  os::ManualClock clock;
  os::SetCurrentClock(&clock);
  const char* folder = std::getenv("KVR_GDI_FRAMES");
  video::PngFrameSink sink(folder != nullptr ? folder : "");
  {
    GdiScene scene(&sink);
    // Started, then 50 ms steps: the fourth frame is in the first half of the fade (v = 0.25).
    for (int32_t frame = 0; frame < 4; ++frame) {
      scene.Frame(frame);
      clock.AdvanceMilliseconds(50);
    }
  }
  os::SetCurrentClock(nullptr);
  gdi::SetCurrentRasterizer(nullptr);
  ASSERT_EQ(sink.frames(), 4u);
  video::testing::Image image;
  image.width = sink.width();
  image.height = sink.height();
  image.bgra = sink.lastFrame();
  video::testing::ExpectMatchesGolden(image, "tests/pmx47/graphics/golden", "gdi_frame",
                                      /*tolerance=*/0);
}

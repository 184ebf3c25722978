// A whole GDI-mode frame: sprites clipped at every edge, scaled, animation frames, a colour box,
// text and a masked fade drawn into the back buffer, presented, and compared pixel for pixel
// with a stored PNG. With KVR_GDI_FRAMES=<folder> every frame of the fade is also written there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gdi/GlyphRasterizer.h"
#include "platform/os/Clock.h"
#include "platform/video/PngFrameSink.h"
#include "tests/platform/video/GoldenImage.h"
#include "tools/GdiDemoScene.h"

TEST(GdiFrameGoldenTest, SceneMatchesTheStoredFrame) {
  gdi::BoxRasterizer boxes;
  gdi::SetCurrentRasterizer(&boxes);
  os::ManualClock clock;
  os::SetCurrentClock(&clock);
  const char* folder = std::getenv("KVR_GDI_FRAMES");
  video::PngFrameSink sink(folder != nullptr ? folder : "");
  {
    kvr::tools::GdiDemoScene scene(64, 48, &sink, "GDI");
    scene.StartFade(400);
    // Started, then 50 ms steps: the fourth frame is in the first half of the fade (v = 0.25).
    for (int32_t frame = 0; frame < 4; ++frame) {
      EXPECT_TRUE(scene.Frame(frame));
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
  // The scene's own definition: the background ramps red with x and green with y over blue 0x80;
  // the fade has not reached the left quarter yet (its mask is below a quarter there); the box
  // is red at alpha 0x80 at (4, 4), 12 by 6; the line starts yellow at the bottom-left corner.
  const auto background = [&image](uint32_t x, uint32_t y) {
    return (x * 256 / image.width) << 16 | (y * 256 / image.height) << 8 | 0x80u;
  };
  // The box is 12 wide from an even column: pairs of pixels, each channel (under * (256 - 128)
  // >> 8) + (top * 128 >> 8).
  const auto halfRed = [&background](uint32_t x, uint32_t y) {
    const uint32_t under = background(x, y);
    const auto mix = [](uint32_t top, uint32_t bottom) {
      return ((bottom * 128) >> 8) + ((top * 128) >> 8);
    };
    return mix(0xFF, under >> 16) << 16 | mix(0, (under >> 8) & 0xFF) << 8 | mix(0, under & 0xFF);
  };
  video::testing::ExpectMatchesGolden(
      image, "tests/pmx47/graphics/golden", "gdi_frame",
      {{8, 0, background(8, 0), 0, "the background where nothing is drawn"},
       {0, 10, background(0, 10), 0, "the background at the left edge"},
       {8, 16, background(8, 16), 0, "the background below the box"},
       {6, 6, halfRed(6, 6), 0, "the half-transparent box over the background"},
       {15, 9, halfRed(15, 9), 0, "the box's far corner"},
       {15, 10, background(15, 10), 0, "just below the box's far corner"},
       {0, 47, 0xFFFF00, 0, "the line's first pixel (yellow)"}},
      /*tolerance=*/0);
}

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
  video::testing::ExpectMatchesGolden(image, "tests/pmx47/graphics/golden", "gdi_frame",
                                      /*tolerance=*/0);
}

// Frame counts and checkpoints of the run-to-completion transitions on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/cEffect/RollEffect.h"
#include "pmx47/graphics/cEffect/RowFlipEffect.h"
#include "pmx47/graphics/cEffect/SpinZoomEffect.h"
#include "pmx47/graphics/cEffect/TextScrollEffect.h"
#include "pmx47/graphics/cEffect/WaveEffect.h"
#include "tests/pmx47/graphics/cEffect/EffectFixture.h"

namespace {

using effect_testing::AlphaOf;
using effect_testing::DrawLog;
using effect_testing::Picture;

class TransitionEffectTest : public ::testing::Test {
 protected:
  uint32_t RenderState(uint32_t state) { return r.device->renderState(state); }

  RecordingGraphics r{800, 600};
  DrawLog log{r};
  Picture first{r.graphics, 800, 600};
  Picture second{r.graphics, 800, 600};
};

TEST_F(TransitionEffectTest, TextScrollFadesItsShardsOverFiftyOneFrames) {
  std::srand(3);
  TextScrollEffect effect;
  effect.first = first.AsEffectSprite();
  effect.second = second.AsEffectSprite();
  std::vector<std::string> lines = {"400\t300\t0\t0\t800\t0\t800\t600\t0\t600",
                                    "10\t10\t0\t0\t20\t0",  // two corners: no shard
                                    "5", ""};
  for (int i = 0; i < 21; ++i) lines.push_back("1\t1\t0\t0\t2\t0\t0\t2");
  lines.push_back("1\t1\t0\t0\t2\t0\t0\t2\t\t7\t7");  // reading stops at the empty field
  effect.Setup(r.graphics, lines);
  ASSERT_EQ(effect.shards.size(), lines.size());
  EXPECT_EQ(effect.shards[0].primitiveCount, 2u);
  EXPECT_EQ(effect.shards[1].primitiveCount, 0u);
  EXPECT_EQ(effect.shards[2].primitiveCount, 0u);
  EXPECT_EQ(effect.shards[25].primitiveCount, 1u);
  // The whole-picture shard: corners on the 4 x 3 plane, texture coordinates in the texture.
  EXPECT_FLOAT_EQ(effect.shards[0].vertices[0].x, -2.0f);
  EXPECT_FLOAT_EQ(effect.shards[0].vertices[0].y, 1.5f);
  EXPECT_FLOAT_EQ(effect.shards[0].vertices[2].u, 800.0f / 1024);
  for (size_t i = 0; i < effect.shards.size(); ++i) {
    // Shards 0-21 drift left, the later ones right.
    EXPECT_EQ(effect.sidewaysSpeeds[i] <= 0.0f, i < 22) << i;
  }
  effect.Run();
  EXPECT_EQ(log.Presents(), 51);
  // Each frame: the first picture, then the 23 shards with three corners or more; then the
  // first picture alone.
  EXPECT_EQ(log.InFrame(0).size(), 24u);
  EXPECT_EQ(log.InFrame(51).size(), 1u);
  EXPECT_EQ(r.device->material().diffuse.a, 5.0f / 255);  // the last frame's fade
  EXPECT_EQ(RenderState(video::rs::kDiffuseMaterialSource), video::mcs::kMaterial);
  EXPECT_EQ(RenderState(video::rs::kCullMode), video::cull::kNone);
}

TEST_F(TransitionEffectTest, TextScrollWithoutItsFileShowsTheFirstPicture) {
  TextScrollEffect effect;
  effect.first = first.AsEffectSprite();
  effect.second = second.AsEffectSprite();
  effect.fileName = "missing.txt";
  EXPECT_FALSE(effect.Setup(r.graphics, nullptr));
  effect.Run();
  EXPECT_EQ(log.Presents(), 51);
  EXPECT_EQ(log.entries.size(), 52u);
}

TEST_F(TransitionEffectTest, WaveFrameCountsByMode) {
  struct Case {
    bool first, second;
    int presents;
    int lastWavingAlpha;
  };
  const Case cases[] = {{true, false, 52, 250}, {false, true, 51, 5}, {true, true, 52, 250}};
  for (const Case& c : cases) {
    log.entries.clear();
    const int before = log.Presents();
    WaveEffect effect;
    if (c.first) effect.first = first.AsEffectSprite();
    if (c.second) effect.second = second.AsEffectSprite();
    effect.alphaStep = 5;
    effect.amplitude = 0.1f;
    effect.frameAngleSpeed = 10;
    effect.rowAngleSpeed = 3;
    effect.Setup(r.graphics);
    ASSERT_TRUE(effect.Run());
    EXPECT_EQ(log.Presents() - before, c.presents);
    // The last waving frame: its mesh's alpha, and its amplitude factor 255 - 250 or 5 - 0.
    const auto frame = log.InFrame(before + (c.first ? 50 : 50));
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(AlphaOf(frame[0]->screen[0].diffuse), static_cast<uint32_t>(c.lastWavingAlpha));
    if (c.first && c.second) {
      EXPECT_EQ(AlphaOf(frame[1]->screen[0].diffuse), 5u);  // the second picture fades out
    }
  }
}

TEST_F(TransitionEffectTest, WaveMeshesFollowEachPicture) {
  Picture tall{r.graphics, 640, 1024};
  WaveEffect effect;
  effect.first = first.AsEffectSprite();
  effect.second = tall.AsEffectSprite();
  effect.alphaStep = 128;
  effect.amplitude = 0;
  effect.Setup(r.graphics);
  EXPECT_EQ(effect.meshes[0].primitiveCount, 2u * 600);
  EXPECT_EQ(effect.meshes[1].primitiveCount, 2u * 1024);
  ASSERT_TRUE(effect.Run());
  // Frame 1 (alpha 128): every row of the tall picture fades, the rows past 600 too.
  const auto frame = log.InFrame(1);
  ASSERT_EQ(frame.size(), 2u);
  ASSERT_EQ(frame[1]->screen.size(), 4u * 1024);
  EXPECT_EQ(AlphaOf(frame[1]->screen.back().diffuse), 127u);
  // No amplitude: a plain fade, rows in place; the right edge half a pixel inside the width.
  EXPECT_NEAR(frame[0]->screen[1].x, 799.5f - 0.5f, 1e-3);
  EXPECT_NEAR(frame[0]->screen[0].x, -0.5f, 1e-3);

  WaveEffect stalled;
  stalled.first = first.AsEffectSprite();
  stalled.alphaStep = 0;
  stalled.Setup(r.graphics);
  const int before = log.Presents();
  EXPECT_FALSE(stalled.Run());
  EXPECT_EQ(log.Presents(), before);
}

TEST_F(TransitionEffectTest, RollSweepsTheBand) {
  struct Case {
    int32_t firstWidth, secondWidth, speed, band;
    int presents;
  };
  const Case cases[] = {
      {800, 800, 10, 100, 91},  // s from -100 to 790, then the final frame
      {800, 300, 10, 100, 91},  // a narrower second picture keeps its own strip
      {800, 800, 100, 0, 10},   // a band of 0 counts as one column: s from -1 to 799
      {800, 800, 0, 100, 0},    // a speed of 0 never ends: nothing runs
  };
  for (const Case& c : cases) {
    Picture a{r.graphics, c.firstWidth, 600};
    Picture b{r.graphics, c.secondWidth, 600};
    const int before = log.Presents();
    RollEffect effect;
    effect.first = a.AsEffectSprite();
    effect.second = b.AsEffectSprite();
    effect.speed = c.speed;
    effect.bandWidth = c.band;
    effect.Setup(r.graphics);
    EXPECT_EQ(effect.meshes[1].vertices.size(), 2u * c.secondWidth);
    EXPECT_EQ(effect.meshes[1].primitiveCount, 2u * c.secondWidth - 2);
    EXPECT_EQ(effect.Run(), c.speed > 0);
    EXPECT_EQ(log.Presents() - before, c.presents) << c.speed << " " << c.band;
  }
  // The first case. Frame 0: the band lies left of the picture; beyond its middle the first
  // picture is transparent and the second shows as it was built.
  auto frame = log.InFrame(0);
  ASSERT_EQ(frame.size(), 2u);
  EXPECT_EQ(AlphaOf(frame[0]->world[2 * 60].diffuse), 0u);
  EXPECT_EQ(AlphaOf(frame[1]->world[2 * 60].diffuse), 255u);
  // Frame 10: the band starts at column 0; its middle column 50 bulges a whole unit towards
  // the camera with both pictures at half alpha.
  frame = log.InFrame(10);
  ASSERT_EQ(frame.size(), 2u);
  EXPECT_EQ(AlphaOf(frame[0]->world[0].diffuse), 255u);
  EXPECT_EQ(AlphaOf(frame[1]->world[0].diffuse), 0u);
  EXPECT_EQ(AlphaOf(frame[0]->world[2 * 50].diffuse), 127u);
  EXPECT_EQ(AlphaOf(frame[1]->world[2 * 50].diffuse), 127u);
  EXPECT_NEAR(frame[0]->world[2 * 50].z, -1.0f, 1e-4);
  EXPECT_EQ(frame[0]->world[2 * 200].z, 0.0f);
  // The strips fade by their vertices, whatever an earlier effect left.
  EXPECT_EQ(RenderState(video::rs::kDiffuseMaterialSource), video::mcs::kColor1);
}

TEST_F(TransitionEffectTest, RollWithoutSecondPictureOnlyDrawsTheFirst) {
  RollEffect effect;
  effect.first = first.AsEffectSprite();
  effect.speed = 400;
  effect.bandWidth = 10;
  effect.Setup(r.graphics);
  EXPECT_EQ(effect.meshes[1].primitiveCount, 0u);
  ASSERT_TRUE(effect.Run());
  EXPECT_EQ(log.Presents(), 4);
  EXPECT_EQ(log.InFrame(0).size(), 1u);
}

TEST_F(TransitionEffectTest, RowFlipOpensInThreeFramesWithStep300) {
  RowFlipEffect effect;
  effect.sprite = first.AsEffectSprite();
  effect.step = 300;
  effect.Setup(r.graphics);
  ASSERT_TRUE(effect.Run());
  ASSERT_EQ(log.Presents(), 3);
  struct Frame {
    float left, top, right, bottom;
    uint32_t pictureAlpha, overlayAlpha;
  };
  // (u, v) = (399, 299), (99, 299), (0, 0); positions carry the half-pixel shift.
  const Frame frames[] = {{398.5f, 298.5f, 400.5f, 300.5f, 0, 0},
                          {98.5f, 298.5f, 700.5f, 300.5f, 191, 191},
                          {-0.5f, -0.5f, 799.5f, 599.5f, 255, 0}};
  for (int f = 0; f < 3; ++f) {
    const auto draws = log.InFrame(f);
    ASSERT_EQ(draws.size(), 2u);
    const auto& picture = draws[0]->screen;
    EXPECT_NEAR(picture[0].x, frames[f].left, 1e-3) << f;
    EXPECT_NEAR(picture[0].y, frames[f].top, 1e-3) << f;
    EXPECT_NEAR(picture[3].x, frames[f].right, 1e-3) << f;
    EXPECT_NEAR(picture[3].y, frames[f].bottom, 1e-3) << f;
    EXPECT_EQ(AlphaOf(picture[0].diffuse), frames[f].pictureAlpha) << f;
    EXPECT_EQ(AlphaOf(draws[1]->screen[0].diffuse), frames[f].overlayAlpha) << f;
  }
}

TEST_F(TransitionEffectTest, RowFlipClosingEndsOnTheDot) {
  struct Case {
    int32_t step;
    bool closing;
    int presents;
  };
  // Step 100: (u, v) = (0, 0), (0, 100), (0, 200), (100, 299), (200, 299), (300, 299), (399,
  // 299); the vertical phase's last step moves u as well.
  for (const Case c : {Case{100, true, 7}, Case{300, true, 3}, Case{0, false, 0}}) {
    const int before = log.Presents();
    log.entries.clear();
    RowFlipEffect effect;
    effect.sprite = first.AsEffectSprite();
    effect.step = c.step;
    effect.closing = c.closing;
    effect.Setup(r.graphics);
    EXPECT_EQ(effect.Run(), c.step > 0);
    EXPECT_EQ(log.Presents() - before, c.presents) << c.step;
    if (c.presents == 0) continue;
    // The last frame: a 2 x 2 rectangle at alpha 0.
    const auto& last = log.entries.back().screen;
    EXPECT_NEAR(last[3].x - last[0].x, 2.0f, 1e-3);
    EXPECT_EQ(AlphaOf(last[0].diffuse), 0u);
  }
}

TEST_F(TransitionEffectTest, SpinZoomGrowsInTwentyOneFrames) {
  struct Case {
    float zoomStep;
    int presents;
    float firstZoom, lastZoom;
  };
  // A step too small to move the zoom goes straight to the end: one frame, at the end zoom.
  const Case cases[] = {{0.5f, 21, 0.01f, 10.0f},
                        {-0.5f, 21, 10.0f, 0.01f},
                        {0.0f, 0, 0, 0},
                        {1e-10f, 1, 10.0f, 10.0f},
                        {-1e-10f, 1, 0.01f, 0.01f}};
  for (const Case& c : cases) {
    log.entries.clear();
    const int before = log.Presents();
    SpinZoomEffect effect;
    effect.first = first.AsEffectSprite();
    effect.second = second.AsEffectSprite();
    effect.zoomStep = c.zoomStep;
    effect.rotationSpeed = 10;
    effect.Setup(r.graphics);
    EXPECT_EQ(effect.Run(), c.presents > 0);
    ASSERT_EQ(log.Presents() - before, c.presents);
    if (c.presents == 0) continue;
    // Background, then the mesh, each frame; the window is 254 pixels wide times the zoom.
    ASSERT_EQ(log.entries.size(), 2u * c.presents);
    auto windowWidth = [](const DrawLog::Entry& e) {
      const TLVertex& a = e.screen[16];
      const TLVertex& b = e.screen[17];
      return std::hypot(b.x - a.x, b.y - a.y);
    };
    EXPECT_NEAR(windowWidth(log.entries[1]), 254 * c.firstZoom, 1e-2);
    EXPECT_NEAR(windowWidth(log.entries.back()), 254 * c.lastZoom, 1e-2);
    // The background quad sits on pixel centres.
    EXPECT_FLOAT_EQ(log.entries[0].screen[0].x, -0.5f);
  }
}

}  // namespace

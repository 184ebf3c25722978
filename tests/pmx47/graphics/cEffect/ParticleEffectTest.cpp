// The kept-running particle effects on the recording device.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/Clock.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/cEffect/GridParticleEffect.h"
#include "pmx47/graphics/cEffect/ParticleField3DEffect.h"
#include "pmx47/graphics/cEffect/ScatterParticleEffect.h"
#include "tests/pmx47/graphics/cEffect/EffectFixture.h"

namespace {

using effect_testing::AlphaOf;
using effect_testing::DrawLog;
using effect_testing::Picture;

class ParticleEffectTest : public ::testing::Test {
 protected:
  void SetUp() override { os::SetCurrentClock(&clock); }
  void TearDown() override { os::SetCurrentClock(nullptr); }

  os::ManualClock clock{1'000'000'000};
  RecordingGraphics r{800, 600};
  DrawLog log{r};
  Picture particle{r.graphics, 16, 16};
};

// Top-left y of each quad of a grid row.
std::vector<float> RowY(const GridParticleEffect& e, int32_t row) {
  std::vector<float> ys;
  for (int32_t c = 0; c < e.columns; ++c)
    ys.push_back(e.mesh.vertices[4 * (row * e.columns + c)].y);
  return ys;
}

TEST_F(ParticleEffectTest, GridRecyclesOneFinishedRowAtATime) {
  GridParticleEffect grid;
  grid.particle = particle.AsEffectSprite();
  grid.columns = 10;
  grid.rows = 5;
  grid.x0 = 10;
  grid.y0 = 590;
  grid.dx = 50;
  grid.dy = -4;  // row r starts at 590 - 4r
  grid.vx = 1.5f;
  grid.vy = 2;
  grid.limit = 600;
  grid.alpha = 0.5f;
  grid.Start(r.graphics);
  EXPECT_EQ(log.entries.size(), 0u);  // starting draws nothing
  EXPECT_EQ(AlphaOf(grid.mesh.vertices[0].diffuse), 127u);
  EXPECT_EQ(grid.mesh.vertices[3].x - grid.mesh.vertices[0].x, 16.0f);  // the level size
  for (int step = 1; step <= 4; ++step) grid.Step();
  EXPECT_EQ(RowY(grid, 0), std::vector<float>(10, 598));
  grid.Step();  // row 0 reaches 600 and goes back; row 1 (at 596) does not
  EXPECT_EQ(RowY(grid, 0), std::vector<float>(10, 590));
  EXPECT_EQ(RowY(grid, 1), std::vector<float>(10, 596));
  EXPECT_EQ(grid.mesh.vertices[0].x, 10.0f);              // back on the start line, no jitter
  EXPECT_EQ(grid.mesh.vertices[40].x, 10.0f + 5 * 1.5f);  // no velocity jitter: exactly vx
  EXPECT_EQ(log.entries.size(), 5u);
  EXPECT_EQ(log.entries.back().indexCount, 6u * 50);

  // Pre-steps run without drawing; a paused grid only draws.
  grid.preSteps = 3;
  grid.velocityJitterX = -4;  // a negative jitter gives none
  grid.Start(r.graphics);
  EXPECT_EQ(grid.mesh.vertices[0].x, 10.0f + 3 * 1.5f);
  grid.paused = true;
  grid.Step();
  EXPECT_EQ(grid.mesh.vertices[0].x, 10.0f + 3 * 1.5f);
  EXPECT_EQ(log.entries.size(), 6u);
}

TEST_F(ParticleEffectTest, GridNeverDrawsFromASpriteLetGo) {
  struct Case {
    int32_t columns, rows;
    bool forget;
    size_t draws;
  };
  const Case cases[] = {{2, 2, false, 1},
                        {2, 2, true, 0},
                        {0, 5, false, 0},
                        {-3, 5, false, 0},
                        {200, 200, false, 0}};  // past 16-bit indices
  for (const Case& c : cases) {
    Picture p{r.graphics, 8, 8};
    GridParticleEffect grid;
    grid.particle = p.AsEffectSprite();
    grid.columns = c.columns;
    grid.rows = c.rows;
    grid.Start(r.graphics);
    if (c.forget) p.Forget();
    log.entries.clear();
    grid.Step();
    EXPECT_EQ(log.entries.size(), c.draws) << c.columns << "x" << c.rows;
    if (c.forget) {
      EXPECT_EQ(grid.mesh.stages[0].texture, nullptr);
    }
  }
}

TEST_F(ParticleEffectTest, ScatterFollowsItsAreaAndTwinklesByTheClock) {
  std::srand(11);
  Picture areaPicture{r.graphics, 100, 50};
  areaPicture.quad.SetPosition(200, 100);
  ScatterParticleEffect scatter;
  scatter.particle = particle.AsEffectSprite();
  scatter.area = areaPicture.AsEffectSprite();
  scatter.count = 20;
  scatter.preSteps = 5;
  scatter.interval = 10;
  scatter.alphaSpeed = 0.25f;
  scatter.Start(r.graphics);
  EXPECT_EQ(log.entries.size(), 1u);  // the start draws the first frame
  EXPECT_EQ(scatter.centerX, 250.0f);
  EXPECT_EQ(scatter.centerY, 125.0f);
  for (size_t i = 0; i < 20; ++i) {
    const float x = scatter.mesh.vertices[4 * i].x;
    EXPECT_GE(x, 200.0f);
    EXPECT_LE(x, 300.0f);
    EXPECT_GE(scatter.alphas[i], -1.0f);
    EXPECT_LE(scatter.alphas[i], 1.0f);
  }
  // The five pre-steps ran within one millisecond: the alphas changed at most once (the first
  // pre-step found the timer long elapsed and restarted it).
  const std::vector<float> alphas = scatter.alphas;
  const std::vector<bool> rising = scatter.rising;
  scatter.Step();  // no time passed: no change
  EXPECT_EQ(scatter.alphas, alphas);
  clock.AdvanceMilliseconds(11);
  scatter.Step();
  for (size_t i = 0; i < 20; ++i) {
    if (rising[i]) {
      EXPECT_FLOAT_EQ(scatter.alphas[i], std::min(alphas[i] + 0.25f, 1.0f)) << i;
    } else {
      EXPECT_FLOAT_EQ(scatter.alphas[i], alphas[i] - 0.25f) << i;
      EXPECT_EQ(scatter.rising[i], alphas[i] - 0.25f < 0) << i;
    }
    EXPECT_EQ(AlphaOf(scatter.mesh.vertices[4 * i].diffuse),
              static_cast<uint32_t>(std::max(scatter.alphas[i], 0.0f) * 255))
        << i;
  }
  // The area sprite moves: the particles go with it on the next step.
  const float x0 = scatter.mesh.vertices[0].x;
  areaPicture.quad.SetPosition(260, 100);
  scatter.Step();
  EXPECT_EQ(scatter.mesh.vertices[0].x, x0 + 60);
  // Area and particle let go: the particles stay put and nothing is drawn.
  areaPicture.Forget();
  particle.Forget();
  log.entries.clear();
  scatter.Step();
  EXPECT_EQ(scatter.mesh.vertices[0].x, x0 + 60);
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(ParticleEffectTest, FieldRowsFallFadeAndComeBack) {
  ParticleField3DEffect field;
  field.particle = particle.AsEffectSprite();
  field.quadsPerRow = 8;
  field.rows = 3;
  field.spawnInterval = 10;
  field.startHeight = 3;
  field.floorHeight = -3;
  field.fallSpeed = 0.1f;
  field.spreadX = 4;
  field.spreadZ = 2;
  field.eyeZ = -5;
  field.alphaPerStep = ParticleField3DEffect::AlphaPerStep(0.1f, 3, -3);
  EXPECT_FLOAT_EQ(field.alphaPerStep, 0.1f / 6);
  field.Start(r.graphics);
  EXPECT_TRUE(field.active[0]);
  EXPECT_FALSE(field.active[1]);
  for (const LVertex& v : field.rowMeshes[1].vertices) {
    ASSERT_EQ(v.y, 3.0f);
    ASSERT_GE(v.x, -2.0f);
    ASSERT_LE(v.x, 2.1f);
  }
  int stepsToFloor = 0;
  while (field.active[0] && stepsToFloor < 100) {
    field.Step();
    ++stepsToFloor;
  }
  EXPECT_NEAR(stepsToFloor, 60, 1);
  EXPECT_NEAR(field.rowMeshes[0].material.diffuse.a, 0.0f, 0.02f);
  // Every ten steps one waiting or finished row came out: rows 1 and 2 are falling, and the
  // first finished row 0 is released again at the next interval.
  EXPECT_TRUE(field.active[1]);
  EXPECT_TRUE(field.active[2]);
  while (field.stepCounter != 0) field.Step();
  EXPECT_TRUE(field.active[0]);
  EXPECT_EQ(field.rowMeshes[0].vertices[0].y, 3.0f);
  EXPECT_EQ(field.rowMeshes[0].material.diffuse.a, 1.0f);
  // Each step draws all rows, the waiting ones included, in material colour.
  log.entries.clear();
  field.Step();
  EXPECT_EQ(log.entries.size(), 3u);
  EXPECT_EQ(r.device->renderState(video::rs::kDiffuseMaterialSource), video::mcs::kMaterial);
  EXPECT_EQ(ParticleField3DEffect::AlphaPerStep(0.1f, 2, 2), 0.0f);

  field.rows = 0;
  field.Start(r.graphics);
  log.entries.clear();
  field.Step();
  EXPECT_TRUE(log.entries.empty());
}

}  // namespace

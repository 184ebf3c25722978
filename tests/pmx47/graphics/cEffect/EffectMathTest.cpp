#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "platform/os/Clock.h"
#include "pmx47/graphics/TransformRecord.h"
#include "pmx47/graphics/cEffect/EffectRandom.h"
#include "pmx47/graphics/cEffect/EffectRange.h"
#include "pmx47/graphics/cEffect/EffectView.h"

namespace {

TEST(EffectRangeTest, ClampAndWrap) {
  struct Case {
    float min, max, step, value;
    enum { kAdd, kSubtract, kWrap } op;
    float expected;
  };
  const Case cases[] = {
      {0, 359, 5, 358, Case::kWrap, 0},    // jumps to the minimum, not to 3
      {0, 359, -5, 2, Case::kWrap, 359},   // below the minimum: the maximum
      {0, 255, 5, 250, Case::kAdd, 255},   // clamped at the top
      {0, 255, 5, 3, Case::kSubtract, 0},  // clamped at the bottom
      {0.01f, 10, 0.5f, 9.51f, Case::kAdd, 10},
  };
  for (const Case& c : cases) {
    EffectRange r(c.min, c.max, c.step, c.value);
    if (c.op == Case::kAdd) r.Add();
    if (c.op == Case::kSubtract) r.Subtract();
    if (c.op == Case::kWrap) r.WrapAdd();
    EXPECT_EQ(r.Get(), c.expected) << c.value << " step " << c.step;
  }
  EffectRange r(0, 255, 5, 300);
  EXPECT_EQ(r.Get(), 255);  // the initial value is clamped
  EXPECT_EQ(r.ClampedDifference(127), 128);
  EXPECT_EQ(r.ClampedDifference(400), 0);
}

TEST(EffectRangeTest, RandomRangeStaysOnHundredthsInsideItsBounds) {
  std::srand(7);
  std::set<int> seen;
  for (int i = 0; i < 5000; ++i) {
    const float v = RandomRange(0.5f, -0.5f);
    ASSERT_GE(v, -0.5f);
    ASSERT_LE(v, 0.5f);
    const float hundredths = v * 100;
    ASSERT_NEAR(hundredths, std::round(hundredths), 1e-3);
    seen.insert(static_cast<int>(std::round(hundredths)));
  }
  EXPECT_EQ(seen.size(), 101u);
  EXPECT_EQ(RandomRange(-1, 1), 0.0f);  // lower above upper
  EXPECT_EQ(RandomRange(0, 0), 0.0f);
  EXPECT_EQ(RandomRange(0.25f, 0.25f), 0.25f);
  const float huge = RandomRange(3e38f, 0);  // no overflow on absurd script values
  EXPECT_GE(huge, 0.0f);
}

TEST(EffectRangeTest, ColourBytesAndTimer) {
  EXPECT_EQ(ColorByte(1.0f), 255u);
  EXPECT_EQ(ColorByte(0.5f), 127u);
  EXPECT_EQ(ColorByte(0.999f), 254u);
  EXPECT_EQ(ColorByte(-0.5f), 0u);
  EXPECT_EQ(ColorByte(7.0f), 255u);
  EXPECT_EQ(ColorByte(std::nanf("")), 0u);

  os::ManualClock clock(5'000'000'000ull);
  os::SetCurrentClock(&clock);
  const uint32_t start = os::TickCount();
  clock.AdvanceMilliseconds(100);
  EXPECT_FALSE(TimerElapsed(start, 100));  // more than the interval must have passed
  clock.AdvanceMilliseconds(1);
  EXPECT_TRUE(TimerElapsed(start, 100));
  os::SetCurrentClock(nullptr);
}

// Projects a world point through view and projection to pixels of an 800 x 600 screen.
void Project(const EffectView& view, float x, float y, float* px, float* py) {
  const video::Matrix m = view.camera.view.matrix * view.perspective.matrix;
  const float cx = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
  const float cy = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
  const float w = x * m.m[0][3] + y * m.m[1][3] + m.m[3][3];
  *px = (cx / w + 1) / 2 * 800;
  *py = (1 - cy / w) / 2 * 600;
}

TEST(EffectViewTest, TheFourByThreePlaneFillsTheScreen) {
  EffectView view;
  view.SetStandardPerspective();
  view.camera.eye[2] = -2.59f;
  view.camera.BuildView();
  float px, py;
  Project(view, -2, 1.5f, &px, &py);
  EXPECT_NEAR(px, 0, 2);
  EXPECT_NEAR(py, 0, 2);
  Project(view, 2, -1.5f, &px, &py);
  EXPECT_NEAR(px, 800, 2);
  EXPECT_NEAR(py, 600, 2);
  // Near 0: every visible point lies on the far plane (z / w = 1).
  const video::Matrix& p = view.perspective.matrix;
  const float z = 7, zc = z * p.m[2][2] + p.m[3][2], wc = z * p.m[2][3];
  EXPECT_FLOAT_EQ(zc / wc, 1.0f);
}

TEST(EffectViewTest, AddRotationTakesTheYAngleAsRadians) {
  TransformRecord r;
  r.AddRotation(0, 0.2f, 0);
  // Yaw 0.2 radians about y: (1, 0, 0) turns to (cos, 0, -sin).
  EXPECT_NEAR(r.matrix.m[0][0], std::cos(0.2f), 1e-3);
  EXPECT_NEAR(r.matrix.m[0][2], -std::sin(0.2f), 1e-3);
  r.AddRotation(90, -0.2f, 5);  // pitch by 90 degrees; z never enters
  EXPECT_NEAR(r.matrix.m[1][2], 1.0f, 1e-5);
  EXPECT_EQ(r.angleZ, 5.0f);
}

}  // namespace

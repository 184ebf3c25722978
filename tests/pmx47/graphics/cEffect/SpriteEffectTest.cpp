/*
 * Runs a mask transition on a sprite and checks the effect's state, its progress and the sprite's
 * stages after each draw. A test starts the effect, attaches it with SetEffect and then only
 * draws: the sprite's Draw advances the effect, reading a clock that the test moves by hand. The
 * states run first half, second half, hold, restore, done, and a long clock jump does not skip any
 * of them. On reaching done the effect is detached and the sprite has its own stages and corner
 * colours back.
 */
#include <gtest/gtest.h>

#include "platform/os/Clock.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/cEffect/SpriteEffect.h"
#include "tests/pmx47/graphics/cEffect/EffectFixture.h"

namespace {

using effect_testing::AlphaOf;
using effect_testing::Picture;

class SpriteEffectTest : public ::testing::Test {
 protected:
  void SetUp() override { os::SetCurrentClock(&clock); }
  // The current clock is global and points into this fixture, so it must be cleared before the
  // member is destroyed.
  void TearDown() override { os::SetCurrentClock(nullptr); }

  // Draws the sprite `after` milliseconds later; the effect's state after the draw.
  int32_t DrawAfter(uint64_t after) {
    // The clock moves before the draw, so the draw already sees the new time.
    clock.AdvanceMilliseconds(after);
    EXPECT_TRUE(picture.quad.Draw(0, Sprite::kKeepAnimation));
    return effect.state;
  }

  os::ManualClock clock{1'000'000'000};
  RecordingGraphics r{64, 48};
  Picture picture{r.graphics, 32, 32};
  Picture mask{r.graphics, 32, 32};
  SpriteEffect effect;
};

TEST_F(SpriteEffectTest, DrawnOnceASecondItEndsAtTheFifthDraw) {
  // A colour other than the default, so that the end can tell a restore from a plain reset.
  picture.quad.SetColor(2, 0x80112233);
  picture.quad.SetBlendMode(kBlendCopyTexture);
  effect.StartTimed(&mask.texture, 1000);
  picture.quad.SetEffect(&effect);

  EXPECT_EQ(DrawAfter(0), SpriteEffect::kFirstHalf);
  // Stage 0 shows the mask less the progress, stage 1 the picture times that.
  EXPECT_EQ(picture.quad.stages[0].texture, &mask.texture);
  EXPECT_EQ(picture.quad.stages[1].texture, &picture.texture);
  EXPECT_EQ(picture.quad.stages[0].alphaOp, video::top::kSubtract);
  EXPECT_EQ(picture.quad.stages[1].alphaOp, video::top::kModulate);
  EXPECT_EQ(picture.quad.sourceBlend, video::blend::kSrcAlpha);
  EXPECT_EQ(AlphaOf(picture.quad.corners[0].diffuse), 255u);

  EXPECT_EQ(DrawAfter(1000), SpriteEffect::kSecondHalf);  // progress clamped to 0
  EXPECT_EQ(AlphaOf(picture.quad.corners[0].diffuse), 0u);
  // The operation changes where the progress is 0: the mask less 0 and the mask plus 0 are the
  // same, so the picture does not jump at the turn. Adding then lifts every part of the mask to
  // full as the progress climbs to 1.
  EXPECT_EQ(picture.quad.stages[0].alphaOp, video::top::kAdd);
  EXPECT_EQ(DrawAfter(1000), SpriteEffect::kHold);
  EXPECT_EQ(DrawAfter(1000), SpriteEffect::kRestore);
  EXPECT_TRUE(picture.quad.HasEffect());
  EXPECT_EQ(DrawAfter(1000), SpriteEffect::kDone);
  EXPECT_FALSE(picture.quad.HasEffect());
  EXPECT_TRUE(effect.IsDone());
  // Stages and the corner colour set before are back; the blend factors stay the transition's
  // SRCALPHA / INVSRCALPHA instead of the copy preset's ONE / ZERO.
  EXPECT_EQ(picture.quad.stages[0].texture, &picture.texture);
  EXPECT_EQ(picture.quad.stages[1].texture, nullptr);
  EXPECT_EQ(picture.quad.corners[2].diffuse, 0x80112233u);
  EXPECT_EQ(picture.quad.sourceBlend, video::blend::kSrcAlpha);
  EXPECT_EQ(picture.quad.destinationBlend, video::blend::kInvSrcAlpha);
}

TEST_F(SpriteEffectTest, ProgressFollowsTheClockInEachHalf) {
  effect.StartTimed(&mask.texture, 1000);
  picture.quad.SetEffect(&effect);
  DrawAfter(0);
  struct Step {
    uint64_t after;
    int32_t state;
    float progress;
  };
  // Each half lasts 500 ms. The progress falls from 1 in the first, so 125 ms gives 1 - 125 / 500
  // = 0.75, and climbs from 0 in the second, so 250 ms gives 0.5.
  const Step steps[] = {{125, 1, 0.75f}, {250, 1, 0.25f}, {125, 2, 0.0f},
                        {250, 2, 0.5f},  {250, 3, 1.0f},  {1, 4, 1.0f}};
  for (const Step& s : steps) {
    EXPECT_EQ(DrawAfter(s.after), s.state) << s.after;
    EXPECT_FLOAT_EQ(effect.progress, s.progress) << s.after;
  }
}

TEST_F(SpriteEffectTest, ShortOrStalledTransitionsStillEnd) {
  struct Case {
    bool timed;
    uint32_t total;
    float step;
  };
  // With a total of 0 the share of time passed would be 0 / 0, and a step of 0 or -0.5 would never
  // bring the progress to its end.
  for (const Case c : {Case{true, 1, 0}, Case{true, 0, 0}, Case{false, 0, 0.0f},
                       Case{false, 0, -0.5f}, Case{false, 0, 0.4f}}) {
    if (c.timed) {
      effect.StartTimed(&mask.texture, c.total);
    } else {
      effect.StartStepped(&mask.texture, c.step);
    }
    picture.quad.SetEffect(&effect);
    int draws = 0;
    // The cap turns a transition that never ends into a failed check instead of a hung test.
    while (picture.quad.HasEffect() && draws < 20) {
      DrawAfter(0);  // the clock stands still
      ++draws;
      ASSERT_GE(effect.progress, 0.0f);  // never a NaN
      ASSERT_LE(effect.progress, 1.0f);
    }
    EXPECT_FALSE(picture.quad.HasEffect()) << c.total << " " << c.step;
    // Five draws are one for each state. A step of 0.4 needs three draws to cover a half (0.4,
    // 0.8, then clamped at 1), hence the wider bound.
    EXPECT_LE(draws, c.step == 0.4f ? 11 : 5);
  }
}

TEST_F(SpriteEffectTest, ADroppedMaskLeavesTheTransitionRunningToItsEnd) {
  effect.StartTimed(&mask.texture, 1000);
  picture.quad.SetEffect(&effect);
  DrawAfter(0);
  ASSERT_EQ(picture.quad.stages[0].texture, &mask.texture);
  // The mask's owner lets it go: the stage stops showing it, the halves run on by the clock.
  effect.DropMask(&picture.quad);
  EXPECT_EQ(picture.quad.stages[0].texture, nullptr);
  EXPECT_EQ(effect.mask, nullptr);
  EXPECT_EQ(DrawAfter(250), SpriteEffect::kFirstHalf);
  EXPECT_EQ(DrawAfter(250), SpriteEffect::kSecondHalf);
  // The turn changes stage 0 again and must not bring the dropped mask back.
  EXPECT_EQ(picture.quad.stages[0].texture, nullptr);
  EXPECT_EQ(DrawAfter(500), SpriteEffect::kHold);
  EXPECT_EQ(DrawAfter(0), SpriteEffect::kRestore);
  EXPECT_EQ(DrawAfter(0), SpriteEffect::kDone);
  EXPECT_FALSE(picture.quad.HasEffect());
  EXPECT_EQ(picture.quad.stages[0].texture, &picture.texture);
  EXPECT_EQ(AlphaOf(picture.quad.corners[0].diffuse), 255u);
  EXPECT_FALSE(effect.Update(nullptr));
  EXPECT_EQ(effect.error.GetCode(), ErrorCode::kPointerNull);
}

}  // namespace

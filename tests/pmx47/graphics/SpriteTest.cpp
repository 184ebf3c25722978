/*
 * Checks a sprite against a recording device: the corners it computes, its texture window and
 * colours, and the states and calls a draw sends. Setters come first, then UpdateTransform works
 * out the transformed corners from size, position, rotation and scale, while Apply and Draw bring
 * the blend and stage settings to the device. Sprites on one graphics object share its record of
 * the stage states, so the stages used by one sprite affect what the next one has to send.
 */
#include <gtest/gtest.h>

#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/Texture.h"
#include "tests/pmx47/graphics/RecordingGraphics.h"
#include "tools/AnimationTrailerWriter.h"

namespace {

using video::DeviceCall;

class SpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(r.graphics.CreateTexture(&texture, 256, 128, video::Pool::kManaged, 0,
                                         video::Format::kA8R8G8B8));
    ASSERT_TRUE(r.graphics.AttachSprite(&sprite));
    sprite.SetTexture(0, &texture);
  }

  void ExpectCorner(int i, float x, float y) {
    EXPECT_NEAR(sprite.transformed[i].x, x, 1e-3) << "corner " << i;
    EXPECT_NEAR(sprite.transformed[i].y, y, 1e-3) << "corner " << i;
  }

  // Declared first so that it is destroyed last, after the texture and the sprite that were
  // created on it.
  RecordingGraphics r{640, 480};
  Texture texture;
  Sprite sprite;
};

TEST_F(SpriteTest, TransformsCornersAboutTheCentre) {
  sprite.SetSize(100, 50);
  sprite.SetPosition(10, 20);
  sprite.UpdateTransform();
  ExpectCorner(0, 9.5f, 19.5f);
  ExpectCorner(3, 109.5f, 69.5f);

  sprite.SetPosition(0, 0);
  sprite.SetRotation(90);
  // From the centre (50, 25), corner 0 lies at (-50, -25); a quarter turn takes it to (25, -50),
  // so it lands at (75, -25) less the half pixel.
  sprite.UpdateTransform();
  ExpectCorner(0, 74.5f, -25.5f);

  // Scaling applies along the screen axes after the rotation.
  sprite.SetScale(2, 1);
  // The turned offset (25, -50) becomes (50, -50), which puts the corner at (100, -25) less the
  // half pixel.
  sprite.UpdateTransform();
  ExpectCorner(0, 99.5f, -25.5f);
  const float width = sprite.transformed[1].x - sprite.transformed[2].x;
  // After the quarter turn the height of 50 lies along x, so doubling x makes the quad 100 wide.
  EXPECT_NEAR(std::abs(sprite.transformed[0].x - sprite.transformed[3].x), 100.0f, 1e-3);
  EXPECT_NEAR(std::abs(width), 100.0f, 1e-3);
  float sx, sy;
  sprite.GetScale(&sx, &sy);
  EXPECT_EQ(sx, 2.0f);
  EXPECT_EQ(sprite.GetRotation(), 90.0f);

  // Mirrored: a negative scale flips the quad about its centre.
  sprite.SetRotation(0);
  sprite.SetScale(-1, 1);
  sprite.UpdateTransform();
  // The offset (-50, -25) becomes (50, -25), so the corner lands at (100, 0) less the half pixel.
  ExpectCorner(0, 99.5f, -0.5f);
}

TEST_F(SpriteTest, TexelsAndTextureWindow) {
  // A new source rectangle also moves the centre to its middle, here half of 64 by 32.
  ASSERT_TRUE(sprite.SetSourceRect(Rect(0, 0, 64, 32)));
  float cx, cy;
  sprite.GetCenter(&cx, &cy);
  EXPECT_EQ(cx, 32.0f);
  EXPECT_EQ(cy, 16.0f);
  // Corner -1 means the whole window, which shifts without changing size: the left edge goes from
  // 0 to 16 and the right from 64 to 80.
  ASSERT_TRUE(sprite.SetVertexTexel(-1, 16, 0));
  float x, y;
  ASSERT_TRUE(sprite.GetVertexTexel(0, &x, &y));
  EXPECT_EQ(x, 16.0f);
  ASSERT_TRUE(sprite.GetVertexTexel(3, &x, &y));
  EXPECT_EQ(x, 80.0f);
  EXPECT_EQ(y, 32.0f);
  EXPECT_FALSE(sprite.SetVertexTexel(5, 0, 0));
  EXPECT_EQ(sprite.spriteError.GetCode(), ErrorCode::kAreaCheckError);
  Sprite bare;
  EXPECT_FALSE(bare.FitToImage());
  EXPECT_EQ(bare.spriteError.GetCode(), ErrorCode::kPointerNull);
}

TEST_F(SpriteTest, ColoursAndCornerChecks) {
  sprite.SetColor(-1, 0x80FF0000);
  for (const TLVertex& v : sprite.corners) EXPECT_EQ(v.diffuse, 0x80FF0000u);
  sprite.SetColor(4, 0xFF00FF00);
  EXPECT_EQ(sprite.corners[3].diffuse, 0x80FF0000u);
  sprite.SetVertexColor(2, 1.0f, 0.5f, 0.0f, 1.0f);
  // Taken as alpha, red, green and blue, the 0.5 becomes 127.5 and is cut to 0x7F, not rounded up.
  EXPECT_EQ(sprite.corners[2].diffuse, 0xFF7F00FFu);
  EXPECT_FALSE(sprite.SetVertexPosition(4, 1, 1));
  EXPECT_EQ(sprite.spriteError.GetCode(), ErrorCode::kAreaCheckError);
  float x = 9, y = 9;
  EXPECT_FALSE(sprite.GetVertexPosition(-1, &x, &y));
  // A refused read still writes to its output, so the 9 becomes 0.
  EXPECT_EQ(x, 0.0f);
  sprite.SetRotation(30);
  sprite.Reset();
  EXPECT_EQ(sprite.GetRotation(), 0.0f);
  EXPECT_TRUE(sprite.IsDetached());
}

TEST_F(SpriteTest, FrameOffsetLastsForOneDraw) {
  std::vector<kvr::tools::AnimationFrameSpec> frames = kvr::tools::SheetFrames(2, 2, 32, 32, 10);
  frames[1].offsetX = 7;
  frames[1].offsetY = -3;
  // No real picture is needed: Parse reads the frames from the trailer that follows the single
  // image byte.
  auto data = kvr::tools::AppendAnimationTrailer({0}, 32, 32, frames);
  ASSERT_TRUE(texture.animation.Parse(data.data(), data.size()));
  sprite.SetPosition(100, 100);
  ASSERT_TRUE(sprite.Draw(1, Sprite::kAddFrameOffset));
  // 100 + 7 - 0.5 = 106.5 and 100 - 3 - 0.5 = 96.5. The repeated draw must give the same, since
  // adding the offset to the stored position would move the sprite on to 113.5.
  EXPECT_NEAR(sprite.transformed[0].x, 106.5f, 1e-4);
  EXPECT_NEAR(sprite.transformed[0].y, 96.5f, 1e-4);
  ASSERT_TRUE(sprite.Draw(1, Sprite::kAddFrameOffset));
  EXPECT_NEAR(sprite.transformed[0].x, 106.5f, 1e-4);
  float px, py;
  sprite.GetPosition(&px, &py);
  EXPECT_EQ(px, 100.0f);
  // The frame's cell: texels 32-63 of the 256-wide texture.
  EXPECT_FLOAT_EQ(sprite.corners[0].u, 32.0f / 256.0f);
  EXPECT_FLOAT_EQ(sprite.corners[1].u, 64.0f / 256.0f);
}

TEST_F(SpriteTest, DrawSendsOneStripAndUnbindsItsStages) {
  sprite.FitToImage();
  r.device->ClearLog();
  ASSERT_TRUE(sprite.Draw(0, Sprite::kKeepAnimation));
  EXPECT_EQ(r.device->draws(), 1);
  EXPECT_EQ(r.device->fvf(), video::fvf::kTLVertex);
  EXPECT_EQ(r.device->texture(0), nullptr);  // unbound after the draw
  r.device->FailCall(DeviceCall::kDrawPrimitiveUp, video::kErrInvalidCall, 1);
  EXPECT_FALSE(sprite.Draw(0, Sprite::kKeepAnimation));
  EXPECT_EQ(sprite.spriteError.GetCode(), Sprite::kDrawFailed);
  Sprite detached;
  EXPECT_FALSE(detached.Draw(0, 0));
}

TEST_F(SpriteTest, StagesUsedByEarlierDrawsAreUnboundAndDisabled) {
  Texture mask;
  ASSERT_TRUE(
      r.graphics.CreateTexture(&mask, 8, 8, video::Pool::kManaged, 0, video::Format::kA8R8G8B8));
  Sprite twoStage;
  ASSERT_TRUE(r.graphics.AttachSprite(&twoStage));
  twoStage.SetTexture(0, &texture);
  twoStage.SetTexture(1, &mask);
  twoStage.SetColorStage(1, video::ta::kTexture, video::top::kSelectArg2, video::ta::kCurrent);
  ASSERT_TRUE(twoStage.Draw(0, Sprite::kKeepAnimation));
  EXPECT_EQ(r.graphics.stagesUsed, 2);
  EXPECT_EQ(r.device->stageState(1, video::tss::kColorOp), video::top::kSelectArg2);

  r.device->ClearLog();
  // This sprite uses only stage 0, so it has to switch off stage 1, which would otherwise go on
  // with the settings left by the two-stage draw.
  ASSERT_TRUE(sprite.Draw(0, Sprite::kKeepAnimation));
  EXPECT_EQ(r.device->stageState(1, video::tss::kColorOp), video::top::kDisable);
  int stage1Sets = 0;
  for (const auto& record : r.device->log()) {
    if (record.call == DeviceCall::kSetTexture && record.a == 1) ++stage1Sets;
  }
  EXPECT_EQ(stage1Sets, 2);  // bound to nothing before the draw and after it

  r.device->ClearLog();
  ASSERT_TRUE(sprite.Draw(0, Sprite::kKeepAnimation));
  EXPECT_EQ(r.device->Count(DeviceCall::kSetTextureStageState), 0);  // all cached
}

TEST_F(SpriteTest, FirstDrawWithoutTextureStillSetsStageZero) {
  Sprite plain;
  ASSERT_TRUE(r.graphics.AttachSprite(&plain));
  plain.SetBlendMode(kBlendDiffuse);
  plain.SetSize(10, 10);
  ASSERT_TRUE(plain.Draw(0, Sprite::kKeepAnimation));
  // With no texture on any stage the draw must still set up stage 0, because the device would
  // otherwise go on with the operation it last had.
  EXPECT_EQ(r.device->stageState(0, video::tss::kColorOp), video::top::kSelectArg2);
}

// One preset row: blend factors and stage-0 operations and arguments after Apply.
struct PresetCase {
  int32_t preset;
  uint32_t source, destination, colorOp, colorArg1, colorArg2, alphaOp;
};

TEST_F(SpriteTest, PresetsSetBlendFactorsAndStageZero) {
  using namespace video;
  // Most rows blend by source alpha; 10 and 12 use one and zero, which overwrites the target. Row
  // 9 has its colour arguments the other way round, so the subtraction gives diffuse minus
  // texture. Number 11 is absent because it sets nothing, as the loop further down checks.
  const PresetCase cases[] = {
      {0, blend::kSrcAlpha, blend::kInvSrcAlpha, top::kSelectArg1, ta::kTexture, ta::kDiffuse,
       top::kSelectArg1},
      {1, blend::kSrcAlpha, blend::kInvSrcAlpha, top::kSelectArg2, ta::kTexture, ta::kDiffuse,
       top::kSelectArg1},
      {2, blend::kSrcAlpha, blend::kInvSrcAlpha, top::kSelectArg1, ta::kTexture, ta::kDiffuse,
       top::kSelectArg2},
      {3, blend::kSrcAlpha, blend::kInvSrcAlpha, top::kSelectArg2, ta::kTexture, ta::kDiffuse,
       top::kSelectArg2},
      {4, blend::kSrcAlpha, blend::kInvSrcAlpha, top::kModulate, ta::kTexture, ta::kDiffuse,
       top::kSelectArg1},
      {5, blend::kSrcAlpha, blend::kInvSrcAlpha, top::kSelectArg1, ta::kTexture, ta::kDiffuse,
       top::kModulate},
      {6, blend::kSrcAlpha, blend::kInvSrcAlpha, top::kModulate, ta::kTexture, ta::kDiffuse,
       top::kModulate},
      {7, blend::kSrcAlpha, blend::kInvSrcAlpha, top::kSelectArg2, ta::kTexture, ta::kDiffuse,
       top::kModulate},
      {8, blend::kSrcAlpha, blend::kInvSrcAlpha, top::kModulate, ta::kTexture, ta::kDiffuse,
       top::kSelectArg2},
      {9, blend::kSrcAlpha, blend::kInvSrcAlpha, top::kSubtract, ta::kDiffuse, ta::kTexture,
       top::kSelectArg1},
      {10, blend::kOne, blend::kZero, top::kSelectArg1, ta::kTexture, ta::kDiffuse,
       top::kSelectArg1},
      {12, blend::kOne, blend::kZero, top::kSelectArg2, ta::kTexture, ta::kDiffuse,
       top::kSelectArg2},
  };
  for (const PresetCase& c : cases) {
    SCOPED_TRACE(c.preset);
    sprite.SetBlendMode(c.preset);
    ASSERT_TRUE(sprite.Apply());
    EXPECT_EQ(r.device->renderState(rs::kSrcBlend), c.source);
    EXPECT_EQ(r.device->renderState(rs::kDestBlend), c.destination);
    EXPECT_EQ(r.device->stageState(0, tss::kColorOp), c.colorOp);
    EXPECT_EQ(r.device->stageState(0, tss::kColorArg1), c.colorArg1);
    EXPECT_EQ(r.device->stageState(0, tss::kColorArg2), c.colorArg2);
    EXPECT_EQ(r.device->stageState(0, tss::kAlphaOp), c.alphaOp);
    EXPECT_EQ(r.device->stageState(0, tss::kAlphaArg1), ta::kTexture);
  }
  const StageRecord before = sprite.stages[0];
  for (int32_t unchanged : {11, 13, -1}) {
    sprite.SetBlendMode(unchanged);
    EXPECT_EQ(sprite.stages[0].colorOp, before.colorOp);
    // The last preset that took effect was 12, so its source factor of one must still be there.
    EXPECT_EQ(sprite.sourceBlend, blend::kOne);
  }
  EXPECT_FALSE(sprite.SetTexture(8, nullptr));
  EXPECT_EQ(sprite.error.GetCode(), ErrorCode::kAreaCheckError);
  EXPECT_FALSE(sprite.SetTexture(-1, nullptr));
  // A refused index must not fall back to stage 0 and clear its texture with the null.
  EXPECT_EQ(sprite.stages[0].texture, &texture);
}

}  // namespace

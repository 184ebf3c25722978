// Frames of the transitions drawn by the OpenGL device (llvmpipe through EGL, no display),
// compared with stored golden frames, each also checked at a few pixels worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/os/Clock.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/cEffect/ParticleField3DEffect.h"
#include "pmx47/graphics/cEffect/RollEffect.h"
#include "pmx47/graphics/cEffect/SpinZoomEffect.h"
#include "pmx47/graphics/cEffect/SpriteEffect.h"
#include "pmx47/graphics/cEffect/TextScrollEffect.h"
#include "pmx47/graphics/cEffect/WaveEffect.h"
#include "tests/platform/video/GoldenImage.h"
#include "tests/pmx47/graphics/ArgbPicture.h"

namespace {

constexpr const char* kGolden = "tests/pmx47/graphics/cEffect/golden";
constexpr int32_t kWidth = 200, kHeight = 150;  // 4:3, as the 3D set-up expects

using video::testing::Image;

// Keeps the presented frames whose numbers it was asked for.
class PickedFrames : public video::FrameSink {
 public:
  void Want(uint64_t index) { frames_[index] = Image{}; }
  void OnFrame(const video::Frame& frame) override {
    auto found = frames_.find(count_++);
    if (found == frames_.end()) return;
    Image& image = found->second;
    image.width = frame.width;
    image.height = frame.height;
    image.bgra.resize(static_cast<size_t>(frame.width) * frame.height * 4);
    for (uint32_t y = 0; y < frame.height; ++y) {
      std::copy_n(frame.pixels + static_cast<size_t>(y) * frame.pitch, frame.width * 4,
                  image.bgra.data() + static_cast<size_t>(y) * frame.width * 4);
    }
  }
  const Image& operator[](uint64_t index) { return frames_[index]; }
  uint64_t count() const { return count_; }

 private:
  std::map<uint64_t, Image> frames_;
  uint64_t count_ = 0;
};

// Channel values of a pixel: red, green, blue.
void ExpectColor(const Image& image, uint32_t x, uint32_t y, int red, int green, int blue,
                 int tolerance = 4) {
  const uint32_t argb = image.Argb(x, y);
  EXPECT_NEAR(static_cast<int>((argb >> 16) & 255), red, tolerance) << x << "," << y;
  EXPECT_NEAR(static_cast<int>((argb >> 8) & 255), green, tolerance) << x << "," << y;
  EXPECT_NEAR(static_cast<int>(argb & 255), blue, tolerance) << x << "," << y;
}

class TransitionGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::srand(5);
    graphics_.SetFrameSink(&frames_);
    ASSERT_TRUE(graphics_.Create(nullptr, kWidth, kHeight, 32, 0xF08, -1))
        << "the OpenGL tests need an offscreen EGL context: " << graphics_.error.message;
    // First picture: red with a darker band at the top; second: blue and green halves with a
    // white top-left texel (the spin-zoom frame's colour).
    graphics_testing::LoadArgbPicture(
        graphics_, &firstTexture_, kWidth, kHeight,
        [](uint32_t, uint32_t y) -> uint32_t { return y < 20 ? 0xFF800000u : 0xFFFF0000u; });
    graphics_testing::LoadArgbPicture(graphics_, &secondTexture_, kWidth, kHeight,
                                      [](uint32_t x, uint32_t y) -> uint32_t {
                                        if (x == 0 && y == 0) return 0xFFFFFFFFu;
                                        return x < kWidth / 2 ? 0xFF0000FFu : 0xFF00FF00u;
                                      });
    Attach(first_, firstTexture_);
    Attach(second_, secondTexture_);
  }

  void Attach(Sprite& quad, Texture& texture) {
    ASSERT_TRUE(graphics_.AttachSprite(&quad));
    quad.SetTexture(0, &texture);
    ASSERT_TRUE(quad.FitToImage());
    ASSERT_TRUE(quad.ResetTexCoords());
    quad.SetPosition(0, 0);
  }

  EffectSprite AsEffectSprite(Sprite& quad, Texture& texture) {
    EffectSprite s;
    s.quad = &quad;
    s.texture = &texture;
    return s;
  }
  EffectSprite First() { return AsEffectSprite(first_, firstTexture_); }
  EffectSprite Second() { return AsEffectSprite(second_, secondTexture_); }

  DGraphics graphics_;
  PickedFrames frames_;
  Texture firstTexture_, secondTexture_;
  Sprite first_, second_;
};

TEST_F(TransitionGoldenTest, MaskTransitionShowsTheMostOpaqueMaskFirst) {
  os::ManualClock clock(1'000'000'000);
  os::SetCurrentClock(&clock);
  Texture maskTexture;
  // The mask's alpha grows from left to right: 255 at the right edge.
  graphics_testing::LoadArgbPicture(
      graphics_, &maskTexture, kWidth, kHeight,
      [](uint32_t x, uint32_t) -> uint32_t { return (x * 255 / (kWidth - 1)) << 24 | 0xFFFFFF; });
  SpriteEffect effect;
  effect.StartTimed(&maskTexture, 1000);
  first_.SetEffect(&effect);
  frames_.Want(0);
  ASSERT_TRUE(graphics_.BeginScene());
  ASSERT_TRUE(first_.Draw(0, Sprite::kKeepAnimation));  // set-up
  clock.AdvanceMilliseconds(250);                       // progress 0.5
  ASSERT_TRUE(graphics_.Clear(0xFF000000, DGraphics::kClearTarget));
  ASSERT_TRUE(first_.Draw(0, Sprite::kKeepAnimation));
  ASSERT_TRUE(graphics_.EndScene());
  ASSERT_TRUE(graphics_.Present(true, Rect()));
  os::SetCurrentClock(nullptr);
  const Image& image = frames_[0];
  const auto red = [](double share) { return static_cast<uint32_t>(share * 255) << 16; };
  video::testing::ExpectMatchesGolden(
      image, kGolden, "mask_half",
      {{40, 80, 0x000000, 4, "left of the middle the mask is below the progress: nothing shows"},
       {179, 80, red(229.0 / 255 - 0.5), 4, "mask alpha 229: red at (229/255 - 0.5) of full"},
       {kWidth - 1, 80, red(1.0 - 0.5), 4, "the right edge, mask alpha 255: half red"}});
}

TEST_F(TransitionGoldenTest, WaveCrossFadeBlendsTheTwoPictures) {
  WaveEffect effect;
  effect.first = First();
  effect.second = Second();
  effect.alphaStep = 51;
  effect.amplitude = 0.05f;
  effect.frameAngleSpeed = 20;
  effect.rowAngleSpeed = 6;
  effect.Setup(graphics_);
  frames_.Want(2);
  ASSERT_TRUE(effect.Run());
  EXPECT_EQ(frames_.count(), 6u);
  const Image& image = frames_[2];
  // Alpha 102: the first picture at 0.4 on black, the second at 0.6 over it; the wave moves
  // rows by at most 0.05 x 102 pixels, so the middle of each half keeps its colour.
  const uint32_t red = static_cast<uint32_t>(255 * 0.4 * 0.4) << 16;
  video::testing::ExpectMatchesGolden(image, kGolden, "wave_cross_fade",
                                      {{40, 100, red | 153, 4, "red under the blue half"},
                                       {160, 100, red | 153 << 8, 4, "red under the green half"}});
}

TEST_F(TransitionGoldenTest, RollBendsTheBandTowardsTheViewer) {
  RollEffect effect;
  effect.first = First();
  effect.second = Second();
  effect.speed = 20;
  effect.bandWidth = 60;
  effect.Setup(graphics_);
  frames_.Want(7);  // band from column 80 to 139
  ASSERT_TRUE(effect.Run());
  const Image& image = frames_[7];
  video::testing::ExpectMatchesGolden(
      image, kGolden, "roll",
      {{30, 100, 0xFF0000, 4, "left of the band: the first picture"},
       {30, 10, 0x800000, 4, "left of the band: the first picture's dark top"},
       {190, 100, 0x00FF00, 4, "right of it: the second picture's green half"}});
}

TEST_F(TransitionGoldenTest, SpinZoomWindowShowsTheSecondPicture) {
  SpinZoomEffect effect;
  effect.first = First();
  effect.second = Second();
  effect.zoomStep = 0.25f;
  effect.rotationSpeed = 30;
  effect.Setup(graphics_);
  frames_.Want(2);  // zoom 0.51, turned by 60 degrees
  ASSERT_TRUE(effect.Run());
  EXPECT_EQ(frames_.count(), 41u);
  const Image& image = frames_[2];
  // The frame around the window shows the second texture's top-left texel: white, at every
  // corner. The window's centre is the texture's centre; its image part lies up and left of it.
  video::testing::ExpectMatchesGolden(
      image, kGolden, "spin_zoom",
      {{3, 3, 0xFFFFFF, 4, "the frame at the top-left corner"},
       {kWidth - 4, kHeight - 4, 0xFFFFFF, 4, "the frame at the bottom-right corner"}});
}

TEST_F(TransitionGoldenTest, TextScrollShardsFallAndFade) {
  TextScrollEffect effect;
  effect.first = First();
  effect.second = Second();
  effect.initialSpeed = 0;
  effect.gravity = 0.002f;
  // Four shards, each a quarter of the picture, pivoting on their own centres.
  effect.Setup(graphics_,
               {"50\t37\t0\t0\t100\t0\t100\t75\t0\t75", "150\t37\t100\t0\t200\t0\t200\t75\t100\t75",
                "50\t112\t0\t75\t100\t75\t100\t150\t0\t150",
                "150\t112\t100\t75\t200\t75\t200\t150\t100\t150"});
  frames_.Want(0);
  frames_.Want(30);
  effect.Run();
  EXPECT_EQ(frames_.count(), 51u);
  // Frame 0: the shards barely moved and cover the picture with the second one.
  ExpectColor(frames_[0], 50, 75, 0, 0, 255, 24);
  ExpectColor(frames_[0], 150, 75, 0, 255, 0, 24);
  // Frame 30: the shards have fallen and faded away; the first picture is left.
  video::testing::ExpectMatchesGolden(
      frames_[30], kGolden, "text_scroll",
      {{100, 5, 0x800000, 4, "the first picture's dark top band"},
       {50, 75, 0xFF0000, 4, "the first picture where the top-left shard was"},
       {150, 112, 0xFF0000, 4, "the first picture where the bottom-right shard was"}});
}

TEST_F(TransitionGoldenTest, ParticleFieldRowsInPerspective) {
  Texture particleTexture;
  graphics_testing::LoadArgbPicture(graphics_, &particleTexture, 4, 4,
                                    std::vector<uint32_t>(16, 0xFFFFFFFFu));
  Sprite particleQuad;
  Attach(particleQuad, particleTexture);
  ParticleField3DEffect field;
  field.particle = AsEffectSprite(particleQuad, particleTexture);
  field.quadsPerRow = 60;
  field.rows = 4;
  field.spawnInterval = 5;
  field.preSteps = 12;
  field.startHeight = 1;
  field.floorHeight = -1;
  field.fallSpeed = 0.05f;
  field.spreadX = 3;
  field.spreadZ = 2;
  field.eyeY = 0.5f;
  field.eyeZ = -4;
  field.alphaPerStep = ParticleField3DEffect::AlphaPerStep(0.05f, 1, -1);
  field.Start(graphics_);
  frames_.Want(0);
  ASSERT_TRUE(graphics_.Clear(0xFF000000, DGraphics::kClearTarget));
  field.Step();
  ASSERT_TRUE(graphics_.Present(true, Rect()));
  const Image& image = frames_[0];
  // ... while the rows of white particles light part of it.
  size_t lit = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) lit += (image.Argb(x, y) & 0xFF) > 0x80 ? 1 : 0;
  }
  EXPECT_GT(lit, 50u);
  video::testing::ExpectMatchesGolden(
      image, kGolden, "particle_field",
      {{0, 0, 0x000000, 4, "nothing reaches the top-left corner"},
       {kWidth - 1, kHeight - 1, 0x000000, 4, "nor the bottom-right one"}});
}

}  // namespace

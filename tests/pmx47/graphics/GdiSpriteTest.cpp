#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/os/Clock.h"
#include "platform/video/FrameSink.h"
#include "pmx47/base/File.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/graphics/GdiGraphics.h"
#include "pmx47/graphics/GdiImageEffect.h"
#include "pmx47/graphics/GdiSprite.h"
#include "pmx47/graphics/ImageEffect.h"
#include "pmx47/graphics/PixelRows.h"
#include "tests/pmx47/graphics/BlendRule.h"
#include "tools/AnimationTrailerWriter.h"

namespace {

// A pixel code that tells columns and rows apart: opaque, blue = 16 * y + x + 1.
uint32_t Code(int32_t x, int32_t y) {
  return 0xFF000000u | static_cast<uint32_t>(16 * y + x + 1);
}

uint32_t PixelOf(const GdiSprite& sprite, int32_t x, int32_t y) {
  uint32_t value;
  std::memcpy(&value, sprite.Image().GetBitmap().Row(y) + 4 * x, 4);
  return value;
}

void SetPixel(GdiSprite& sprite, int32_t x, int32_t y, uint32_t value) {
  std::memcpy(sprite.Image().GetBitmap().Row(y) + 4 * x, &value, 4);
}

void FillSprite(GdiSprite& sprite, uint32_t value) {
  for (int32_t y = 0; y < sprite.GetImageHeight(); ++y) {
    for (int32_t x = 0; x < sprite.GetImageWidth(); ++x) {
      SetPixel(sprite, x, y, value);
    }
  }
}

// Frames side by side in one picture, each w x h.
class StripFrames : public GdiFrameSource {
 public:
  StripFrames(int32_t w, int32_t h, int32_t count) : w_(w), h_(h), count_(count) {}
  void Advance() override { current_ = (current_ + 1) % count_; }
  void Select(int32_t frame) override {
    if (frame >= 0 && frame < count_) {
      current_ = frame;
    }
  }
  bool CurrentFrame(Rect& source, Point& offset) const override {
    source = Rect(current_ * w_, 0, current_ * w_ + w_, h_);
    offset = Point(1, 0);
    return true;
  }

 private:
  int32_t w_, h_, count_, current_ = 0;
};

class GdiSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.Init(8, 6, 60));
    ASSERT_TRUE(device_.CreateSurface(&backBuffer_, 8, 6, 32));
    device_.SetBackBuffer(&backBuffer_);
    device_.SetRenderTarget(&backBuffer_);
    os::SetCurrentClock(&clock_);
  }
  void TearDown() override { os::SetCurrentClock(nullptr); }

  // A sprite whose pixels are Code(x, y), drawn as a plain copy.
  void MakeCoded(GdiSprite& sprite, int32_t w, int32_t h) {
    ASSERT_TRUE(device_.CreateSurface(&sprite, w, h, 32));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        SetPixel(sprite, x, y, Code(x, y));
      }
    }
    sprite.blendType = 10;
  }

  // The back buffer as codes: "." for untouched (0), else the source column and row "xy".
  std::vector<std::string> Picture() {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < 6; ++y) {
      std::string row;
      for (int32_t x = 0; x < 8; ++x) {
        const uint32_t v = PixelOf(backBuffer_, x, y) & 0xFF;
        row += v == 0 ? std::string(" ..")
                      : " " + std::to_string((v - 1) % 16) + std::to_string((v - 1) / 16);
      }
      rows.push_back(row);
    }
    return rows;
  }

  os::ManualClock clock_;
  GdiGraphics device_;
  GdiSprite backBuffer_;
};

}  // namespace

TEST_F(GdiSpriteTest, StillSpritesAreClippedToTheTarget) {
  GdiSprite sprite;
  MakeCoded(sprite, 4, 3);
  sprite.SetPosition(-1, -1);
  ASSERT_TRUE(sprite.Draw(0, GdiSprite::kDrawStill));
  sprite.SetPosition(6, 4);
  ASSERT_TRUE(sprite.Draw(0, GdiSprite::kDrawStill));
  sprite.SetPosition(100, -100);
  ASSERT_TRUE(sprite.Draw(0, GdiSprite::kDrawStill));  // nothing shows
  EXPECT_EQ(Picture(), (std::vector<std::string>{
                           " 11 21 31 .. .. .. .. ..",
                           " 12 22 32 .. .. .. .. ..",
                           " .. .. .. .. .. .. .. ..",
                           " .. .. .. .. .. .. .. ..",
                           " .. .. .. .. .. .. 00 10",
                           " .. .. .. .. .. .. 01 11",
                       }));
}

TEST_F(GdiSpriteTest, SourceRectanglesStayInsideTheImage) {
  GdiSprite sprite;
  MakeCoded(sprite, 4, 3);
  sprite.SetSourceRect(Rect(2, 1, 10, 10));
  EXPECT_EQ(sprite.GetSourceRect(), Rect(2, 1, 4, 3));
  EXPECT_EQ(sprite.GetSizeRect(), Rect(0, 0, 2, 2));
  // A stored rectangle reaching outside the picture still reads only the picture.
  sprite.StoreSourceRect(Rect(3, 2, 9, 9));
  ASSERT_TRUE(sprite.Draw(0, GdiSprite::kDrawStill));
  EXPECT_EQ(Picture()[0], " 32 .. .. .. .. .. .. ..");
  EXPECT_EQ(Picture()[1], " .. .. .. .. .. .. .. ..");
  sprite.StoreSourceRect(Rect(-5, -5, -1, -1));
  ASSERT_TRUE(sprite.Draw(0, GdiSprite::kDrawStill));
}

TEST_F(GdiSpriteTest, ScaledSpritesAreClippedThroughTheScale) {
  GdiSprite sprite;
  MakeCoded(sprite, 2, 2);
  sprite.SetCenter(0, 0);
  sprite.SetScale(2.0f, 2.0f);
  sprite.SetPosition(-2, 3);  // four columns and four rows, two and one of them outside
  ASSERT_TRUE(sprite.Draw(0, GdiSprite::kDrawStill));
  EXPECT_EQ(Picture(), (std::vector<std::string>{
                           " .. .. .. .. .. .. .. ..",
                           " .. .. .. .. .. .. .. ..",
                           " .. .. .. .. .. .. .. ..",
                           " 10 10 .. .. .. .. .. ..",
                           " 10 10 .. .. .. .. .. ..",
                           " 11 11 .. .. .. .. .. ..",
                       }));
  for (float bad : {0.0f, -1.0f, __builtin_nanf("")}) {
    sprite.SetScale(bad, 1.0f);
    EXPECT_TRUE(sprite.Draw(0, GdiSprite::kDrawStill)) << "draws nothing";
  }
}

TEST_F(GdiSpriteTest, AnimationFramesShiftTheirSourceWhenCut) {
  GdiSprite sprite;
  MakeCoded(sprite, 6, 2);
  StripFrames frames(2, 2, 3);
  sprite.SetFrameSource(&frames);
  sprite.SetPosition(-1, -1);
  ASSERT_TRUE(sprite.Draw(1, 0));  // frame 1: columns 2 and 3; only (3, 1) shows
  sprite.SetPosition(4, 2);
  ASSERT_TRUE(sprite.Draw(0, GdiSprite::kDrawAdvance | GdiSprite::kDrawFrameOffset));
  EXPECT_EQ(Picture(), (std::vector<std::string>{
                           " 31 .. .. .. .. .. .. ..",
                           " .. .. .. .. .. .. .. ..",
                           " .. .. .. .. .. 40 50 ..",
                           " .. .. .. .. .. 41 51 ..",
                           " .. .. .. .. .. .. .. ..",
                           " .. .. .. .. .. .. .. ..",
                       }));
  GdiSprite noFrames;
  MakeCoded(noFrames, 2, 2);
  EXPECT_FALSE(noFrames.Draw(0, 0));
  GdiSprite unbound;
  EXPECT_FALSE(unbound.Draw(0, GdiSprite::kDrawStill));
}

TEST_F(GdiSpriteTest, ColourSpritesAndCopies) {
  GdiSprite box;
  ASSERT_TRUE(device_.InitSprite(&box, 3, 2, 0x80FFFFFFu));
  box.SetPosition(6, 5);
  ASSERT_TRUE(box.Draw(0, GdiSprite::kDrawStill));
  // Columns 6 and 7 show, one pair: (0 * (256 - 128) >> 8) + (255 * 128 >> 8) = 127, alpha 0.
  EXPECT_EQ(PixelOf(backBuffer_, 7, 5), 0x007F7F7Fu);
  EXPECT_EQ(PixelOf(backBuffer_, 5, 5), 0u);

  GdiSprite source, copy;
  MakeCoded(source, 4, 3);
  ASSERT_TRUE(device_.CreateSurface(&copy, 2, 2, 32));
  ASSERT_TRUE(copy.CopyFrom(&source, -1, 0, Rect()));
  EXPECT_EQ(PixelOf(copy, 0, 1), Code(1, 1));
  ASSERT_TRUE(copy.Blend(&source, Rect(), Rect(0, 0, 4, 2)));  // halved horizontally
  EXPECT_EQ(PixelOf(copy, 1, 0), Code(2, 0));
  EXPECT_FALSE(copy.Blend(nullptr, Rect(), Rect()));
  EXPECT_FALSE(copy.Blend(&copy, Rect(), Rect()));
}

TEST_F(GdiSpriteTest, PresentHandsTheFrameOverAndClears) {
  GdiSprite sprite;
  MakeCoded(sprite, 2, 2);
  ASSERT_TRUE(sprite.Draw(0, GdiSprite::kDrawStill));
  struct Capture : video::FrameSink {
    void OnFrame(const video::Frame& frame) override {
      width = frame.width;
      std::memcpy(&first, frame.pixels, 4);
      std::memcpy(&second, frame.pixels + frame.pitch, 4);
    }
    uint32_t width = 0, first = 0, second = 0;
  } capture;
  device_.SetFrameSink(&capture);
  ASSERT_TRUE(device_.Present(true));
  EXPECT_EQ(capture.width, 8u);
  EXPECT_EQ(capture.first, Code(0, 0));
  EXPECT_EQ(capture.second, Code(0, 1));
  EXPECT_EQ(PixelOf(backBuffer_, 0, 0), 0xFF000000u);
  GdiGraphics empty;
  EXPECT_FALSE(empty.Present(true));
}

namespace {

// A fade over the whole 8 x 6 back buffer: a white sprite, a mask whose left half has alpha 255
// and right half alpha 0.
class GdiFadeTest : public GdiSpriteTest {
 protected:
  void SetUp() override {
    GdiSpriteTest::SetUp();
    ASSERT_TRUE(device_.CreateSurface(&sprite_, 8, 6, 32));
    FillSprite(sprite_, 0xFFFFFFFFu);
    ASSERT_TRUE(device_.CreateSurface(&mask_, 8, 6, 32));
    for (int32_t y = 0; y < 6; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        SetPixel(mask_, x, y, x < 4 ? 0xFF000000u : 0u);
      }
    }
    sprite_.SetEffect(&fade_);
  }

  // Draws one frame over a black back buffer; returns the grey levels of a bright and a dark
  // mask pixel.
  std::pair<uint32_t, uint32_t> Frame() {
    FillSprite(backBuffer_, 0xFF000000u);
    EXPECT_TRUE(sprite_.Draw(0, GdiSprite::kDrawStill));
    return {PixelOf(backBuffer_, 0, 0) & 0xFF, PixelOf(backBuffer_, 7, 5) & 0xFF};
  }

  GdiSprite sprite_, mask_;
  GdiImageEffect fade_;
};

using Levels = std::pair<uint32_t, uint32_t>;

}  // namespace

TEST_F(GdiFadeTest, TimedFadeRunsBothHalvesThenDetaches) {
  fade_.StartTimed(&mask_, 1001);
  EXPECT_EQ(fade_.halfDuration, 500u);
  EXPECT_FALSE(fade_.IsIdle());
  EXPECT_EQ(Frame(), Levels(0, 0)) << "started: v = 1 shows nothing";
  EXPECT_EQ(fade_.state, 1);
  clock_.AdvanceMilliseconds(250);
  EXPECT_EQ(Frame(), Levels(127, 0)) << "first half, v = 0.5";
  EXPECT_EQ(PixelOf(backBuffer_, 0, 0) >> 24, 0u) << "the fade writes alpha 0";
  clock_.AdvanceMilliseconds(250);
  EXPECT_EQ(Frame(), Levels(255, 0)) << "v reached 0";
  EXPECT_EQ(fade_.state, 2);
  clock_.AdvanceMilliseconds(250);
  EXPECT_EQ(Frame(), Levels(255, 127)) << "second half, v = 0.5";
  clock_.AdvanceMilliseconds(300);
  EXPECT_EQ(Frame(), Levels(255, 255)) << "v reached 1";
  EXPECT_EQ(fade_.state, 3);
  EXPECT_EQ(Frame(), Levels(255, 255)) << "finished: drawn normally";
  EXPECT_TRUE(fade_.IsIdle());
  EXPECT_EQ(sprite_.GetEffect(), nullptr);
}

TEST_F(GdiFadeTest, ZeroHalvesFinishAtOnce) {
  for (uint32_t total : {0u, 1u}) {
    sprite_.SetEffect(&fade_);
    fade_.StartTimed(&mask_, total);
    Frame();  // started
    EXPECT_EQ(Frame(), Levels(255, 0));
    EXPECT_EQ(fade_.state, 2);
    EXPECT_EQ(Frame(), Levels(255, 255));
    EXPECT_EQ(fade_.state, 3);
    Frame();
    EXPECT_TRUE(fade_.IsIdle());
  }
  sprite_.SetEffect(&fade_);
  fade_.StartStepped(&mask_, 0.0f);
  Frame();
  Frame();
  EXPECT_EQ(fade_.state, 2) << "a step of 0 cannot stall the fade";
}

TEST_F(GdiFadeTest, SteppedFadeAndRefusals) {
  fade_.StartStepped(&mask_, 0.5f);
  Frame();
  EXPECT_EQ(Frame(), Levels(127, 0));
  EXPECT_FALSE(fade_.Update(nullptr));
  EXPECT_EQ(fade_.error.GetCode(), 1);

  // A 24-bit mask of the right size is refused; the fade still advances.
  ASSERT_TRUE(device_.CreateSurface(&mask_, 8, 6, 24));
  fade_.StartTimed(&mask_, 100);
  EXPECT_EQ(Frame(), Levels(255, 255));
  EXPECT_EQ(fade_.state, 1);

  // A sprite smaller than the target is drawn normally while the states run on.
  ASSERT_TRUE(device_.CreateSurface(&mask_, 8, 6, 32));
  GdiSprite small;
  ASSERT_TRUE(device_.CreateSurface(&small, 4, 3, 32));
  FillSprite(small, 0xFFFFFFFFu);
  small.SetEffect(&fade_);
  fade_.StartTimed(&mask_, 100);
  ASSERT_TRUE(small.Draw(0, GdiSprite::kDrawStill));
  EXPECT_EQ(fade_.state, 1);
  EXPECT_EQ(PixelOf(backBuffer_, 0, 0) & 0xFF, 255u);
}

// Without a mask picture (the mask reset, dropped by its owner, or never given) the sprite is
// drawn normally while the fade runs on to its end.
TEST_F(GdiFadeTest, WithoutAMaskPictureTheFadeStillEnds) {
  enum class Loss { kReset, kDropped, kNone };
  for (Loss loss : {Loss::kReset, Loss::kDropped, Loss::kNone}) {
    ASSERT_TRUE(device_.CreateSurface(&mask_, 8, 6, 32));
    sprite_.SetEffect(&fade_);
    fade_.StartStepped(loss == Loss::kNone ? nullptr : &mask_, 0.5f);
    if (loss == Loss::kReset) mask_.Reset();
    if (loss == Loss::kDropped) fade_.DropMask();
    int frames = 0;
    while (!fade_.IsIdle() && frames < 10) {
      EXPECT_EQ(Frame(), Levels(255, 255)) << frames;
      ++frames;
    }
    // Started, v = 0.5, 0, 0.5, 1, finished.
    EXPECT_EQ(frames, 6) << static_cast<int>(loss);
    EXPECT_EQ(sprite_.GetEffect(), nullptr);
  }
}

TEST_F(GdiSpriteTest, BilinearStretchMixesNeighbours) {
  GdiSprite small, big;
  ASSERT_TRUE(device_.CreateSurface(&small, 2, 1, 32));
  SetPixel(small, 0, 0, 0xFF000000u);
  SetPixel(small, 1, 0, 0xFFC8C8C8u);
  ASSERT_TRUE(device_.CreateSurface(&big, 4, 2, 32));
  ASSERT_TRUE(device_.StretchBilinear(&big, &small));
  EXPECT_EQ(PixelOf(big, 0, 0), 0xFF000000u);
  EXPECT_EQ(PixelOf(big, 1, 1), 0xFF646464u) << "halfway between 0 and 200";
  EXPECT_EQ(PixelOf(big, 3, 0), 0xFFC8C8C8u) << "the edge repeats the last pixel";
  ASSERT_TRUE(device_.CreateSurface(&small, 2, 1, 24));
  EXPECT_FALSE(device_.StretchBilinear(&big, &small));
  EXPECT_TRUE(device_.IsWindowed());
  EXPECT_TRUE(device_.ToggleFullScreen());
  EXPECT_FALSE(device_.IsWindowed());
}

TEST_F(GdiSpriteTest, LoadedPicturesDrawTheirAnimationFrames) {
  // A 6 x 2 picture of three 2 x 2 cells with an animation trailer, in a plain file.
  Bitmap sheet;
  ASSERT_TRUE(sheet.Create(6, 2, 32));
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      const uint32_t value = Code(x, y);
      std::memcpy(sheet.Row(y) + 4 * x, &value, 4);
    }
  }
  const std::vector<uint8_t> file = kvr::tools::AppendAnimationTrailer(
      sheet.FileImage(), 2, 2, kvr::tools::SheetFrames(3, 3, 2, 2, 100));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kvr-gdi-sprite-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "sheet.bmp").string();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }
  GdiSprite sprite;
  LoadRequest request;
  request.name = path;
  ASSERT_TRUE(device_.LoadSprite(&sprite, request));
  std::filesystem::remove_all(folder);
  EXPECT_EQ(sprite.animation.FrameCount(), 3);
  EXPECT_EQ(sprite.blendType, 0);
  sprite.blendType = 10;
  sprite.SetPosition(3, 1);
  ASSERT_TRUE(sprite.Draw(2, 0));
  EXPECT_EQ(PixelOf(backBuffer_, 3, 1), Code(4, 0));
  EXPECT_EQ(PixelOf(backBuffer_, 4, 2), Code(5, 1));
  request.name = (folder / "missing.bmp").string();
  EXPECT_FALSE(device_.LoadSprite(&sprite, request));
}

TEST_F(GdiSpriteTest, ExtremePositionsAndScalesDrawSafely) {
  GdiSprite sprite;
  MakeCoded(sprite, 4, 3);
  const int32_t big = std::numeric_limits<int32_t>::max();
  const int32_t small = std::numeric_limits<int32_t>::min();
  const float scales[] = {1.0f, 1e-6f, 3.0f, 1e30f};
  const Point positions[] = {Point(big - 1, 0), Point(small, small), Point(-3, big - 2),
                             Point(small + 1, 2)};
  for (float scale : scales) {
    for (const Point& p : positions) {
      sprite.SetScale(scale, scale);
      sprite.SetPosition(p.x, p.y);
      EXPECT_TRUE(sprite.Draw(0, GdiSprite::kDrawStill)) << scale;
    }
  }
  Bitmap target, source;
  ASSERT_TRUE(target.Create(4, 4, 32));
  ASSERT_TRUE(source.Create(4, 4, 32));
  EXPECT_TRUE(target.CopyRect(source, big - 1, small + 1, Rect(-big, 0, big, 4)));
}

namespace {

// Pixels with every kind of alpha a blend treats apart: none, whole and in between.
void FillMixed(GdiSprite& sprite, uint32_t seed) {
  for (int32_t y = 0; y < sprite.GetImageHeight(); ++y) {
    for (int32_t x = 0; x < sprite.GetImageWidth(); ++x) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t alphas[] = {0u, 255u, (seed >> 8) & 0xFFu, 128u};
      SetPixel(sprite, x, y, (alphas[(seed >> 20) % 4] << 24) | ((seed >> 4) & 0xFFFFFFu));
    }
  }
}

// The screen after a draw of a `w` x `h` frame at (x0, y0) by the blend rule: the covered part
// of each screen row is one row of the blend, its pairs counted from its first pixel, and keeps
// the bits of `kept` of what the blend gives. `sheet` gives the frame's pixel (u, v).
template <typename SheetPixel>
std::vector<uint32_t> DrawnByTheRule(int type, bool paired, const std::vector<uint32_t>& before,
                                     int32_t screenWidth, int32_t screenHeight, int32_t x0,
                                     int32_t y0, int32_t w, int32_t h, uint32_t color,
                                     SheetPixel sheet, uint32_t kept = 0xFFFFFFFFu) {
  std::vector<uint32_t> after = before;
  const int32_t left = std::max(x0, 0), right = std::min(x0 + w, screenWidth);
  for (int32_t y = std::max(y0, 0); y < std::min(y0 + h, screenHeight) && left < right; ++y) {
    std::vector<uint32_t> s, d;
    for (int32_t x = left; x < right; ++x) {
      s.push_back(sheet(x - x0, y - y0));
      d.push_back(before[static_cast<size_t>(y * screenWidth + x)]);
    }
    const std::vector<uint32_t> row = blendrule::Row(type, paired, s, d, color);
    for (int32_t x = left; x < right; ++x) {
      after[static_cast<size_t>(y * screenWidth + x)] = row[static_cast<size_t>(x - left)] & kept;
    }
  }
  return after;
}

}  // namespace

// A frame of a sheet drawn at every kind of place on the screen, for every type: each screen
// pixel under the frame holds the one-pixel blend of the sheet pixel the test's own arithmetic
// puts there, every other screen pixel is left as it was, and nothing is left locked.
TEST(GdiSpriteDrawTest, FramesOfASheetLandWhereverTheyAreDrawn) {
  constexpr int32_t kW = 20, kH = 12;  // the screen
  const Rect frame(7, 2, 13, 7);       // 6 x 5 out of a 24 x 8 sheet
  constexpr uint32_t kColor = 0x90A06030u;
  GdiGraphics device;
  GdiSprite screen, sheet;
  ASSERT_TRUE(device.Init(kW, kH, 60));
  ASSERT_TRUE(device.CreateSurface(&screen, kW, kH, 32));
  ASSERT_TRUE(device.CreateSurface(&sheet, 24, 8, 32));
  device.SetRenderTarget(&screen);
  FillMixed(sheet, 7u);
  sheet.SetSourceRect(frame);
  sheet.SetColor(ArgbColor(kColor));
  const struct {
    const char* place;
    int32_t x, y;
  } places[] = {
      {"inside", 5, 3},           {"on the left edge", 0, 3},   {"on the right edge", 14, 3},
      {"on the top edge", 5, 0},  {"on the bottom edge", 5, 7}, {"filling a corner", 14, 7},
      {"past the left", -2, 3},   {"past the right", 17, 3},    {"past the top", 5, -3},
      {"past the bottom", 5, 10}, {"past two edges", -3, -2},   {"past the far corner", 16, 9},
      {"one pixel in", -5, 11},   {"beside the screen", 20, 3}, {"above the screen", 0, -5},
  };
  for (int type = 0; type <= ImageEffect::kMaxType; ++type) {
    sheet.blendType = type;
    for (const auto& place : places) {
      SCOPED_TRACE(std::string(place.place) + ", type " + std::to_string(type));
      FillMixed(screen, 99u + static_cast<uint32_t>(type));
      std::vector<uint32_t> before;
      for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) before.push_back(PixelOf(screen, x, y));
      }
      sheet.SetPosition(place.x, place.y);
      ASSERT_TRUE(sheet.Draw(0, GdiSprite::kDrawStill));
      EXPECT_FALSE(sheet.Image().GetBitmap().GetLock().IsLocked());
      EXPECT_FALSE(screen.Image().GetBitmap().GetLock().IsLocked());
      const std::vector<uint32_t> drawn = DrawnByTheRule(
          type, /*paired=*/true, before, kW, kH, place.x, place.y, frame.Width(), frame.Height(),
          kColor,
          [&](int32_t u, int32_t v) { return PixelOf(sheet, frame.left + u, frame.top + v); });
      int32_t wrong = 0;
      for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
          const uint32_t expected = drawn[static_cast<size_t>(y * kW + x)];
          if (PixelOf(screen, x, y) != expected && ++wrong <= 3) {
            ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                          << PixelOf(screen, x, y) << ", not " << expected;
          }
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Sprite-sized rows start at any column: cells of none to five whole vector blocks, with and
// without a part block (rows of up to four whole blocks have loops of their own), drawn at each
// of the first 17 columns of a screen whose rows fall at different places within a cache
// line, for every blend type the rows blend in place. Each covered pixel holds the one-pixel
// blend, and the pixels beside the row (in the blocks the row shares) keep their values.
TEST(GdiSpriteDrawTest, CellsBlendAlikeAtEveryColumn) {
  constexpr int32_t kW = 100, kH = 6;  // 400-byte rows: each row starts elsewhere in its line
  constexpr uint32_t kColor = 0xA0306090u;
  GdiGraphics device;
  GdiSprite screen, sheet;
  ASSERT_TRUE(device.Init(kW, kH, 60));
  ASSERT_TRUE(device.CreateSurface(&screen, kW, kH, 32));
  ASSERT_TRUE(device.CreateSurface(&sheet, 4 * 48, 4, 32));
  device.SetRenderTarget(&screen);
  FillMixed(sheet, 3u);
  sheet.SetColor(ArgbColor(kColor));
  for (int type = 0; type < PixelRows::kBlendTypeCount; ++type) {
    sheet.blendType = type;
    for (int32_t width : {48, 47, 40, 33, 64, 16, 9, 80, 71}) {
      const Rect frame(type % 2 * 48, 0, type % 2 * 48 + width, 4);
      sheet.SetSourceRect(frame);
      for (int32_t x = 0; x <= 16; ++x) {
        SCOPED_TRACE("type " + std::to_string(type) + ", width " + std::to_string(width) +
                     ", column " + std::to_string(x));
        FillMixed(screen, 11u + static_cast<uint32_t>(x));
        std::vector<uint32_t> before;
        for (int32_t y = 0; y < kH; ++y) {
          for (int32_t i = 0; i < kW; ++i) before.push_back(PixelOf(screen, i, y));
        }
        sheet.SetPosition(x, 1);
        ASSERT_TRUE(sheet.Draw(0, GdiSprite::kDrawStill));
        const std::vector<uint32_t> drawn =
            DrawnByTheRule(type, /*paired=*/true, before, kW, kH, x, 1, width, 4, kColor,
                           [&](int32_t u, int32_t v) { return PixelOf(sheet, frame.left + u, v); });
        int32_t wrong = 0;
        for (int32_t y = 0; y < kH; ++y) {
          for (int32_t i = 0; i < kW; ++i) {
            const uint32_t expected = drawn[static_cast<size_t>(y * kW + i)];
            if (PixelOf(screen, i, y) != expected && ++wrong <= 3) {
              ADD_FAILURE() << "pixel " << i << "," << y << " is " << std::hex
                            << PixelOf(screen, i, y) << ", not " << expected;
            }
          }
        }
        ASSERT_EQ(wrong, 0);
      }
    }
  }
}

namespace {

// A stored pixel as a word: 32-bit pixels whole, 24-bit ones as 0x00RRGGBB.
uint32_t StoredPixel(const Bitmap& bitmap, int32_t x, int32_t y) {
  const int32_t bytes = bitmap.BitsPerPixel() / 8;
  uint32_t value = 0;
  std::memcpy(&value, bitmap.Row(y) + bytes * x, static_cast<size_t>(bytes));
  return value;
}

std::vector<uint32_t> StoredPixels(const Bitmap& bitmap) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    for (int32_t x = 0; x < bitmap.Width(); ++x) pixels.push_back(StoredPixel(bitmap, x, y));
  }
  return pixels;
}

void FillBytes(Bitmap& bitmap, uint32_t seed) {
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    for (int32_t x = 0; x < bitmap.RowBytes(); ++x) {
      seed = seed * 1103515245u + 12345u;
      bitmap.Row(y)[x] = static_cast<uint8_t>(seed >> 16);
    }
  }
}

}  // namespace

// Sprites that the blend in place must leave to the blend through locks, for every type it
// takes: each screen pixel afterwards holds what the test's own rule gives from the pixels
// before. A picture or screen stored without an alpha channel is read as opaque, and such a
// screen keeps no alpha byte; a sprite drawn onto its own picture draws nothing (the picture
// cannot be locked twice), nor does one whose picture is locked; a locked screen draws nothing
// and fails.
TEST(GdiSpriteDrawTest, SpritesTheInPlaceBlendCannotTakeKeepTheirRules) {
  enum class Held { kNothing, kScreen, kPicture };
  const struct {
    const char* name;
    int32_t screenBits;
    bool screenAlpha, pictureAlpha, ontoItself;
    Held held;
    bool draws;
  } cases[] = {
      {"a picture without alpha", 32, true, false, false, Held::kNothing, true},
      {"a screen without alpha", 32, false, true, false, Held::kNothing, true},
      {"a 24-bit screen", 24, false, true, false, Held::kNothing, true},
      {"a picture drawn onto itself", 32, true, true, true, Held::kNothing, false},
      {"a locked screen", 32, true, true, false, Held::kScreen, false},
      {"a locked picture", 32, true, true, false, Held::kPicture, false},
  };
  constexpr uint32_t kColor = 0x90A06030u;
  const Rect frame(1, 1, 6, 5);  // 5 x 4 out of the 8 x 6 sheet
  const Point at(3, 2);          // onto its own picture, overlapping the frame
  for (const auto& c : cases) {
    for (int type = 0; type < PixelRows::kBlendTypeCount; ++type) {
      SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
      GdiGraphics device;
      GdiSprite screen, sheet;
      ASSERT_TRUE(device.Init(12, 8, 60));
      ASSERT_TRUE(device.CreateSurface(&screen, 12, 8, c.screenBits));
      ASSERT_TRUE(device.CreateSurface(&sheet, 8, 6, 32));
      FillMixed(sheet, 5u + static_cast<uint32_t>(type));
      if (c.screenBits == 32) {
        FillMixed(screen, 77u + static_cast<uint32_t>(type));
      } else {
        FillBytes(screen.Image().GetBitmap(), 77u);
      }
      const auto dropAlpha = [](GdiSprite& sprite) {
        ASSERT_TRUE(sprite.Image().GetBitmap().GetPixelFormat().Set(32, 0, 0x00FF0000u, 0x0000FF00u,
                                                                    0x000000FFu));
      };
      if (c.screenBits == 32 && !c.screenAlpha) dropAlpha(screen);
      if (!c.pictureAlpha) dropAlpha(sheet);
      GdiSprite& target = c.ontoItself ? sheet : screen;
      device.SetRenderTarget(&target);
      sheet.blendType = type;
      sheet.SetColor(ArgbColor(kColor));
      sheet.SetSourceRect(frame);
      sheet.SetPosition(at.x, at.y);

      const Bitmap& to = target.Image().GetBitmap();
      const std::vector<uint32_t> before = StoredPixels(to);
      std::vector<uint32_t> expected = before;
      if (c.draws) {
        // Read as the blend reads them: without an alpha channel, opaque; pictures that are
        // not both 32-bit ARGB (the screen alone for type 3, which reads no picture) blend
        // pixel by pixel, and a screen without alpha keeps none.
        std::vector<uint32_t> read = before;
        for (uint32_t& pixel : read) pixel |= c.screenAlpha ? 0u : 0xFF000000u;
        expected = DrawnByTheRule(
            type, c.screenAlpha && (c.pictureAlpha || type == 3), read, to.Width(), to.Height(),
            at.x, at.y, frame.Width(), frame.Height(), kColor,
            [&](int32_t u, int32_t v) {
              const uint32_t pixel = PixelOf(sheet, frame.left + u, frame.top + v);
              return c.pictureAlpha ? pixel : pixel | 0xFF000000u;
            },
            c.screenAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu);
        for (size_t i = 0; i < expected.size(); ++i) {
          // Left as read: not covered, and holding the bytes it held.
          if (expected[i] == read[i]) expected[i] = before[i];
        }
      }

      bool drawn;
      if (c.held == Held::kNothing) {
        drawn = sheet.Draw(0, GdiSprite::kDrawStill);
      } else {
        GdiSprite& locked = c.held == Held::kScreen ? screen : sheet;
        BitmapLockGuard hold(&locked.Image().GetBitmap(), Rect());
        ASSERT_TRUE(hold.IsLocked());
        drawn = sheet.Draw(0, GdiSprite::kDrawStill);
      }
      EXPECT_EQ(drawn, c.held != Held::kScreen);
      const std::vector<uint32_t> after = StoredPixels(to);
      int32_t wrong = 0;
      for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != expected[i] && ++wrong <= 3) {
          ADD_FAILURE() << "pixel " << i % static_cast<size_t>(to.Width()) << ","
                        << i / static_cast<size_t>(to.Width()) << " is " << std::hex << after[i]
                        << ", not " << expected[i];
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

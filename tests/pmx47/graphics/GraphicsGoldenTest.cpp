// Pictures drawn by the OpenGL device (llvmpipe through EGL, no display) compared with stored
// golden frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/video/PngFrameSink.h"
#include "platform/video/PngWriter.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/DeviceScreenCapture.h"
#include "pmx47/graphics/Sprite.h"
#include "pmx47/graphics/Texture.h"
#include "tests/platform/video/GoldenImage.h"
#include "tests/pmx47/graphics/ArgbPicture.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr const char* kGolden = "tests/pmx47/graphics/golden";

// Each test runs the same path: Create, LoadPicture, Attach, draw, then Present to get the pixels
// back. The sprites and textures are locals of the test body, so they are destroyed while
// graphics_ still exists.
class GraphicsGoldenTest : public ::testing::Test {
 protected:
  // A failed ASSERT_TRUE returns from this helper only; the calling test body carries on with its
  // next statement.
  void Create(int32_t width, int32_t height) {
    graphics_.SetFrameSink(&sink_);
    ASSERT_TRUE(graphics_.Create(nullptr, width, height, 32, 0xF08, -1))
        << "the OpenGL tests need an offscreen EGL context (Mesa libegl-mesa0 and "
           "libgl1-mesa-dri; no display is needed): "
        << graphics_.error.message;
  }

  // A picture from 32-bit pixels, loaded as a file would be.
  void LoadPicture(Texture* texture, uint32_t w, uint32_t h, const std::vector<uint32_t>& argb) {
    graphics_testing::LoadArgbPicture(graphics_, texture, w, h, argb);
  }

  // The texture has to be set before FitToImage, which takes the quad's size from it: a 2 x 2
  // picture at scale 6 then covers 12 x 12 pixels.
  void Attach(Sprite* sprite, Texture* texture) {
    ASSERT_TRUE(graphics_.AttachSprite(sprite));
    sprite->SetTexture(0, texture);
    ASSERT_TRUE(sprite->FitToImage());
    ASSERT_TRUE(sprite->ResetTexCoords());
  }

  // This uses EXPECT_TRUE because the ASSERT macros need a function returning void. A failed
  // present is therefore recorded, and the sink's last frame is still returned.
  video::testing::Image Present() {
    EXPECT_TRUE(graphics_.Present(false, Rect()));
    return video::testing::Image{sink_.width(), sink_.height(), sink_.lastFrame()};
  }

  // A checkerboard background so that blending shows.
  void Background() {
    Sprite cell;
    ASSERT_TRUE(graphics_.AttachSprite(&cell));
    cell.SetBlendMode(kBlendCopyDiffuse);
    cell.SetSize(8, 8);
    for (int32_t y = 0; y < graphics_.BackBufferHeight(); y += 8) {
      for (int32_t x = 0; x < graphics_.BackBufferWidth(); x += 8) {
        // The parity of the cell's column plus row picks the shade: (0, 0) gives 0 and is light,
        // (8, 0) gives 1 and is dark, (8, 8) gives 2 and is light again.
        cell.SetColor(-1, ((x + y) / 8) % 2 ? 0xFF404040 : 0xFFC0C0C0);
        cell.SetPosition(static_cast<float>(x), static_cast<float>(y));
        ASSERT_TRUE(cell.Draw(0, Sprite::kKeepAnimation));
      }
    }
  }

  DGraphics graphics_;
  video::PngFrameSink sink_;
};

// Draws presets 0 to 12 in rows of four, 16 pixels apart, over the checkerboard. Each 12-pixel
// quad starts 2 pixels into its 16-pixel slot, which leaves background showing around it for the
// last three probes.
TEST_F(GraphicsGoldenTest, ThirteenPresetsOnASmallTexture) {
  Create(64, 64);
  Texture texture;
  // Opaque red, half-transparent green, transparent blue, three-quarter white.
  LoadPicture(&texture, 2, 2, {0xFFFF0000, 0x8000FF00, 0x000000FF, 0xC0FFFFFF});
  graphics_.BeginScene();
  Background();
  Sprite sprite;
  Attach(&sprite, &texture);
  sprite.SetScale(6, 6);  // 12 x 12 quads, point filtered
  // With the centre at the top-left corner, scaling grows the quad right and down from its
  // position, so the probes can be worked out from the position alone.
  sprite.SetCenter(0, 0);
  // The four corners differ in colour and in alpha, so a preset that uses the vertex colour gives
  // a different picture from one that ignores it.
  sprite.SetColor(0, 0xFFFFFF00);
  sprite.SetColor(1, 0x80FF00FF);
  sprite.SetColor(2, 0xFF00FFFF);
  sprite.SetColor(3, 0x40FFFFFF);
  for (int32_t preset = 0; preset <= 12; ++preset) {
    sprite.SetBlendMode(preset);
    // Preset 10 lands in column 2, row 2, at (34, 34). Its probe at (35, 44) is 1 pixel in and 10
    // down, in the lower left quarter, which shows the third texel.
    sprite.SetPosition(static_cast<float>((preset % 4) * 16 + 2),
                       static_cast<float>((preset / 4) * 16 + 2));
    ASSERT_TRUE(sprite.Draw(0, Sprite::kKeepAnimation)) << preset;
  }
  graphics_.EndScene();
  video::testing::Image image = Present();
  video::testing::ExpectMatchesGolden(
      image, kGolden, "presets",
      {{2, 2, 0xFF0000, 0, "preset 0 shows the texture as it is: its opaque red texel"},
       {2 * 16 + 3, 2 * 16 + 12, 0x0000FF, 0,
        "preset 10 copies the texture: its transparent blue texel replaces the background"},
       {0, 0, 0xC0C0C0, 0, "the light square of the checkerboard left of the first sprite"},
       {9, 1, 0x404040, 0, "the dark square above the sprites"},
       {15, 15, 0xC0C0C0, 0, "between the sprites"}});
}

TEST_F(GraphicsGoldenTest, PresetNineInvertsTheTextureUnderWhite) {
  Create(16, 16);
  Texture texture;
  LoadPicture(&texture, 1, 1, {0xFF20C060});
  Sprite sprite;
  Attach(&sprite, &texture);
  sprite.SetBlendMode(kBlendSubtract);
  sprite.SetScale(16, 16);
  sprite.SetCenter(0, 0);
  graphics_.Clear(0xFF000000, DGraphics::kClearTarget);
  ASSERT_TRUE(sprite.Draw(0, Sprite::kKeepAnimation));
  video::testing::Image image = Present();
  // Each channel is 0xFF minus the texel's: 0x20 gives 0xDF, 0xC0 gives 0x3F and 0x60 gives 0x9F.
  EXPECT_EQ(image.Argb(8, 8), 0xFFDF3F9Fu);
}

// The picture differs between left and right, so a mirrored or turned sprite can be told from an
// upright one. The centre is left at its default here.
TEST_F(GraphicsGoldenTest, SpriteTransforms) {
  Create(96, 64);
  Texture texture;
  std::vector<uint32_t> arrow(16 * 8, 0xFF2060C0);
  for (uint32_t x = 0; x < 16; ++x) arrow[3 * 16 + x] = arrow[4 * 16 + x] = 0xFFFFFF00;
  // The tip is written after the yellow stripe and replaces its last pixel in rows 3 and 4, which
  // keeps column 15 red from top to bottom.
  for (uint32_t y = 0; y < 8; ++y) arrow[y * 16 + 15] = 0xFFFF0000;  // the tip
  LoadPicture(&texture, 16, 8, arrow);
  graphics_.Clear(0xFF000000, DGraphics::kClearTarget);
  Sprite sprite;
  Attach(&sprite, &texture);
  sprite.SetBlendMode(kBlendTexture);
  struct Pose {
    float x, y, degrees, sx, sy;
  };
  const Pose poses[] = {{4, 4, 0, 1, 1},   {28, 4, 90, 1, 1}, {52, 8, 30, 1, 1},
                        {4, 36, 0, -1, 1}, {28, 36, 0, 2, 2}, {68, 36, 45, 2, 1}};
  // The one sprite keeps its state between draws, so position, rotation and scale are all set for
  // each pose. The mirrored pose still covers columns 4 to 19; only its tip moves, from column 19
  // to column 4.
  for (const Pose& p : poses) {
    sprite.SetPosition(p.x, p.y);
    sprite.SetRotation(p.degrees);
    sprite.SetScale(p.sx, p.sy);
    ASSERT_TRUE(sprite.Draw(0, Sprite::kKeepAnimation));
  }
  video::testing::Image image = Present();
  video::testing::ExpectMatchesGolden(
      image, kGolden, "sprite_transforms",
      {{4 + 15, 4, 0xFF0000, 0, "unrotated: the tip's column on the right"},
       {4 + 15, 4 + 7, 0xFF0000, 0, "unrotated: the tip's column ends with the picture"},
       {4, 4, 0x2060C0, 0, "unrotated: the body at the top-left corner"},
       {4, 36, 0xFF0000, 0, "mirrored: the tip on the left"},
       {2, 2, 0x000000, 0, "the cleared frame outside every pose"}});
}

TEST_F(GraphicsGoldenTest, CaptureAndThumbnailOfTheFrame) {
  Create(160, 120);
  Texture texture;
  std::vector<uint32_t> pixels(4 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // The largest product, 11 times 0x151A2B, is 0xE81FD9. It fits in 24 bits, so the opaque alpha
    // is never disturbed.
    pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x151A2B);
  }
  LoadPicture(&texture, 4, 3, pixels);
  Sprite sprite;
  Attach(&sprite, &texture);
  sprite.SetBlendMode(kBlendTexture);
  sprite.SetFilters(0, video::filter::kLinear, video::filter::kLinear, video::filter::kNone);
  // The 4 x 3 picture at scale 40 fills the 160 x 120 frame exactly.
  sprite.SetScale(40, 40);
  sprite.SetCenter(0, 0);
  sprite.SetPosition(0, 0);
  graphics_.Clear(0xFF000000, DGraphics::kClearTarget);
  ASSERT_TRUE(sprite.Draw(0, Sprite::kKeepAnimation));

  GameSystem system;
  DeviceScreenCapture capture(&graphics_);
  system.SetScreenCapture(&capture);
  system.captureRequest.requested = true;
  // The capture is served before Present, so its bytes can be compared with the frame the sink
  // receives afterwards.
  system.CapturePending();
  EXPECT_FALSE(system.captureRequest.requested);
  ASSERT_EQ(capture.picture.Width(), 160);
  ASSERT_EQ(capture.thumbnail.Width(), 80);
  ASSERT_EQ(capture.thumbnail.Height(), 60);
  video::testing::Image thumbnail{80, 60, std::vector<uint8_t>(80 * 60 * 4)};
  // Widens the thumbnail's three bytes per pixel to the four that Image holds, with an opaque
  // alpha.
  for (int32_t y = 0; y < 60; ++y) {
    for (int32_t x = 0; x < 80; ++x) {
      const uint8_t* p = capture.thumbnail.Row(y) + x * 3;
      uint8_t* q = &thumbnail.bgra[(y * 80 + x) * 4];
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
      q[3] = 255;
    }
  }
  video::testing::Image frame = Present();
  // Pixel (90, 70) lies off the middle of its texel cell, so linear filtering blends it. The
  // captured bytes run blue, green, red and are joined into 0xRRGGBB to match Argb without its
  // alpha.
  const uint8_t* captured = capture.picture.Row(70) + 90 * 3;
  EXPECT_EQ(frame.Argb(90, 70) & 0xFFFFFF,
            static_cast<uint32_t>(captured[0] | (captured[1] << 8) | (captured[2] << 16)));
  // A thumbnail pixel shows the frame at twice its place: the middle of a 40-pixel texel cell
  // there has the texel's colour (texel i is i times 0x151A2B).
  const auto texel = [](uint32_t i) { return (i * 0x151A2Bu) & 0xFFFFFFu; };
  // Thumbnail pixel (50, 30) stands for frame pixel (100, 60), which is in column 2, row 1 of the
  // texels: 1 * 4 + 2 = 6.
  video::testing::ExpectMatchesGolden(thumbnail, kGolden, "thumbnail",
                                      {{10, 10, texel(0), 4, "texel 0"},
                                       {30, 10, texel(1), 4, "texel 1"},
                                       {50, 30, texel(6), 4, "texel 6, second row"}});
}

// Files 0000 to 0004 exist beforehand, so the next free number is 5. Three requests follow: a
// screenshot without a folder, one with a folder, and a capture without a screenshot.
TEST_F(GraphicsGoldenTest, ScreenshotsTakeTheNextFreeNumber) {
  Create(32, 24);
  graphics_.Clear(0xFF808080, DGraphics::kClearTarget);
  TempFolder folder;
  for (int i = 0; i < 5; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "ScreenShot%04d.bmp", i);
    std::ofstream(folder / name) << "x";
  }
  GameSystem system;
  DeviceScreenCapture capture(&graphics_);
  system.SetScreenCapture(&capture);
  system.captureRequest.screenshot = true;
  system.captureRequest.requested = true;
  system.CapturePending();  // no screenshot folder: dropped
  EXPECT_FALSE(system.captureRequest.requested);
  EXPECT_FALSE(std::filesystem::exists(folder / "ScreenShot0005.bmp"));
  system.dataFolders.screenshotFolder = folder.Path();
  // Both flags are set again, so this request does not depend on what the dropped one left behind.
  system.captureRequest.screenshot = true;
  system.captureRequest.requested = true;
  system.CapturePending();
  EXPECT_TRUE(std::filesystem::exists(folder / "ScreenShot0005.bmp"));
  EXPECT_FALSE(system.captureRequest.screenshot);
  // Only the plain request is raised this time, so no file 0006 may appear.
  system.captureRequest.requested = true;
  system.CapturePending();
  EXPECT_FALSE(std::filesystem::exists(folder / "ScreenShot0006.bmp"));
  // The frame was cleared to a grey with 0x80 in all three colour channels, so the byte order does
  // not matter here.
  EXPECT_EQ(capture.thumbnail.Row(10)[0], 0x80);
}

}  // namespace

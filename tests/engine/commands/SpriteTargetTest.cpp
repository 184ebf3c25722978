// Render targets, capture, user-folder images, copies and the averaging shrink, on both drawing
// devices.
#include <gtest/gtest.h>

#include "tests/engine/commands/SpriteTestFixture.h"
#include "tests/support/DeathMessage.h"

namespace {

// Runs assembled scripts that draw into, copy between, save and capture sprites, then checks
// colours read back from the last frame presented. The test parameter picks the device, true for
// GDI and false for Direct3D. A test first writes its pictures, then selects the device, then runs
// its script, and the script has to present a frame before any pixel can be compared. The death
// tests run on GDI alone and check the message and exit code with which the engine ends.
class SpriteTargetTest : public SpriteCommandTest, public ::testing::WithParamInterface<bool> {
 protected:
  // A 4 by 4 picture of four 2 by 2 blocks: top-left half red and half black (columns), top
  // right green, bottom left blue, bottom right white and grey in a checker.
  void WriteBlocks() {
    const uint32_t r = 0xFFFF0000, k = 0xFF000000, g = 0xFF00FF00, b = 0xFF0000FF, w = 0xFFFFFFFF,
                   s = 0xFF808080;
    // Pixels go row by row from the top. White and grey swap places between the last two rows, so
    // that block's average needs all four of its pixels.
    WritePicture("blocks.bmp", 4, 4, {r, k, g, g, r, k, g, g, b, b, w, s, b, b, s, w});
  }
  // Alpha is masked off, so the tests compare colour only.
  uint32_t Rgb(uint32_t x, uint32_t y) const { return LastFrame().Argb(x, y) & 0xFFFFFFu; }
};

std::string ParamName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Gdi" : "Direct3D";
}

// Compares channel by channel, since a difference of the packed values would mix the channels. The
// two levels absorb rounding: 0x7F and 0x80 both pass for half of 255.
void ExpectNear(uint32_t actual, uint32_t expected, const char* what) {
  for (int c = 0; c < 3; ++c) {
    const int a = static_cast<int>((actual >> (8 * c)) & 0xFF);
    const int e = static_cast<int>((expected >> (8 * c)) & 0xFF);
    EXPECT_NEAR(a, e, 2) << what << std::hex << " actual " << actual << " expected " << expected;
  }
}

TEST_P(SpriteTargetTest, BltAveragesBlocksIntoTheDestination) {
  WriteBlocks();
  Use(GetParam());
  // The second Blt below reports an error. The script has to go on past it to reach PresentFrame,
  // or there would be no frame to check.
  Runtime().startupComplete = true;
  Runtime().continueAfterError = true;
  // Only the first Blt may change dst: the pixels checked below are its averages, so the two
  // copies after it must leave them alone.
  Run(R"(
sprite src, dst
Sprite.Load(src, "blocks.bmp")
Sprite.CreateRenderTarget(dst, 2, 2, false, true)
Sprite.Blt(dst, src, 0, 0, 2, 2, 0, 0, 4, 4)
Sprite.Blt(dst, src, 0, 0, 8, 8, 0, 0, 4, 4)
Sprite.Blt(dst, src, 0, 0, 2, 2, -4, 0, 900, 4)
Sprite.SetBlendMode(dst, 10)
Sprite.SetPos(dst, 10, 10)
Sprite.Draw(dst, false, false, false, 0)
Sprite.PresentFrame(false)
)");
  ASSERT_EQ(sink.frames(), 1u);
  // Two red and two black pixels give 255 / 2 = 127.5, so 0x7F.
  ExpectNear(Rgb(10, 10), 0x7F0000, "red and black");
  ExpectNear(Rgb(11, 10), 0x00FF00, "green");
  ExpectNear(Rgb(10, 11), 0x0000FF, "blue");
  // Two white and two grey pixels give (255 + 128) / 2 = 191.5, so 0xBF.
  ExpectNear(Rgb(11, 11), 0xBFBFBF, "white and grey");
  // The enlarging copy reported its message; the copy outside the source image did nothing.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
}

TEST_P(SpriteTargetTest, DrawingIntoARenderTargetAndBack) {
  WriteTwoFrameAnimation();
  Use(GetParam());
  // The uninterruptible flag is needed because the render target statements end the engine without
  // the system lock. The saved target is set again before the target sprite is drawn, so that this
  // draw lands on the screen.
  Run(R"(
.flags uninterruptible
sprite saved, target, sp
Sprite.GetRenderTarget(saved)
Sprite.CreateRenderTarget(target, 16, 16, true, true)
Sprite.SetRenderTarget(target)
Sprite.Load(sp, "anim.bmp")
Sprite.SetPos(sp, 2, 2)
Sprite.Draw(sp, false, false, false, 0)
Sprite.SetRenderTarget(saved)
Sprite.ReleaseRenderTarget(target)
Sprite.SetBlendMode(target, 10)
Sprite.SetPos(target, 20, 20)
Sprite.Draw(target, false, false, false, 0)
Sprite.PresentFrame(false)
)");
  ASSERT_EQ(sink.frames(), 1u);
  // The picture landed in the target at (2, 2), the target on the screen at (20, 20); the
  // picture itself was never drawn on the screen.
  ExpectNear(Rgb(23, 24), 0xFF0000, "target");
  // Picture pixel (1, 2) lies at (3, 4) in the target and so at (23, 24) on the screen. Red at (3,
  // 4) here would mean the first draw had missed the target.
  ExpectNear(Rgb(3, 4), 0x000000, "screen");
}

// Saved images go where the file statements' files go: the game folder (without engine option 5,
// whatever user folder the start-up file names).
TEST_P(SpriteTargetTest, SavedImageLoadsBackFromTheGameFolder) {
  WriteBlocks();
  Use(GetParam());
  // Each failed step returns its own number. The missing file is tried first, while back is still
  // empty, to show that a failed load leaves it detached.
  EXPECT_EQ(Run(R"(
sprite src, copy, back
Sprite.Load(src, "blocks.bmp")
Sprite.CreateRenderTarget(copy, 4, 4, false, true)
Sprite.CopyRect(copy, src, 0, 0, 4, 4, 0, 0, 4, 4)
if (!bool(Sprite.SaveImage(copy, "shot%d.bmp", 1))) { return 1 }
if (bool(Sprite.LoadFromUserFolder(back, true, "none.bmp"))) { return 2 }
if (!bool(Sprite.IsDetached(back))) { return 3 }
if (!bool(Sprite.LoadFromUserFolder(back, true, "shot1.bmp"))) { return 4 }
Sprite.SetBlendMode(back, 10)
Sprite.Draw(back, false, false, false, 0)
Sprite.PresentFrame(false)
return 0
)"),
            0);
  EXPECT_TRUE(std::filesystem::exists(folder / "shot1.bmp"));
  EXPECT_FALSE(std::filesystem::exists(folder / "user" / "shot1.bmp"));
  ExpectNear(Rgb(0, 0), 0xFF0000, "loaded back");
  ExpectNear(Rgb(2, 0), 0x00FF00, "loaded back");
}

TEST_P(SpriteTargetTest, CaptureScreenCopiesTheBackBuffer) {
  WriteBlocks();
  Use(GetParam());
  // The capture comes before the first PresentFrame, so it has to read what is drawn but not yet
  // shown.
  Run(R"(
sprite sp, cap
Sprite.Load(sp, "blocks.bmp")
Sprite.SetBlendMode(sp, 10)
Sprite.Draw(sp, false, false, false, 0)
Sprite.CreateRenderTarget(cap, 0, 0, false, true)
Sprite.CaptureScreen(cap)
Sprite.PresentFrame(true)
Sprite.SetBlendMode(cap, 10)
Sprite.SetPos(cap, 20, 20)
Sprite.Draw(cap, false, false, false, 0)
Sprite.PresentFrame(false)
)");
  // The pixels below come from the second frame, where the captured copy is drawn at (20, 20).
  ASSERT_EQ(sink.frames(), 2u);
  ExpectNear(Rgb(20, 20), 0xFF0000, "captured red");
  ExpectNear(Rgb(22, 20), 0x00FF00, "captured green");
  ExpectNear(Rgb(20, 22), 0x0000FF, "captured blue");
}

INSTANTIATE_TEST_SUITE_P(BothModes, SpriteTargetTest, ::testing::Values(false, true), ParamName);

using SpriteTargetDeathTest = SpriteCommandTest;

TEST_F(SpriteTargetDeathTest, NamesLeavingTheUserFolderEndTheEngine) {
  UseGdi();
  const struct {
    const char* name;
    const char* message;
  } names[] = {{"../x.bmp", "ユーザーフォルダの外を指すファイル名です[ ../x.bmp ]"},
               {"C:x.bmp", "フルパスを指定してはいけません"},
               {"/tmp/x.bmp", "ユーザーフォルダの外を指すファイル名です[ /tmp/x.bmp ]"}};
  for (const auto& c : names) {
    // The statement runs in a child process, so the engine's exit doesn't end the test run and the
    // next name can be tried.
    EXPECT_EXIT(Run(std::string("sprite sp\nSprite.SaveImage(sp, \"") + c.name + "\")\n"),
                ::testing::ExitedWithCode(255), RuntimeErrorFired(c.message))
        << c.name;
    EXPECT_EXIT(
        Run(std::string("sprite sp\nSprite.LoadFromUserFolder(sp, true, \"") + c.name + "\")\n"),
        ::testing::ExitedWithCode(255), RuntimeErrorFired(c.message))
        << c.name;
  }
}

TEST_F(SpriteTargetDeathTest, RenderTargetStatementsNeedTheSystemLock) {
  UseGdi();
  EXPECT_EXIT(Run("sprite sp\nSprite.GetRenderTarget(sp)\n"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("システムロックされていません"));
}

// The last argument, false, asks for a target without a texture. GDI mode must still create it,
// without a message.
TEST_F(SpriteCommandTest, TargetWithoutTextureIsRefusedOnlyInDirect3DMode) {
  UseGdi();
  EXPECT_EQ(Run("sprite sp\nSprite.CreateRenderTarget(sp, 8, 8, true, false)\n"
                "if (bool(Sprite.IsDetached(sp))) { return 1 }\nreturn 0\n"),
            0);
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace

// Sprite statements run from assembled scripts on both drawing devices: loading, frame queries,
// drawing (compared with stored frames), number drawing, list loading, release ranges and the
// load-error boxes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/commands/SpriteMessages.h"
#include "engine/commands/SpriteObject.h"
#include "platform/os/CodePage.h"
#include "platform/video/RecordingDevice.h"
#include "tests/engine/commands/SpriteTestFixture.h"
#include "tests/support/DeathMessage.h"
#include "tools/PackWriter.h"

namespace {

constexpr const char* kGolden = "tests/engine/commands/golden";

class SpriteModeTest : public SpriteCommandTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool GdiMode() const { return GetParam(); }
  const char* ModeName() const { return GdiMode() ? "gdi" : "d3d"; }
};

std::string ParamName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Gdi" : "Direct3D";
}

TEST_P(SpriteModeTest, FrameQueriesReadTheTwoFrameAnimation) {
  WriteTwoFrameAnimation();
  Use(GdiMode());
  EXPECT_EQ(Run(R"(
sprite sp
int x, y
point p
rect r
if (!bool(Sprite.Load(sp, "anim.bmp"))) { return 1 }
if (int(Sprite.GetFrameCount(sp)) != 2) { return 2 }
Sprite.GetFrameOffset(sp, 1, x, y)
if (x != -5 || y != 3) { return 3 }
Sprite.GetFrameSourcePos(sp, 1, x, y)
if (x != 8 || y != 0) { return 4 }
Sprite.GetFrameSize(sp, x, y)
if (x != 8 || y != 8) { return 5 }
if (int(Sprite.GetFrameInt(sp, 1)) != 42) { return 6 }
if (!bool(Sprite.GetFrameFlag(sp, 1))) { return 7 }
if (bool(Sprite.GetFrameFlag(sp, 0))) { return 8 }
if (float(Sprite.GetFrameFloat(sp, 1)) != 2.5) { return 9 }
Sprite.GetFrameRect(sp, 1, r)
if (r.left != -5 || r.top != 3 || r.right != 3 || r.bottom != 11) { return 11 }
Sprite.GetFrameSourceRect(sp, 1, r)
if (r.left != 8 || r.top != 0 || r.right != 16 || r.bottom != 8) { return 12 }
Sprite.SetFrameRange(sp, 1, 1)
Sprite.GetFrameRange(sp, x, y)
if (x != 1 || y != 1) { return 13 }
p.x = 0
p.y = 9
Sprite.SetFrameRangePoint(sp, p)
Sprite.GetFrameRangePoint(sp, p)
if (p.x != 0 || p.y != 1) { return 14 }
Sprite.Draw(sp, true, false, true, 1)
if (int(Sprite.GetCurrentFrame(sp)) != 1) { return 15 }
Sprite.GetFrameOffsetPoint(sp, 1, p)
if (p.x != -5 || p.y != 3) { return 16 }
return 0
)"),
            0);
  EXPECT_EQ(Runtime().stateStack.current.resultString, "");
}

TEST_P(SpriteModeTest, FrameStringAndFileName) {
  WriteTwoFrameAnimation();
  std::filesystem::create_directories(folder / "sub");
  std::filesystem::copy_file(folder / "anim.bmp", folder / "sub" / "anim.bmp");
  Use(GdiMode());
  Run(R"(
sprite sp
Sprite.Load(sp, "anim.bmp")
Sprite.GetFrameString(sp, 1)
)");
  EXPECT_EQ(Runtime().stateStack.current.resultString, "two");
  Run(R"(
sprite sp
Sprite.Load(sp, "sub/anim.bmp")
Sprite.GetFileName(sp)
)");
  EXPECT_EQ(Runtime().stateStack.current.resultString, "anim.bmp");
}

// One script, drawn by each device and compared with that device's stored frame: a colour
// rectangle as the background, frames 0 and 1 (with its offset), a doubled frame, a rotation
// about the centre and a half-transparent copy.
TEST_P(SpriteModeTest, DrawFlagsColoursRotationAndScaleMatchTheStoredFrame) {
  WriteTwoFrameAnimation();
  Use(GdiMode());
  EXPECT_EQ(Run(R"(
sprite bg, sp
Sprite.CreateRenderTarget(bg, 0, 0, false, false)
Sprite.SetColor(bg, -1, 255, 40, 40, 80)
Sprite.Draw(bg, false, false, false, 0)
Sprite.Load(sp, "anim.bmp")
Sprite.SetPos(sp, 4, 4)
Sprite.Draw(sp, true, false, true, 0)
Sprite.SetPos(sp, 24, 4)
Sprite.Draw(sp, true, true, true, 1)
Sprite.SetPos(sp, 4, 20)
Sprite.SetScale(sp, 2.0, 2.0)
Sprite.Draw(sp, true, false, true, 0)
Sprite.SetScale(sp, 1.0, 1.0)
Sprite.SetCenter(sp, 4, 4)
Sprite.SetRotation(sp, 90.0)
Sprite.SetPos(sp, 40, 20)
Sprite.Draw(sp, false, false, false, 0)
Sprite.SetRotation(sp, 0.0)
Sprite.SetColor(sp, -1, 128, 255, 255, 255)
Sprite.SetPos(sp, 48, 36)
Sprite.Draw(sp, false, false, false, 0)
Sprite.PresentFrame(false)
if (bool(Sprite.IsDetached(sp))) { return 1 }
return 0
)"),
            0);
  ASSERT_EQ(sink.frames(), 1u);
  // The picture: frame 0 green on its top row and red below, frame 1 yellow in its first column
  // and blue after it, both 8 by 8, on the background colour (40, 40, 80).
  constexpr uint32_t kBack = 0x282850, kGreen = 0x00FF00, kRed = 0xFF0000, kYellow = 0xFFFF00,
                     kBlue = 0x0000FF;
  // The GDI mode's opaque colour box blends its pairs, each channel (0 * 1 >> 8) + (C * 255 >>
  // 8): 40 becomes 39, 80 becomes 79.
  const uint32_t back = GdiMode() ? 0x27274Fu : kBack;
  std::vector<video::testing::PixelFact> facts = {
      {1, 1, back, 0, "the background"},
      {4, 4, kGreen, 0, "frame 0 at (4, 4): its top row"},
      {11, 11, kRed, 0, "frame 0: its bottom-right pixel"},
      {12, 12, back, 0, "past frame 0"},
      {24 - 5, 4 + 3, kYellow, 0, "frame 1 moved by its offset (-5, 3)"},
      {24 - 5 + 1, 4 + 3 + 7, kBlue, 0, "frame 1 after its first column"},
  };
  if (!GdiMode()) {
    // Scaled and turned about the centre of the frame (4, 4); the last copy at alpha 128 over
    // the background.
    const auto half = [](uint32_t top) {
      const auto mix = [](uint32_t a, uint32_t b) { return (a * 128 + b * 127 + 127) / 255; };
      return mix(top >> 16, kBack >> 16) << 16 | mix((top >> 8) & 0xFF, (kBack >> 8) & 0xFF) << 8 |
             mix(top & 0xFF, kBack & 0xFF);
    };
    facts.insert(facts.end(),
                 {{0, 16, kGreen, 0, "doubled about its centre: the top rows from (0, 16)"},
                  {15, 31, kRed, 0, "doubled: the far corner at (15, 31)"},
                  {16, 16, kBack, 0, "right of the doubled frame"},
                  {47, 20, kGreen, 0, "turned by 90 degrees: the top row became the right column"},
                  {40, 27, kRed, 0, "turned: the left column"},
                  {48, 37, half(kRed), 2, "half transparent over the background"}});
  } else {
    // The GDI mode draws neither scaled nor turned nor coloured: each copy at its position.
    facts.insert(facts.end(), {{4, 20, kGreen, 0, "the scaled copy drawn at its size"},
                               {48, 36, kGreen, 0, "the coloured copy drawn opaque"},
                               {56, 40, kYellow, 0, "the whole picture: frame 1 after frame 0"}});
  }
  video::testing::ExpectMatchesGolden(LastFrame(), kGolden, std::string("draw_") + ModeName(),
                                      facts, GdiMode() ? 0 : 3);
}

// Digits 0 to 9 and the minus sign as eleven 3 by 5 frames of distinct colours.
uint32_t DigitColor(int32_t frame) {
  return 0xFF000000u | static_cast<uint32_t>((frame * 23 + 10) << 16) |
         static_cast<uint32_t>((250 - frame * 20) << 8) | static_cast<uint32_t>(frame * 11);
}

TEST_P(SpriteModeTest, DrawNumberDrawsDigitFramesAtTheirPositions) {
  std::vector<uint32_t> pixels(33 * 5);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 33; ++x) pixels[y * 33 + x] = DigitColor(static_cast<int32_t>(x / 3));
  WritePicture("digits.bmp", 33, 5, pixels, 3, 5, kvr::tools::SheetFrames(11, 11, 3, 5, 100));
  Use(GdiMode());
  Run(R"(
sprite d
Sprite.Load(d, "digits.bmp")
Sprite.DrawNumber(d, true, true, 5, -42, 2, 2, 0, 0)
Sprite.DrawNumber(d, true, false, 4, 7, 2, 10, 4, 0)
Sprite.DrawNumber(d, false, false, 0, 3, 2, 20, 0, 0)
Sprite.DrawNumber(d, true, true, 99999, 5, 2, 30, 1, 0)
Sprite.PresentFrame(false)
)");
  ASSERT_EQ(sink.frames(), 1u);
  const video::testing::Image image = LastFrame();
  auto at = [&](uint32_t x, uint32_t y) { return image.Argb(x + 1, y + 2) & 0xFFFFFFu; };
  // -0042: minus, 0, 0, 4, 2 one frame width apart.
  const int32_t expected[] = {10, 0, 0, 4, 2};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(at(2 + 3 * i, 2), DigitColor(expected[i]) & 0xFFFFFFu) << i;
  }
  // "   7": three spaces advance, then frame 7 at the fourth position; nothing before it.
  EXPECT_EQ(at(2 + 12, 10), DigitColor(7) & 0xFFFFFFu);
  EXPECT_EQ(at(2, 10), 0u);
  // Not merged: the number is the frame.
  EXPECT_EQ(at(2, 20), DigitColor(3) & 0xFFFFFFu);
  // A huge digit count is held to 4096 places of zeros before the 5: every place the screen
  // shows, the eleventh too, is a 0.
  EXPECT_EQ(at(2 + 10, 30) & 0xFF00u, DigitColor(0) & 0xFF00u);
}

// An archive entry keeps its whole entry name; a plain file answers its last path element.
TEST_P(SpriteModeTest, FileNameOfAnArchiveEntryIsTheEntryName) {
  const std::vector<uint8_t> picture =
      kvr::tools::WriteBmpPicture(2, 2, {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF});
  kvr::tools::PackWriter pack;
  ASSERT_TRUE(pack.Add("pics\\dot.bmp", picture));
  ASSERT_TRUE(pack.Write((folder / "pictures.pak").string()));
  system.archivePaths.pictures = (folder / "pictures.pak").string();
  Use(GdiMode());
  Run(R"(
sprite sp
Sprite.Load(sp, "pics\\dot.bmp")
Sprite.GetFileName(sp)
)");
  EXPECT_EQ(Runtime().stateStack.current.resultString, "pics\\dot.bmp");
}

INSTANTIATE_TEST_SUITE_P(BothModes, SpriteModeTest, ::testing::Values(false, true), ParamName);

// The rest needs no pictures drawn: the GDI device keeps them fast.
TEST_F(SpriteCommandTest, LoadListFillsConsecutiveElementsAndReleaseResetsAnEndIndexRange) {
  WriteTwoFrameAnimation();
  ASSERT_TRUE(kvr::tools::HostFiles::WriteText((folder / "three.txt").string(),
                                               "anim.bmp\r\nanim.bmp\r\nanim.bmp\r\n"));
  UseGdi();
  EXPECT_EQ(Run(R"(
sprite s[5], two[2]
int i, detached
if (!bool(Sprite.LoadList(s[1], "three.txt"))) { return 100 }
i = 0
while (i < 5) {
  detached = detached * 2
  if (bool(Sprite.IsDetached(s[i]))) { detached += 1 }
  i += 1
}
if (detached != 17) { return detached }
Sprite.Release(s[2], 3)
if (!bool(Sprite.IsDetached(s[2])) || bool(Sprite.IsDetached(s[3]))) { return 101 }
Sprite.Release(s[3], 99)
if (!bool(Sprite.IsDetached(s[3])) || bool(Sprite.IsDetached(s[1]))) { return 102 }
Sprite.Release(s[0], 0)
if (!bool(Sprite.IsDetached(s[1]))) { return 103 }
if (!bool(Sprite.LoadList(two[1], "three.txt"))) { return 104 }
if (bool(Sprite.IsDetached(two[1]))) { return 105 }
return 0
)"),
            0);
}

TEST_F(SpriteCommandTest, LoadListContinuedPastAFailingLineKeepsTheElement) {
  WriteTwoFrameAnimation();
  ASSERT_TRUE(kvr::tools::HostFiles::WriteText((folder / "list.txt").string(),
                                               "anim.bmp\nmissing.bmp\nanim.bmp\n"));
  UseGdi();
  Runtime().startupComplete = true;
  Runtime().continueAfterError = true;
  EXPECT_EQ(Run(R"(
sprite s[3]
if (!bool(Sprite.LoadList(s[0], "list.txt"))) { return 1 }
if (bool(Sprite.IsDetached(s[1]))) { return 2 }
if (!bool(Sprite.IsDetached(s[2]))) { return 3 }
return 0
)"),
            0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find(
                os::Utf8ToCp932Lossy("ﾘｽﾄﾌｧｲﾙの2番目の[ missing.bmp ]のﾛｰﾄﾞに失敗しました")),
            std::string::npos);
}

TEST_F(SpriteCommandTest, ContinuedLoadFailureAsksOnceAndSilencesLaterBoxes) {
  UseGdi();
  Runtime().startupComplete = true;
  Runtime().continueAfterError = true;
  EXPECT_EQ(Run(R"(
sprite sp
if (bool(Sprite.Load(sp, "missing.png"))) { return 1 }
if (bool(Sprite.Load(sp, "missing%d.png", 2))) { return 2 }
if (bool(Sprite.IsDetached(sp))) { return 3 }
return 0
)"),
            3);
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].text.find(os::Utf8ToCp932Lossy("ﾌｧｲﾙ[ missing.png ]のﾛｰﾄﾞに失敗しました")),
            std::string::npos);
  EXPECT_EQ(shown[1].caption, os::Utf8ToCp932Lossy("質問"));
  EXPECT_EQ(shown[1].text, SpriteText(SpriteMessage::SilenceQuestion));
  ASSERT_EQ(debugger.rows.size(), 2u);
  EXPECT_NE(debugger.rows[1].text.find("missing2.png"), std::string::npos);
}

TEST_F(SpriteCommandTest, LoadFailureBoxesStayWhenTheQuestionIsAnsweredNo) {
  UseGdi();
  Runtime().startupComplete = true;
  Runtime().continueAfterError = true;
  boxes.AddRule({os::Utf8ToCp932Lossy("質問"), "", box::kIdNo});
  Run(R"(
sprite sp
Sprite.Load(sp, "missing.png")
Sprite.Load(sp, "missing.png")
)");
  EXPECT_EQ(boxes.Boxes().size(), 4u);
}

using SpriteCommandDeathTest = SpriteCommandTest;

TEST_F(SpriteCommandDeathTest, LoadFailureWithoutContinueEndsTheEngine) {
  UseGdi();
  EXPECT_EXIT(Run("sprite sp\nSprite.Load(sp, \"missing.png\")\n"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("ﾌｧｲﾙ[ missing.png ]のﾛｰﾄﾞに失敗しました"));
}

TEST_F(SpriteCommandDeathTest, ReleaseOfANonSpriteEndsTheEngine) {
  UseGdi();
  // Written with args(...): by name the assembler refuses an int where a sprite goes.
  EXPECT_EXIT(Run("int n\nSprite.Release args(n, 0)\n"), ::testing::ExitedWithCode(255),
              RuntimeErrorFired("ｽﾌﾟﾗｲﾄｵﾌﾞｼﾞｪｸﾄ以外の解放(内部ｴﾗｰ)"));
  std::ifstream report(folder / "Debug" / "err.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(report)), {});
  EXPECT_NE(text.find(SpriteText(SpriteMessage::ReleaseNotSprite)), std::string::npos);
}

TEST_F(SpriteCommandDeathTest, RangeCheckedArgumentsEndTheEngine) {
  WriteTwoFrameAnimation();
  UseGdi();
  EXPECT_EXIT(Run("sprite sp\nSprite.Load(sp, \"anim.bmp\")\nSprite.SetFrameRange(sp, 1, 2)\n"),
              ::testing::ExitedWithCode(255),
              RuntimeErrorFired("3 番目の引数は設定範囲を超えています。"));
  EXPECT_EXIT(Run("sprite sp\nSprite.SetColor(sp, 4, 1, 2, 3, 4)\n"),
              ::testing::ExitedWithCode(255),
              RuntimeErrorFired("2 番目の引数は設定範囲を超えています。"));
}

TEST_F(SpriteCommandTest, FrameQueryOnAStillPictureReportsNotAnimated) {
  WritePicture("still.bmp", 2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  UseGdi();
  Runtime().startupComplete = true;
  Runtime().continueAfterError = true;
  EXPECT_EQ(Run(R"(
sprite sp
Sprite.Load(sp, "still.bmp")
return int(Sprite.GetFrameCount(sp)) + 7
)"),
            7);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find(SpriteText(SpriteMessage::NotAnimation)), std::string::npos);
}

TEST_F(SpriteCommandTest, GdiModeAnswersItsFixedValues) {
  UseGdi();
  EXPECT_EQ(Run("sprite sp\nSprite.SetRotation(sp, 30.0)\n"
                "if (float(Sprite.GetRotation(sp)) != 0.0) { return 1 }\n"
                "return int(Sprite.GetAvailableTextureMemory())\n"),
            -1879048193);
}

TEST_F(SpriteCommandTest, OpcodesPastTheListAreNotServed) {
  UseGdi();
  // Every statement of the list has its handler; only the opcodes past 0x14A answer Unhandled.
  EXPECT_EQ(ExpectUnhandledWithoutAHandler(spt::CommandClass::Sprite), 0xFF - 0x4A);
}

// A quad that shows another sprite's texture stops showing it when that sprite goes away.
TEST_F(SpriteCommandTest, BorrowedTextureNeverDangles) {
  InstallSpriteCommand(/*gdiMode=*/false);
  SpriteObject borrower;
  {
    SpriteObject lender;
    borrower.UseTextureOf(lender);
    EXPECT_EQ(borrower.quad.stages[0].texture, &lender.texture);
    lender.Reset();
    EXPECT_EQ(borrower.quad.stages[0].texture, &lender.texture);
  }
  EXPECT_EQ(borrower.quad.stages[0].texture, nullptr);
}

TEST_F(SpriteCommandTest, LostDeviceAtPresentAsksForAResetOnce) {
  video::RecordingDevice* device = nullptr;
  graphics.Direct3D().SetDeviceFactory([&](const DeviceRequest& request, std::string*) {
    auto made = std::make_unique<video::RecordingDevice>(request.width, request.height);
    device = made.get();
    return made;
  });
  UseDirect3D();
  ASSERT_NE(device, nullptr);
  int resets = 0;
  TheSpriteDevices().requestDeviceReset = [&] {
    ++resets;
    device->SetLost(false);
  };
  device->SetLost(true);
  Run("Sprite.PresentFrame(true)\nSprite.PresentFrame(true)\n");
  TheSpriteDevices().requestDeviceReset = nullptr;
  EXPECT_EQ(resets, 1);
}

// Holders of a sprite pointer learn of a reset or a destroyed element through its life token.
TEST_F(SpriteCommandTest, LifeTokenExpiresOnResetAndDestruction) {
  InstallSpriteCommand(/*gdiMode=*/true);
  auto sprite = std::make_unique<SpriteObject>();
  std::weak_ptr<void> held = sprite->Life();
  EXPECT_FALSE(held.expired());
  sprite->Reset();
  EXPECT_TRUE(held.expired());
  held = sprite->Life();
  sprite.reset();
  EXPECT_TRUE(held.expired());
}

}  // namespace

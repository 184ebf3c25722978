// Message text on the drawing devices of both modes, from assembled scripts: the fonts the font
// statements create, and golden frames of a message window with a two-line Japanese line with
// ruby, then the same line drawn back from the backlog.
#include <gtest/gtest.h>

#include "engine/commands/SpriteCommand.h"
#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteGraphics.h"
#include "engine/text/FontCommand.h"
#include "engine/text/FontObject.h"
#include "engine/text/TextCommand.h"
#include "engine/text/TextSetting.h"
#include "platform/video/PngFrameSink.h"
#include "pmx47/base/GameSystem.h"
#include "tests/engine/script/AssembledScriptTest.h"
#include "tests/platform/video/GoldenImage.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"

namespace {

constexpr const char* kGolden = "tests/engine/text/golden";
constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 128;
constexpr uint32_t kBackground = 0x102030;
constexpr uint32_t kWindow = 0x385078;
// The window picture's place and size.
constexpr int32_t kWindowX = 8, kWindowY = 8, kWindowW = 240, kWindowH = 72;

// Where each mode draws: the Direct3D mode on the offscreen OpenGL device, or the GDI mode.
class MessageWindowTest : public AssembledScriptTest, public ::testing::WithParamInterface<bool> {
 protected:
  // All three data folders point at the test's folder, so the scripts can load the two BMP files
  // written at the end by bare name. A fatal failure in here keeps the test body from running,
  // while TearDown still runs.
  void SetUp() override {
    AssembledScriptTest::SetUp();
    const std::string root = folder.string();
    system.dataFolders.picturesFolder = root;
    system.dataFolders.dataFolder = root;
    system.dataFolders.programFolder = root;
    TheSpriteDevices().system = &system;
    TheTextSetting().ResetForRun();
    ASSERT_TRUE(graphics.Create(system, Gdi(), kWidth, kHeight, &sink)) << graphics.error;
    InstallSpriteCommand(Gdi());
    InstallTextCommand();
    InstallFontCommand(Gdi(), /*spriteFont2=*/false);
    WriteSolid("background.bmp", kWidth, kHeight, kBackground);
    WriteSolid("window.bmp", kWindowW, kWindowH, kWindow);
  }
  void TearDown() override {
    // The script values, sprites and fonts among them, are reset while the graphics and the system
    // they were made with still exist. The global pointer is cleared after that, since system is a
    // member of this fixture and dies with it.
    Runtime().ResetAll();
    TheTextSetting().ResetForRun();
    graphics.Release();
    TheSpriteDevices().system = nullptr;
    AssembledScriptTest::TearDown();
  }
  bool Gdi() const { return GetParam(); }
  const char* ModeName() const { return Gdi() ? "gdi" : "d3d"; }

  void WriteSolid(const std::string& name, uint32_t w, uint32_t h, uint32_t rgb) {
    const std::vector<uint8_t> bytes =
        kvr::tools::WriteBmpPicture(w, h, std::vector<uint32_t>(w * h, 0xFF000000u | rgb));
    ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / name).string(), bytes));
  }

  video::testing::Image LastFrame() const {
    return video::testing::Image{sink.width(), sink.height(), sink.lastFrame()};
  }

  // True when some pixel of the rectangle is within `tolerance` of the colour.
  static bool Holds(const video::testing::Image& image, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, uint32_t rgb, int tolerance) {
    // Right and bottom are exclusive, so left 12 and right 140 test columns 12 to 139; an empty
    // rectangle holds nothing.
    for (int32_t y = top; y < bottom; ++y) {
      for (int32_t x = left; x < right; ++x) {
        const uint32_t pixel = image.Argb(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        if (video::testing::RgbNear(pixel & 0xFFFFFF, rgb, tolerance)) return true;
      }
    }
    return false;
  }

  std::string Globals() const override {
    return std::string(kTestGlobals) + "global font body, ruby, other\nglobal sprite bg, win\n";
  }

  GameSystem system;
  video::PngFrameSink sink;
  SpriteGraphics graphics;
};

TEST_P(MessageWindowTest, FontsAreCreatedInTheFormOfTheModeAndReportTheirDescription) {
  // The two rows pass opposite flags, so an exchange of ok and ba[0] would fail both.
  RunRows({
      {"Font.Create(body, 20, \"ＭＳ ゴシック\", true, false)\n"
       "Font.GetFontInfo(body, i, s, ok, ba[0])",
       "i=20 ok=1 ba[0]=0"},
      {"Font.Create(body, 16, \"ＭＳ 明朝\", false, true)\nFont.GetFontInfo(body, i, s, ok, ba[0])",
       "i=16 ok=0 ba[0]=1"},
  });
  EXPECT_EQ(*Find<spt::ValueType::String>("s", 0), os::Utf8ToCp932Lossy("ＭＳ 明朝"));
  auto* font = Find<spt::ValueType::Font>("body", 0)->As<FontObject>();
  EXPECT_EQ(font->ActiveFont(), Gdi() ? static_cast<BaseSpriteFont*>(&font->gdiFont)
                                      : static_cast<BaseSpriteFont*>(&font->spriteFont));
  // A font never created draws nothing and reports an empty description.
  RunSource("Font.GetFontInfo(other, i, s, ok, ba[0])");
  // i still held 16 from the second row, so 0 proves that the call wrote it.
  Expect("i=0 ok=0");
}

TEST_P(MessageWindowTest, ATwoLineLineWithRubyInAMessageWindowAndDrawnBackFromTheBacklog) {
  // Runs before the text is drawn in a pass and repaints the background, then the window over it;
  // present.spt runs after and shows the finished frame. The line has no {nowait}, so
  // Text.LineDone in present.spt is what ends its wait.
  Assemble("frame.spt",
           "Sprite.Draw(bg, false, false, false, 0)\nSprite.Draw(win, false, false, false, 0)\n");
  Assemble("present.spt",
           "Sprite.PresentFrame(true)\n"
           "n += 1\n"
           "if (bool(Text.IsRevealComplete())) {\n"
           "  Text.LineDone()\n"
           "}\n");
  // The last three colour numbers are red, green and blue: 255, 240, 200 is the 0xFFF0C8 looked
  // for below and 120, 200, 255 is 0x78C8FF. The 8, 8 of Sprite.SetPos repeats kWindowX and
  // kWindowY as text and has to change with them.
  RunSource(
      "Sprite.Load(bg, \"background.bmp\")\nSprite.Load(win, \"window.bmp\")\n"
      "Sprite.SetPos(win, 8, 8)\n"
      "Font.Create(body, 20, \"ＭＳ ゴシック\", false, false)\n"
      "Font.Create(ruby, 10, \"ＭＳ ゴシック\", false, false)\n"
      "Font.Create(other, 16, \"ＭＳ ゴシック\", false, false)\n"
      "Font.SetShadow(body, true, 2, 2)\nFont.SetTextColor(body, 255, 255, 240, 200)\n"
      "Font.SetTextColor(ruby, 255, 120, 200, 255)\n"
      "Text.SetFontSlot(0, body)\nText.SetFontSlot(255, ruby)\n"
      "Text.SetTextOrigin(20, 22)\nText.SetWrap(true, 16, 0)\n"
      "Text.SetWaitHook(\"frame.spt\")\nText.SetDrawnHook(\"present.spt\")\n"
      "text \"吾輩{ruby 2}わがはい{/ruby}は猫である。名前はまだ無い。\"\n");
  // Shown at once (the default speed), so the first pass completes the line.
  Expect("n=1");
  const video::testing::Image line = LastFrame();
  ASSERT_EQ(line.width, static_cast<uint32_t>(kWidth));
  const TextLayout& layout = TheTextSetting().layout;
  // Records 0 and 1 are the characters under the ruby, 2 to 5 the ruby, 6 to 11 the rest of the
  // first line and 12 to 19 the second: 2 + 4 + 6 + 8 = 20. ASSERT stops on another count, as the
  // indices below could then run past the end.
  ASSERT_EQ(layout.records.size(), 20u);
  // Sixteen columns, eight full-width characters a line: "名前はまだ無い。" on the second;
  // the ruby above the first two.
  EXPECT_EQ(layout.records[11].line, 0);
  EXPECT_EQ(layout.records[12].line, 1);
  EXPECT_LT(layout.records[2].position.y, layout.records[0].position.y);
  const auto cellHolds = [&](const FontOperator& r, uint32_t rgb, int tolerance) {
    // The cell is the 20-pixel size of the body font. For the 10-pixel ruby it reaches beyond the
    // character, which does no harm: ruby blue is far from the body colour.
    const auto x = static_cast<int32_t>(r.position.x);
    const auto y = static_cast<int32_t>(r.position.y);
    return Holds(line, x, y, x + 20, y + 20, rgb, tolerance);
  };
  const std::vector<video::testing::PixelFact> lineFacts = {
      {2, 2, kBackground, 0, "background outside the window"},
      {kWindowX + 2, kWindowY + kWindowH - 2, kWindow, 0, "the window's bottom-left corner"},
      {kWindowX + kWindowW - 3, kWindowY + 3, kWindow, 0, "the window's top-right corner"},
      {kWidth - 2, kHeight - 2, kBackground, 0, "background below the window"},
  };
  // Picks both characters under the ruby, the first after it, the first of the second line and the
  // last before its full stop.
  for (size_t i : {0u, 1u, 6u, 12u, 18u}) {
    EXPECT_TRUE(cellHolds(layout.records[i], 0xFFF0C8, 24)) << "character " << i;
  }
  EXPECT_TRUE(cellHolds(layout.records[2], 0x78C8FF, 40)) << "ruby";
  // Each mode has its own golden image. GDI has to match it exactly, while the OpenGL device is
  // allowed a difference of 3.
  video::testing::ExpectMatchesGolden(line, kGolden, std::string("message_line_") + ModeName(),
                                      lineFacts, Gdi() ? 0 : 3);

  // The backlog entry drawn back in another font, below the window, white.
  RunSource(
      "Sprite.Draw(bg, false, false, false, 0)\n"
      "Text.DrawBacklogEntry(0, 12, 86, other, ruby)\n"
      "Sprite.PresentFrame(true)\n");
  const video::testing::Image back = LastFrame();
  // Eight full-width characters of 16 pixels make 128, so the search covers x 12 to 139 and y 86
  // to 101.
  EXPECT_TRUE(Holds(back, 12, 86, 12 + 8 * 16, 86 + 16, 0xFFFFFF, 24)) << "white text below";
  EXPECT_FALSE(
      Holds(back, kWindowX, kWindowY, kWindowX + kWindowW, kWindowY + kWindowH, kWindow, 0))
      << "the window was not drawn in this frame";
  video::testing::ExpectMatchesGolden(
      back, kGolden, std::string("message_backlog_") + ModeName(),
      {{2, 2, kBackground, 0, "background"}, {kWidth - 2, 84, kBackground, 0, "right of the text"}},
      Gdi() ? 0 : 3);
}

INSTANTIATE_TEST_SUITE_P(BothModes, MessageWindowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // gtest allows only letters, digits and underscores here; ModeName is
                           // separate because its strings go into golden file names.
                           return info.param ? "Gdi" : "Direct3D";
                         });

}  // namespace

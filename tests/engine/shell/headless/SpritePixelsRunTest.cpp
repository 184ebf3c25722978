// What sprite statements leave on the screen and in pictures, pixel by pixel: a game run by
// kvr-headless, its frames written, its pictures saved.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/shell/StartupConfig.h"
#include "platform/video/PngFrameSink.h"
#include "tests/engine/shell/headless/HeadlessGame.h"
#include "tests/support/SavedFrame.h"
#include "tools/AnimationTrailerWriter.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

class SpritePixelsRunTest : public HeadlessGame {
 protected:
  void UseGdiMode() {
    StartupFile startup;
    startup.engineOptions.assign(6, false);
    startup.engineOptions[StartupConfig::kGdi] = true;
    ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                             kvr::tools::WriteStartupFile(startup)));
  }
  void WritePicture(const std::string& name, uint32_t w, uint32_t h,
                    const std::vector<uint32_t>& argb, int32_t frameWidth = 0,
                    int32_t frameHeight = 0,
                    const std::vector<kvr::tools::AnimationFrameSpec>& frames = {}) {
    const auto bytes = kvr::tools::WriteBmpPicture(w, h, argb, frameWidth, frameHeight, frames);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(kvr::tools::HostFiles::Write((game / name).string(), bytes));
  }
  // Runs main.spt, its frames written to "frames"; the path of frame n.
  int RunWithFrames() {
    return Run("--box ok --dump-frames " + (game / "frames").string() + " " + game.string() +
               " main.spt");
  }
  fs::path Frame(int n) const { return game / "frames" / video::PngFrameSink::FileName(n); }

  // The ARGB pixels of a 32-bit BMP file that the engine saved, top row first.
  std::vector<uint32_t> SavedPixels(const std::string& name, int32_t& width, int32_t& height) {
    const std::string bytes = Read(game / name);
    const auto le = [&](size_t at, int n) {
      uint32_t v = 0;
      for (int i = 0; i < n; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
      return v;
    };
    std::vector<uint32_t> pixels;
    if (bytes.size() < 54 || le(28, 2) != 32) {
      ADD_FAILURE() << name << " is no 32-bit BMP";
      return pixels;
    }
    const uint32_t offset = le(10, 4);
    width = static_cast<int32_t>(le(18, 4));
    const auto stored = static_cast<int32_t>(le(22, 4));
    height = stored < 0 ? -stored : stored;
    for (int32_t y = 0; y < height; ++y) {
      const int32_t row = stored < 0 ? y : height - 1 - y;
      for (int32_t x = 0; x < width; ++x) {
        const size_t at = offset + (static_cast<size_t>(row) * width + x) * 4;
        if (at + 4 > bytes.size()) {
          ADD_FAILURE() << name << " is cut short";
          return {};
        }
        pixels.push_back(le(at, 4));
      }
    }
    return pixels;
  }
};

// In GDI mode a 3 by 2 picture is drawn with each preset 0 to 9 over a picture of
// D = 0xFF2040C0 in a 32-bit sprite, under the colour C = 0xC0806040 (alpha 192, red 128, green
// 96, blue 64), and the sprite saved. Row 0 of the picture is S = 0x80FF4000 (alpha 128, red 255,
// green 64, blue 0), row 1 the opaque S = 0xFF102030. Each row is one pair of pixels and an odd
// last pixel. With A and X of the preset (A: Sa, Ca or Sa * Ca >> 8; X: S, C, S * C >> 8 per
// channel, or 255 - S for preset 9), a pair's channel is (X * A + D * (256 - A)) >> 8 (preset
// 9: 255 - A; preset 3: (D * (256 - A) >> 8) + (X * A >> 8)) with alpha 0, the odd pixel's
// (D * (255 - A) >> 8) + (X * A >> 8) with alpha 255; an opaque pair is stored unblended under
// presets 0 (the picture), 1 (the colour, opaque) and 9 (the picture's complement). Worked for
// preset 5, row 0: A = 128 * 192 >> 8 = 96; pair red (255 * 96 + 32 * 160) >> 8 = 115 (0x73),
// green (64 * 96 + 64 * 160) >> 8 = 64, blue (0 + 192 * 160) >> 8 = 120 (0x78); odd red
// (32 * 159 >> 8) + (255 * 96 >> 8) = 19 + 95 = 114 (0x72). Preset 4, row 0: A = 128, X = (127,
// 24, 0); pair red (127 * 128 + 32 * 128) >> 8 = 79 (0x4F).
TEST_F(SpritePixelsRunTest, GdiPresetsBlendPairsAndTheOddPixelByTheirOwnArithmetic) {
  UseGdiMode();
  WritePicture("under.bmp", 3, 2, std::vector<uint32_t>(6, 0xFF2040C0u));
  WritePicture("over.bmp", 3, 2,
               {0x80FF4000u, 0x80FF4000u, 0x80FF4000u, 0xFF102030u, 0xFF102030u, 0xFF102030u});
  Assemble("main.spt",
           ".flags uninterruptible\n"
           "sprite saved, under, over, buf\n"
           "int p\n"
           "Sprite.Load(under, \"under.bmp\")\n"
           "Sprite.Load(over, \"over.bmp\")\n"
           "Sprite.SetBlendMode(under, 10)\n"
           "Sprite.SetColor(over, -1, 192, 128, 96, 64)\n"
           "Sprite.GetRenderTarget(saved)\n"
           "while (p < 10) {\n"
           "  Sprite.CreateRenderTarget(buf, 3, 2, false, true)\n"
           "  Sprite.SetRenderTarget(buf)\n"
           "  Sprite.Draw(under, false, false, false, 0)\n"
           "  Sprite.SetBlendMode(over, p)\n"
           "  Sprite.Draw(over, false, false, false, 0)\n"
           "  Sprite.SetRenderTarget(saved)\n"
           "  Sprite.SaveImage(buf, \"preset%d.bmp\", p)\n"
           "  p += 1\n"
           "}\n"
           "return 0\n");
  ASSERT_EQ(Run("--box ok " + game.string() + " main.spt"), 0) << log;
  const struct {
    uint32_t pair, odd, opaquePair, opaqueOdd;
  } expected[10] = {
      {0x008F4060u, 0xFF8E3F5Fu, 0xFF102030u, 0xFF0F1F2Fu},
      {0x00505080u, 0xFF4F4F7Fu, 0xFF806040u, 0xFF7F5F3Fu},
      {0x00C74030u, 0xFFC63F2Fu, 0x00142854u, 0xFF132753u},
      {0x00685860u, 0xFF67575Fu, 0x00685860u, 0xFF67575Fu},
      {0x004F2C60u, 0xFF4E2B5Fu, 0x00080C0Cu, 0xFF070B0Bu},
      {0x00734078u, 0xFF723F77u, 0x00142854u, 0xFF132753u},
      {0x00433178u, 0xFF423077u, 0x000E1939u, 0xFF0D1838u},
      {0x00444C90u, 0xFF434B8Fu, 0x00675760u, 0xFF67575Fu},
      {0x00672230u, 0xFF66212Fu, 0x000E1939u, 0xFF0D1838u},
      {0x000F7FDEu, 0xFF0F7EDEu, 0x00EFDFCFu, 0xFFEEDECEu},
  };
  for (int preset = 0; preset < 10; ++preset) {
    SCOPED_TRACE(testing::Message() << "preset " << preset);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels =
        SavedPixels("preset" + std::to_string(preset) + ".bmp", w, h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    const auto& e = expected[preset];
    const std::vector<uint32_t> want = {e.pair,       e.pair,       e.odd,
                                        e.opaquePair, e.opaquePair, e.opaqueOdd};
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(pixels[i], want[i]) << std::hex << "pixel " << i % 3 << "," << i / 3 << ": "
                                    << pixels[i] << ", not " << want[i];
    }
  }
}

// A capture in GDI mode is opaque, whatever alpha the screen's blends left: drawn under its own
// preset (5: its alpha times the colour's), what it caught shows.
TEST_F(SpritePixelsRunTest, AGdiCaptureIsOpaque) {
  UseGdiMode();
  WritePicture("half.bmp", 4, 4, std::vector<uint32_t>(16, 0x80FF0000u));
  Assemble("main.spt",
           "sprite half, cap\n"
           "Sprite.Load(half, \"half.bmp\")\n"
           "Sprite.Draw(half, false, false, false, 0)\n"
           "Sprite.CreateRenderTarget(cap, 0, 0, false, true)\n"
           "Sprite.CaptureScreen(cap)\n"
           "Sprite.SetPos(cap, 20, 20)\n"
           "Sprite.Draw(cap, false, false, false, 0)\n"
           "Sprite.PresentFrame(false)\n"
           "return 0\n");
  ASSERT_EQ(RunWithFrames(), 0) << log;
  // The half red over black, (255 * 128 + 0) >> 8 = 127 red, caught and drawn again: under
  // preset 5 with a white colour A = 255 * 255 >> 8 = 254, so (127 * 254 + 0 * 2) >> 8 = 126.
  EXPECT_EQ(Pixel(Frame(1), 0, 0), 0xFF7F0000u);
  EXPECT_EQ(Pixel(Frame(1), 20, 20), 0xFF7E0000u);
}

// A capture into a sprite whose picture is smaller than the screen cannot take the screen: the
// picture stays as it was, drawn at its own size. A sprite made the screen's size takes it.
TEST_F(SpritePixelsRunTest, ACaptureThatDoesNotFitKeepsThePicture) {
  WritePicture("red.bmp", 8, 8, std::vector<uint32_t>(64, kRed));
  WritePicture("blue.bmp", 4, 4, std::vector<uint32_t>(16, kBlue));
  Assemble("main.spt",
           "sprite red, small, whole\n"
           "Sprite.Load(red, \"red.bmp\")\n"
           "Sprite.Load(small, \"blue.bmp\")\n"
           "Sprite.CreateRenderTarget(whole, 0, 0, false, true)\n"
           "Sprite.Draw(red, false, false, false, 0)\n"
           "Sprite.CaptureScreen(small)\n"
           "Sprite.CaptureScreen(whole)\n"
           "Sprite.PresentFrame(true)\n"
           "Sprite.SetBlendMode(small, 10)\n"
           "Sprite.SetPos(small, 20, 20)\n"
           "Sprite.Draw(small, false, false, false, 0)\n"
           "Sprite.SetBlendMode(whole, 10)\n"
           "Sprite.SetPos(whole, 100, 100)\n"
           "Sprite.Draw(whole, false, false, false, 0)\n"
           "Sprite.PresentFrame(true)\n"
           "return 0\n");
  ASSERT_EQ(RunWithFrames(), 0) << log;
  EXPECT_EQ(Pixel(Frame(2), 20, 20), kBlue);
  EXPECT_EQ(Pixel(Frame(2), 23, 23), kBlue);
  EXPECT_EQ(Pixel(Frame(2), 24, 24), kBlack);
  // The whole screen, the red picture in its corner, drawn at (100, 100).
  EXPECT_EQ(Pixel(Frame(2), 100, 100), kRed);
  EXPECT_EQ(Pixel(Frame(2), 107, 107), kRed);
  EXPECT_EQ(Pixel(Frame(2), 108, 108), kBlack);
}

// DrawNumber draws as many places as its digit count says: 15 places of 2 by 2 digit frames for
// 7 with zero padding, fourteen 0s then the 7.
TEST_F(SpritePixelsRunTest, DrawNumberDrawsEveryPlaceOfItsDigitCount) {
  // Eleven 2 by 2 frames side by side: 0 red, 7 green, the others blue.
  std::vector<uint32_t> sheet(22 * 2);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 22; ++x) {
      const uint32_t frame = x / 2;
      sheet[y * 22 + x] = frame == 0 ? kRed : frame == 7 ? kGreen : kBlue;
    }
  }
  WritePicture("digits.bmp", 22, 2, sheet, 2, 2, kvr::tools::SheetFrames(11, 11, 2, 2, 100));
  Assemble("main.spt",
           "sprite digits\n"
           "Sprite.Load(digits, \"digits.bmp\")\n"
           "Sprite.SetBlendMode(digits, 10)\n"
           "Sprite.DrawNumber(digits, true, true, 15, 7, 0, 10, 2, 0)\n"
           "Sprite.DrawNumber(digits, true, false, 2000000000, 7, 0, 20, 2, 0)\n"
           "Sprite.PresentFrame(true)\n"
           "return 0\n");
  ASSERT_EQ(RunWithFrames(), 0) << log;
  for (int32_t place = 0; place < 14; ++place) {
    EXPECT_EQ(Pixel(Frame(1), place * 2, 10), kRed) << "place " << place;
  }
  EXPECT_EQ(Pixel(Frame(1), 28, 10), kGreen);
  EXPECT_EQ(Pixel(Frame(1), 30, 10), kBlack);
  // A count beyond the places any screen shows is held to 4096: the 7 lies past the screen's
  // edge, every place before it a space.
  EXPECT_EQ(Pixel(Frame(1), 0, 20), kBlack);
  EXPECT_EQ(Pixel(Frame(1), 638, 20), kBlack);
}

// The second sprite font (engine option 2) draws 1-bit glyphs unless the flag it is drawn with
// asks for smoothed ones: Font.DrawText with its draw flag false shows two levels only, where
// the default form smooths its glyphs whatever the flag. With the flag true (as the message text
// always draws) both forms draw the same glyphs. The glyph flag colours the top of each character
// of the second form brighter (red text takes some white); the default form has none.
TEST_F(SpritePixelsRunTest, TheSecondSpriteFontDrawsPlainGlyphsUnlessItsFlagAsksForSmoothOnes) {
  Assemble("main.spt",
           "font f\n"
           "Font.Create(f, 24, \"ＭＳ ゴシック\", false, false)\n"
           "Font.SetTextColor(f, 255, 255, 0, 0)\n"
           "Font.SetLayoutSwitches(f, 0, 0, false, false, false, false)\n"
           "Font.DrawText(f, 10, 10, false, \"永あ\")\n"
           "Font.SetLayoutSwitches(f, 0, 0, true, false, false, false)\n"
           "Font.DrawText(f, 10, 50, false, \"永あ\")\n"
           "Font.SetGlyphFlag(f, true)\n"
           "Font.DrawText(f, 10, 90, false, \"永あ\")\n"
           "Sprite.PresentFrame(true)\n"
           "return 0\n");
  struct Drawn {
    std::set<uint32_t> plainReds, smoothReds;
    std::vector<uint32_t> smooth;
    bool gradient = false;
  };
  const auto draw = [&](bool secondFont) {
    Drawn drawn;
    if (secondFont) {
      StartupFile startup;
      startup.engineOptions.assign(6, false);
      startup.engineOptions[StartupConfig::kSpriteFont2] = true;
      EXPECT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                               kvr::tools::WriteStartupFile(startup)));
    }
    fs::remove_all(game / "frames");
    EXPECT_EQ(RunWithFrames(), 0) << log;
    const savedframe::SavedFrame frame = savedframe::ReadFrame(Frame(1));
    for (int32_t y = 0; y < 130 && y < frame.height; ++y) {
      for (int32_t x = 0; x < 80 && x < frame.width; ++x) {
        const uint32_t rgb = frame.At(x, y);
        if (y < 45) drawn.plainReds.insert(rgb >> 16 & 0xFF);
        if (y >= 45 && y < 85) {
          drawn.smoothReds.insert(rgb >> 16 & 0xFF);
          drawn.smooth.push_back(rgb);
        }
        if (y >= 85 && (rgb & 0xFFFF) != 0) drawn.gradient = true;
      }
    }
    return drawn;
  };
  const Drawn first = draw(false);
  const Drawn second = draw(true);
  EXPECT_EQ(second.plainReds, (std::set<uint32_t>{0, 255}));
  EXPECT_GT(first.plainReds.size(), 2u);
  EXPECT_GT(second.smoothReds.size(), 2u);
  EXPECT_EQ(first.smooth, second.smooth);
  EXPECT_FALSE(first.gradient);
  EXPECT_TRUE(second.gradient);
}

}  // namespace

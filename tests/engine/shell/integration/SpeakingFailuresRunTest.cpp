// Runs games with `kvr --headless` as their makers do, and checks what they are told: a runtime
// error's box asks to go on only where the answer counts, the debug output stays off the
// terminal unless asked for, and what cannot be shown or played says why, once.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/shell/integration/KvrRun.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace fs = std::filesystem;

namespace {

using kvr_run::Outcome;
using kvr_run::RunKvr;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A game of one start script whose start-up file offers to go on after a runtime error.
fs::path WriteGoOnGame(const TempFolder& folder, const std::string& start) {
  const fs::path game = folder / "game";
  fs::create_directories(game);
  kvr_run::WriteOneScriptGame(game, "GoOn", start, [](StartupFile& startup) {
    startup.runOptions = {false, true};
  });
  return game;
}

// The box answered yes says whether it asked; the run's end says whether the answer counted.
TEST(SpeakingFailuresRunTest, ARuntimeErrorAsksToGoOnOnlyWhereTheGameCanGoOn) {
  const std::string question = "続行しますか？";
  const std::string wentOn = "box [続き] 続いた";
  const struct {
    const char* name;
    std::string start;
    bool asks;
  } cases[] = {
      // The level is an index: the engine ends whatever the answer, so the box only tells.
      {"a mixer level out of range", "Mixer.MixerSetBgm(128)\n", false},
      {"a division by zero", "int zero, x\nx = 1 % zero\n", false},
      // A scan's result mode out of range leaves the scan as it was: the game can go on.
      {"a scan's result mode out of range", "ScanSetResultMode(0, 5)\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = WriteGoOnGame(folder, c.start + "MessageBox(\"続き\", \"続いた\")\n");
    const Outcome yes =
        RunKvr(folder, {game.string(), "--headless", "--answer", "yes", "--time-limit", "20000"});
    EXPECT_NE(yes.err.find("box [ランタイムエラー]"), std::string::npos) << yes.err;
    EXPECT_NE(yes.err.find("kvr: runtime error: "), std::string::npos) << yes.err;
    EXPECT_EQ(yes.err.find(question) != std::string::npos, c.asks) << yes.err;
    EXPECT_EQ(yes.status, c.asks ? 0 : 255) << yes.err;
    EXPECT_EQ(yes.err.find(wentOn) != std::string::npos, c.asks) << yes.err;
    if (!c.asks) continue;
    const Outcome no =
        RunKvr(folder, {game.string(), "--headless", "--answer", "no", "--time-limit", "20000"});
    EXPECT_EQ(no.status, 255) << no.err;
    EXPECT_EQ(no.err.find(wentOn), std::string::npos) << no.err;
  }
}

// Pictures of the GDI mode's masked fade, 640 by 480 as the screen: a red scene (32 bits or 24),
// a mask whose alpha rises from left to right, and a mask of another size.
void PaintFadePictures(const fs::path& game) {
  constexpr uint32_t kWidth = 640, kHeight = 480;
  std::vector<uint32_t> scene(kWidth * kHeight, 0xFFC82828u);
  std::vector<uint32_t> mask(kWidth * kHeight);
  for (uint32_t i = 0; i < mask.size(); ++i) mask[i] = ((i % kWidth) * 255 / (kWidth - 1)) << 24;
  std::vector<uint32_t> small(320 * 240, 0x80000000u);
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "scene.bmp").string(),
                                           kvr::tools::WriteBmpPicture(kWidth, kHeight, scene)));
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "mask.bmp").string(),
                                           kvr::tools::WriteBmpPicture(kWidth, kHeight, mask)));
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "small.bmp").string(),
                                           kvr::tools::WriteBmpPicture(320, 240, small)));
  // The scene again in 24 bits a pixel: rows of blue, green, red, bottom row first.
  std::vector<uint8_t> bmp(54 + kWidth * kHeight * 3);
  const auto put32 = [&bmp](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bmp[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, kWidth);
  put32(22, kHeight);
  bmp[26] = 1;
  bmp[28] = 24;
  for (size_t at = 54; at + 2 < bmp.size(); at += 3) {
    bmp[at] = 0x28;
    bmp[at + 1] = 0x28;
    bmp[at + 2] = 0xC8;
  }
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "scene24.bmp").string(), bmp));
}

// A GDI-mode game that fades `scene` in through `mask` and draws until the fade is over.
fs::path WriteFadeGame(const TempFolder& folder, const std::string& scene,
                       const std::string& mask) {
  const fs::path game = folder / "game";
  fs::create_directories(game);
  kvr_run::WriteOneScriptGame(game, "Fade",
                              "sprite scene, mask\n"
                              "int frames\n"
                              "Sprite.Load(scene, \"" +
                                  scene +
                                  "\")\n"
                                  "Sprite.Load(mask, \"" +
                                  mask +
                                  "\")\n"
                                  "Sprite.StartMaskTransition(scene, mask, 300)\n"
                                  "frames = 0\n"
                                  "while (bool(Sprite.HasEffect(scene)) && frames < 2000) {\n"
                                  "  Sprite.Draw(scene, false, false, false, 0)\n"
                                  "  Sprite.PresentFrame(true)\n"
                                  "  frames = frames + 1\n"
                                  "}\n"
                                  "return\n",
                              [](StartupFile& startup) {
                                startup.engineOptions = {false, false, false, false, true, false};
                              });
  PaintFadePictures(game);
  return game;
}

// Every frame of a masked fade sends its value to the debug output: the game's maker sees it with
// --verbose, the player never.
TEST(SpeakingFailuresRunTest, TheDebugOutputNeedsVerbose) {
  TempFolder folder;
  const fs::path game = WriteFadeGame(folder, "scene.bmp", "mask.bmp");
  const Outcome quiet = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  const Outcome verbose =
      RunKvr(folder, {game.string(), "--headless", "--verbose", "--time-limit", "20000"});
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_NE(verbose.err.find("\n0.000000\n"), std::string::npos) << verbose.err;
}

// A masked fade that cannot use its pictures shows the scene whole, and says which and why once.
TEST(SpeakingFailuresRunTest, AMaskedFadeThatCannotDrawSaysWhyOnce) {
  const struct {
    const char* scene;
    const char* mask;
    std::string why;
  } cases[] = {
      {"scene24.bmp", "mask.bmp",
       "scene24.bmp\" has 24 bits a pixel; a masked fade reads the alpha channel of 32-bit "
       "pictures"},
      {"scene.bmp", "small.bmp", "small.bmp\" is 320x240, the picture 640x480"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene + std::string(" ") + c.mask);
    TempFolder folder;
    const fs::path game = WriteFadeGame(folder, c.scene, c.mask);
    const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(Count(outcome.err, c.why), 1u) << outcome.err;
    EXPECT_EQ(Count(outcome.err, "kvr: the masked fade of \"" + (game / c.scene).string() + "\""),
              1u)
        << outcome.err;
  }
}

// A game of one start script and a wait hook that ends each line at once.
fs::path WriteLinesGame(const TempFolder& folder, const std::string& start) {
  const fs::path game = folder / "game";
  fs::create_directories(game);
  kvr_run::WriteOneScriptGame(game, "Lines",
                              "font textFont\n"
                              "sound voice\n"
                              "Font.Create(textFont, 24, \"ＭＳ ゴシック\", false, false)\n"
                              "Text.SetFontSlot(0, textFont)\n"
                              "Text.SetWaitHook(\"wait.spt\")\n" +
                                  start + "Text.SetWaitHook(\"\")\nreturn\n",
                              [](StartupFile& startup) { startup.columns = 0; });
  AssembleFile(game / "wait.spt", "Text.RevealAll()\nText.LineDone()\n");
  return game;
}

// A voice that is not there, the message text's vertical font, a wrapping DrawText without a
// column count: each is told on standard error once, however often it happens.
TEST(SpeakingFailuresRunTest, WhatCannotBePlayedOrLaidOutAsAskedIsToldOnce) {
  const struct {
    const char* name;
    std::string start;
    std::string told;
  } cases[] = {
      {"a voice file that is not there",
       "Text.LoadVoice(voice, \"v001.wav\", \"\")\nText.LoadVoice(voice, \"v001.wav\", \"\")\n",
       "/v001.wav\" is not played: the file is missing or cannot be read"},
      {"a voice archive that is not there",
       "Text.LoadVoice(voice, \"v001.wav\", \"voice.pak\")\n"
       "Text.LoadVoice(voice, \"v001.wav\", \"voice.pak\")\n",
       "v001.wav\" is not played: its archive \""},
      {"a line's voice that is not there",
       "Text.AttachLineVoice(voice)\n"
       "text name=\"v002.wav\" \"一行め\"\nText.LoadLineVoice()\n"
       "text name=\"v002.wav\" \"二行め\"\nText.LoadLineVoice()\n",
       "/v002.wav\" is not played: the file is missing or cannot be read"},
      {"the message text's font set vertical",
       "Font.SetLayoutSwitches(textFont, 0, 0, false, false, true, false)\n"
       "text \"一行め\"\ntext \"二行め\"\n",
       "kvr: the message text's font (slot 0) is set vertical by Font.SetLayoutSwitches: the "
       "message text is always laid out horizontally"},
      {"a wrapping DrawText without a column count",
       "Font.SetLayoutSwitches(textFont, 0, 0, false, false, true, false)\n"
       "Font.DrawText(textFont, 600, 40, true, \"縦の手紙\")\n"
       "Font.DrawText(textFont, 560, 40, true, \"縦の手紙\")\n",
       "wraps (its wrap argument is true) but the column count is 0, so every character starts "
       "a line of its own"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path game = WriteLinesGame(folder, c.start);
    const Outcome outcome = RunKvr(folder, {game.string(), "--headless", "--time-limit", "20000"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(Count(outcome.err, c.told), 1u) << outcome.err;
  }
}

}  // namespace

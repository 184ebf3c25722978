// The slot's thumbnail is the frame the player saw when the save dialog opened: the frame the
// game presented last, whatever it cleared or drew into the back buffer afterwards, in both
// drawing modes, with kvr and with kvr-headless.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/shell/StartupConfig.h"
#include "tests/engine/shell/integration/KvrRun.h"
#include "tools/BmpPictureWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
// The presented picture: one colour in each quarter of the screen.
constexpr uint32_t kQuarters[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}};
constexpr uint32_t kYellow = 0xFFFF00;

std::vector<uint8_t> QuartersPicture() {
  std::vector<uint32_t> argb(static_cast<size_t>(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      argb[static_cast<size_t>(y) * kWidth + x] =
          0xFF000000u | kQuarters[y < kHeight / 2 ? 0 : 1][x < kWidth / 2 ? 0 : 1];
    }
  }
  return kvr::tools::WriteBmpPicture(kWidth, kHeight, argb);
}

struct Case {
  const char* name;
  bool gdiMode;
  // Drawn into the back buffer after the present, before the dialog opens.
  bool drawsAfterPresent;
};

// The game presents the quarters with the back buffer cleared after the present (as the text
// hooks do), may draw a yellow screen that it never presents, and opens the save dialog, which
// saves slot 0.
void WriteGame(const fs::path& game, const Case& c) {
  const std::string start =
      std::string("sprite quarters, yellow\n") +
      "Sprite.Load(quarters, \"quarters.bmp\")\n"
      "Sprite.Load(yellow, \"yellow.bmp\")\n"
      "Sprite.Draw(quarters, false, false, false, 0)\n"
      "Sprite.PresentFrame(true)\n" +
      (c.drawsAfterPresent ? "Sprite.Draw(yellow, false, false, false, 0)\n" : "") +
      "System.OpenSystemDialog(5)\n"
      "return 0\n";
  kvr_run::WriteOneScriptGame(game, "Thumbnail", start, [&](StartupFile& startup) {
    startup.engineOptions.assign(6, false);
    startup.engineOptions[StartupConfig::kGdi] = c.gdiMode;
  });
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "quarters.bmp").string(), QuartersPicture()));
  ASSERT_TRUE(kvr::tools::HostFiles::Write(
      (game / "yellow.bmp").string(),
      kvr::tools::WriteBmpPicture(
          kWidth, kHeight,
          std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight, 0xFF000000u | kYellow))));
}

// A 24-bit bottom-up BMP file as the slot keeps its thumbnail: pixels 0xRRGGBB.
struct Thumbnail {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> file;
  uint32_t At(int32_t x, int32_t y) const {
    const uint32_t offset = Word(10);
    const size_t at = offset + static_cast<size_t>(height - 1 - y) * Stride() + x * 3;
    return static_cast<uint32_t>(file[at + 2]) << 16 | static_cast<uint32_t>(file[at + 1]) << 8 |
           file[at];
  }
  size_t Stride() const { return (static_cast<size_t>(width) * 3 + 3) / 4 * 4; }
  uint32_t Word(size_t at) const {
    return static_cast<uint32_t>(file[at]) | static_cast<uint32_t>(file[at + 1]) << 8 |
           static_cast<uint32_t>(file[at + 2]) << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
  }
};

Thumbnail ReadThumbnail(const fs::path& path) {
  Thumbnail thumbnail;
  const std::string bytes = kvr_run::ReadAll(path);
  thumbnail.file.assign(bytes.begin(), bytes.end());
  if (bytes.size() < 54 || bytes.substr(0, 2) != "BM" || thumbnail.Word(28) != 24) {
    ADD_FAILURE() << path << " is not a 24-bit BMP file";
    return {};
  }
  thumbnail.width = static_cast<int32_t>(thumbnail.Word(18));
  thumbnail.height = static_cast<int32_t>(thumbnail.Word(22));
  if (thumbnail.width <= 0 || thumbnail.height <= 0 ||
      bytes.size() < thumbnail.Word(10) + thumbnail.Stride() * thumbnail.height) {
    ADD_FAILURE() << path << " is cut short";
    return {};
  }
  return thumbnail;
}

// The thumbnail is the quarters scaled to 80 by 60: each quarter of it has its colour.
void ExpectTheQuarters(const fs::path& path) {
  const Thumbnail thumbnail = ReadThumbnail(path);
  ASSERT_EQ(thumbnail.width, 80);
  ASSERT_EQ(thumbnail.height, 60);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      SCOPED_TRACE("quarter " + std::to_string(row) + "," + std::to_string(column));
      // Its middle and its corners: nothing of the screen is lost or shifted.
      EXPECT_EQ(thumbnail.At(20 + 40 * column, 15 + 30 * row), kQuarters[row][column]);
      EXPECT_EQ(thumbnail.At(40 * column, 30 * row), kQuarters[row][column]);
      EXPECT_EQ(thumbnail.At(39 + 40 * column, 29 + 30 * row), kQuarters[row][column]);
    }
  }
}

TEST(SlotThumbnailRunTest, TheThumbnailIsTheFrameThePlayerSaw) {
  const Case cases[] = {
      {"Direct3D, cleared after the present", false, false},
      {"Direct3D, drawn into after the present", false, true},
      {"GDI, drawn into after the present", true, true},
  };
  const std::string headless = KVR_HEADLESS_PATH;
  for (const Case& c : cases) {
    for (const bool engine : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (engine ? ", kvr --headless" : ", kvr-headless"));
      TempFolder folder;
      const fs::path game = folder / "game";
      fs::create_directories(game);
      WriteGame(game, c);
      const kvr_run::Outcome outcome =
          engine ? kvr_run::RunKvr(folder, {game.string(), "--headless", "--time-limit", "60000",
                                            "--dialog", "ok:0|seen"})
                 : program::Run(folder.Path(), {headless, "--timeout-ms", "60000", "--dialog",
                                                "ok:0|seen", game.string(), "start.spt"});
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      ExpectTheQuarters(game / "Thumbs" / "spd00.sav");
    }
  }
}

}  // namespace

// Runs the kvr executable headless on the bundled demo game and checks the frames it saved
// against the demo's pictures, computed here as the picture tool draws them.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/video/PictureDecoder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

int RunProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A saved frame: pixels 0xRRGGBB, rows top to bottom.
struct SavedFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int32_t x, int32_t y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

SavedFrame ReadFrame(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  std::string why;
  const auto picture = video::PictureDecoder::Decode(png.data(), png.size(), &why);
  SavedFrame frame;
  if (!picture) {
    ADD_FAILURE() << path << ": " << why;
    return frame;
  }
  frame.width = static_cast<int32_t>(picture->width);
  frame.height = static_cast<int32_t>(picture->height);
  for (size_t i = 0; i + 3 < picture->pixels.size(); i += 4) {
    const uint8_t* p = picture->pixels.data() + i;  // B, G, R, A
    frame.rgb.push_back(static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
                        p[0]);
  }
  return frame;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
      return false;
  }
  return true;
}

// The demo's background as its picture tool draws it: blue rising downwards, green in 40-pixel
// squares of two shades.
uint32_t Background(int32_t x, int32_t y) {
  const uint32_t blue = 80 + static_cast<uint32_t>(y) * 140 / 480;
  const uint32_t green = 40 + ((x / 40 + y / 40) % 2 ? 20 : 0);
  return (30u << 16) | (green << 8) | blue;
}

// The walker's frames are discs of these colours, whichever frame is shown.
bool WalkerColor(uint32_t rgb) {
  for (uint32_t color : {0xE04040u, 0x40C040u, 0xF09020u, 0xC040C0u}) {
    if (Near(rgb, color)) return true;
  }
  return false;
}

// Where the walker's disc crosses the row through its middle (y 223): the first and last x of
// walker colour; -1, -1 when it is not there.
std::pair<int32_t, int32_t> WalkerSpan(const SavedFrame& frame) {
  int32_t first = -1, last = -1;
  for (int32_t x = 0; x < frame.width; ++x) {
    if (!WalkerColor(frame.At(x, 223))) continue;
    if (first < 0) first = x;
    last = x;
  }
  return {first, last};
}

// The demo in each rendering mode: "game" draws through the Direct3D stand-in, "game-gdi" sets
// the GDI engine option in its start-up file.
class DemoRunTest : public testing::TestWithParam<const char*> {};

TEST_P(DemoRunTest, TheDemoRunsHeadlessAndPresentsItsFrames) {
  const char* binary = std::getenv("KVR_BINARY_DIR");
  ASSERT_NE(binary, nullptr);
  const fs::path kvr = fs::path(binary) / "kvr";
  const fs::path built = fs::path(binary) / "demo" / GetParam();
  ASSERT_TRUE(fs::exists(kvr));
  ASSERT_TRUE(fs::exists(built / "kvr.agi"));
  // The run writes the player's data into its game folder: a copy keeps the build's as built.
  const fs::path run =
      fs::temp_directory_path() / ("kvr-demo-run-" + std::to_string(std::random_device()()));
  const fs::path game = run / "game";
  fs::create_directories(run);
  fs::copy(built, game, fs::copy_options::recursive);
  const fs::path frames = run / "frames";
  EXPECT_EQ(RunProcess({kvr.string(), game.string(), "--headless", "--frames", "5", "--time-limit",
                        "20000", "--dump-frames", frames.string()}),
            0);
  std::vector<fs::path> saved;
  for (const auto& entry : fs::directory_iterator(frames)) saved.push_back(entry.path());
  std::sort(saved.begin(), saved.end());  // frame-000001.png, frame-000002.png, ...
  ASSERT_GE(saved.size(), 5u);
  // Each frame shows the background and the walker, one frame's step (2 pixels) further right
  // than in the frame before; the first frame has it at its start (x 40, disc middle 63.5).
  int32_t previousMiddle = -1;
  for (const fs::path& path : saved) {
    SCOPED_TRACE(path.filename().string());
    const SavedFrame frame = ReadFrame(path);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    for (const auto& [x, y] : {std::pair{5, 5}, {600, 40}, {45, 60}, {320, 420}, {630, 470}}) {
      EXPECT_TRUE(Near(frame.At(x, y), Background(x, y)))
          << x << "," << y << ": " << std::hex << frame.At(x, y) << " wanted " << Background(x, y);
    }
    const auto [first, last] = WalkerSpan(frame);
    ASSERT_GE(first, 0) << "no walker";
    EXPECT_GE(last - first + 1, 26) << "the disc is at least 28 pixels wide";
    EXPECT_LE(last - first + 1, 48);
    const int32_t middle = first + last;  // twice the middle: whole pixels
    if (previousMiddle < 0) {
      EXPECT_NEAR(middle, 2 * 63 + 1, 2);
    } else {
      EXPECT_NEAR(middle - previousMiddle, 2 * 2, 1);
    }
    EXPECT_TRUE(Near(frame.At(middle / 2, 160), Background(middle / 2, 160))) << "above the walker";
    previousMiddle = middle;
  }
  fs::remove_all(run);
}

INSTANTIATE_TEST_SUITE_P(RenderingModes, DemoRunTest, testing::Values("game", "game-gdi"));

}  // namespace

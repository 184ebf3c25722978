// Runs the kvr executable headless on the bundled demo game and checks the frames it saved
// against the demo's pictures, computed here as the picture tool draws them, and the guide's
// opening line revealed in its message window.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/text/SkipMap.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileRegistryStore.h"
#include "tests/engine/shell/integration/KvrRun.h"
#include "tests/support/ColourNear.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

int RunProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ProgramEnvironment();
  std::vector<char*> variables;
  for (std::string& variable : environment) variables.push_back(variable.data());
  variables.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), variables.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

using kvr_run::ReadFrame;
using kvr_run::SavedFrame;

bool Near(uint32_t a, uint32_t b) {
  return ColourNear(a, b, 2);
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

// The message window: 600 by 112 from (20, 352), a two-pixel frame around deep blue.
constexpr int32_t kWindowLeft = 20, kWindowTop = 352, kWindowRight = 620, kWindowBottom = 464;
constexpr uint32_t kWindowFrame = 0x8098C8, kWindowInside = 0x203860;
// The opening line's text starts at x 44; its first row of 22-pixel characters lies between
// y 376 and 400, the ruby above it.
constexpr int32_t kTextLeft = 44, kTextTop = 376, kRowHeight = 24, kCharacterWidth = 22;

// White text: every channel near full (the ruby is yellow, the shadow dark, the window blue).
bool White(uint32_t rgb) {
  return (rgb >> 16 & 0xFF) >= 0xD0 && (rgb >> 8 & 0xFF) >= 0xD0 && (rgb & 0xFF) >= 0xD0;
}

// The ruby's yellow (255, 224, 160), thinned by the anti-aliasing of its small glyphs: red well
// above blue, which neither the white text, the dark shadow nor the blue window has.
bool Yellowish(uint32_t rgb) {
  const uint32_t red = rgb >> 16 & 0xFF, blue = rgb & 0xFF;
  return red >= 0xA0 && red >= blue + 0x30;
}

// The rightmost white pixel's x in the rows from `top`, `height` high, inside the window; -1
// when there is none.
int32_t RightmostWhite(const SavedFrame& frame, int32_t top, int32_t height) {
  int32_t rightmost = -1;
  for (int32_t y = top; y < top + height; ++y) {
    for (int32_t x = kWindowLeft + 2; x < kWindowRight - 2; ++x) {
      if (White(frame.At(x, y))) rightmost = std::max(rightmost, x);
    }
  }
  return rightmost;
}

// The demo in each rendering mode: "game" draws through the Direct3D stand-in, "game-gdi" sets
// the GDI engine option in its start-up file.
class DemoRunTest : public testing::TestWithParam<const char*> {};

// A run of the demo in its own copy, the built game left as built.
class DemoCopy {
 public:
  explicit DemoCopy(const char* name) {
    const char* binary = std::getenv("KVR_BINARY_DIR");
    if (binary == nullptr) return;
    kvr_ = fs::path(binary) / "kvr";
    const fs::path built = fs::path(binary) / "demo" / name;
    if (!fs::exists(kvr_) || !fs::exists(built / "kvr.agi") || run_.Path().empty()) return;
    fs::copy(built, Game(), fs::copy_options::recursive);
    ready_ = true;
  }
  bool Ready() const { return ready_; }
  fs::path Game() const { return Path("game"); }
  fs::path Path(const std::string& name) const { return fs::path(run_.Path()) / name; }

  // Plays the player's input (an input file's lines) into a headless run of `frames` frames;
  // the exit status.
  int Play(const std::string& input, int64_t frames, std::vector<std::string> more = {}) {
    std::ofstream(Path("input.txt")) << input;
    std::vector<std::string> args = {kvr_.string(),
                                     Game().string(),
                                     "--headless",
                                     "--input",
                                     Path("input.txt").string(),
                                     "--frames",
                                     std::to_string(frames),
                                     "--time-limit",
                                     "120000"};
    args.insert(args.end(), more.begin(), more.end());
    return RunProcess(args);
  }

 private:
  fs::path kvr_;
  TempFolder run_;
  bool ready_ = false;
};

TEST_P(DemoRunTest, TheDemoRunsHeadlessAndPresentsItsFrames) {
  DemoCopy demo(GetParam());
  ASSERT_TRUE(demo.Ready()) << "no kvr or demo built under KVR_BINARY_DIR";
  const fs::path game = demo.Game();
  const fs::path frames = demo.Path("frames");
  // The title waits for the player, who clicks its start button (200 by 40 from (220, 210)).
  constexpr int64_t kFrames = 100;
  EXPECT_EQ(demo.Play("5 click 320 230\n", kFrames, {"--dump-frames", frames.string()}), 0);
  std::vector<fs::path> saved;
  for (const auto& entry : fs::directory_iterator(frames)) saved.push_back(entry.path());
  std::sort(saved.begin(), saved.end());  // frame-000001.png, frame-000002.png, ...
  ASSERT_GE(saved.size(), static_cast<size_t>(kFrames));
  {
    // The title: the start and quit buttons (200 by 40 from (220, 210) and (220, 270)) over the
    // background, each in its first frame: green and red, darker downwards, a white sign in the
    // middle.
    const SavedFrame title = ReadFrame(saved.front());
    EXPECT_TRUE(Near(title.At(5, 5), Background(5, 5)));
    EXPECT_TRUE(Near(title.At(215, 230), Background(215, 230)));
    const uint32_t start = title.At(260, 220), quit = title.At(260, 280);
    EXPECT_GT((start >> 8) & 0xFF, (start >> 16) & 0xFF) << std::hex << start;
    EXPECT_GT((quit >> 16) & 0xFF, (quit >> 8) & 0xFF) << std::hex << quit;
    EXPECT_EQ(title.At(322, 230) & 0xFFFFFF, 0xFFFFFFu) << "the start sign";
    EXPECT_EQ(title.At(320, 290) & 0xFFFFFF, 0xFFFFFFu) << "the quit sign";
  }
  // The title stays until the click; the story starts with the message window's frame.
  const auto story = std::find_if(saved.begin(), saved.end(), [](const fs::path& path) {
    return Near(ReadFrame(path).At(kWindowLeft, kWindowTop), kWindowFrame);
  });
  ASSERT_NE(story, saved.end()) << "the click on the title's start button started nothing";
  EXPECT_GE(story - saved.begin(), 5) << "the title did not wait for the player";
  saved.erase(saved.begin(), story);
  constexpr size_t kSceneFrames = 40;
  ASSERT_GE(saved.size(), kSceneFrames);
  // Each frame shows the background and the walker, one frame's step (2 pixels) further right
  // than in the frame before; the first frame has it at its start (x 40, disc middle 63.5).
  int32_t previousMiddle = -1;
  for (const fs::path& path : std::vector<fs::path>(saved.begin(), saved.begin() + 5)) {
    SCOPED_TRACE(path.filename().string());
    const SavedFrame frame = ReadFrame(path);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    for (const auto& [x, y] : {std::pair{5, 5}, {600, 40}, {45, 60}, {320, 330}, {630, 470}}) {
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
  // Meanwhile the guide's first line appears in the message window at most one character a
  // frame (the start-up speed's delay is shorter than a frame), its first row filling from the
  // left (a row holds 24 characters); by the last frame at least ten characters are there, and
  // the ruby over the seventh and eighth is drawn in its own yellow.
  int32_t previousRight = -1;
  for (size_t i = 0; i < kSceneFrames; ++i) {
    SCOPED_TRACE(saved[i].filename().string());
    const SavedFrame frame = ReadFrame(saved[i]);
    ASSERT_EQ(frame.width, 640);
    EXPECT_TRUE(Near(frame.At(kWindowLeft, kWindowTop), kWindowFrame));
    EXPECT_TRUE(Near(frame.At(kWindowRight - 1, kWindowBottom - 1), kWindowFrame));
    EXPECT_TRUE(Near(frame.At(kWindowRight - 10, kWindowBottom - 10), kWindowInside));
    const int32_t right = RightmostWhite(frame, kTextTop, kRowHeight);
    const auto shown = static_cast<int32_t>(i + 1);
    if (shown <= 24) {
      EXPECT_EQ(RightmostWhite(frame, kTextTop + kRowHeight + 4, kRowHeight), -1)
          << "nothing on the second row yet";
    }
    EXPECT_LE(right, kTextLeft + shown * kCharacterWidth) << "more than a character a frame";
    EXPECT_GE(right, previousRight) << "text went away";
    previousRight = right;
    if (i + 1 == kSceneFrames) {
      EXPECT_GE(right, kTextLeft + 10 * kCharacterWidth);
      bool ruby = false;
      for (int32_t y = kTextTop - 14; y < kTextTop; ++y) {
        for (int32_t x = kTextLeft + 6 * kCharacterWidth; x < kTextLeft + 8 * kCharacterWidth;
             ++x) {
          ruby = ruby || Yellowish(frame.At(x, y));
        }
      }
      EXPECT_TRUE(ruby) << "no ruby above the seventh and eighth characters";
    }
  }
  // The play count went to the registry (this test's own store, which starts empty) and, with a
  // name, to a typed data file of the user folder: an Int record and a String record.
  os::FileRegistryStore registry(os::FileRegistryStore::DefaultPath());
  const auto plays =
      registry.GetValue(os::RegistryRoot::CurrentUser, "Software\\KVR Demo", "plays");
  ASSERT_TRUE(plays);
  EXPECT_EQ(plays->data, (std::vector<uint8_t>{1, 0, 0, 0}));
  std::ifstream file(game / "save" / "demo.dat", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(bytes,
            std::string("\0\0\0\0\1\0\0\0\3\0\0\0\4\0\0\0", 16) + os::Utf8ToCp932Lossy("デモ"));
}

// The read flags of one script's text lines in the game's skip map, by stored line.
std::map<int32_t, bool> ReadLines(const fs::path& game, const std::string& script) {
  std::map<int32_t, bool> lines;
  SkipMap map(game.string());
  if (!map.Load()) return lines;
  if (const SkipMapEntry* entry = map.FindEntry(script)) {
    for (const SkipMapEntry::Line& line : entry->lines) lines[line.line] = line.read != 0;
  }
  return lines;
}

// The player plays the short story: starts it from the title, reads the first lines (Enter and
// clicks), saves at the third line (S, slot 1), takes the hill at the fork, loads the save (L):
// the story is back at the third line before the fork, whose lines pass while Ctrl is held,
// then takes the shore and reads to the end.
TEST_P(DemoRunTest, ThePlayerPlaysTheStoryThroughItsForkSavesAndLoads) {
  DemoCopy demo(GetParam());
  ASSERT_TRUE(demo.Ready()) << "no kvr or demo built under KVR_BINARY_DIR";
  // Each line is whole within 40 frames (at most 40 characters, 16 ms each at the start-up
  // speed, a frame taking at least 16 ms), so each press below goes on to the next line.
  const std::string input =
      "5 click 320 230     # the title's start\n"
      "70 key 13           # the first line whole: on to the second\n"
      "130 click 320 100   # on to the third\n"
      "190 key 0x53        # S: the save dialog (answered: slot 1)\n"
      "250 key 13          # on to the question\n"
      "310 key 13          # on to the fork\n"
      "370 click 320 230   # the hill\n"
      "430 key 0x4C        # L: the load dialog (answered: slot 1)\n"
      "490 hold 17         # Ctrl: the read third line and question pass; the fork waits\n"
      "550 release 17\n"
      "560 click 320 170   # the shore\n"
      "620 key 13          # on to the last line\n"
      "680 key 13          # the story ends\n";
  EXPECT_EQ(demo.Play(input, 720, {"--dialog", "ok:0", "--dialog", "ok:0"}), 0);
  const fs::path game = demo.Game();
  // The save kept the third line's step (2) and the way not yet chosen (0): typed Int records.
  std::ifstream slot(game / "save" / "slot00.dat", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(slot)), {});
  ASSERT_GE(saved.size(), 16u) << "no save";
  EXPECT_EQ(saved.substr(0, 16), std::string("\0\0\0\0\2\0\0\0\0\0\0\0\0\0\0\0", 16));
  // Every line was shown: the hill's line only if the click at the fork took the hill, the
  // shore's only if the load put the story back before the fork and Ctrl passed the read lines
  // to it, the last line only if the story went on from there.
  const std::map<int32_t, bool> read = ReadLines(game, "line.spt");
  const std::map<int32_t, bool> all = {{3, true},  {5, true},  {7, true}, {9, true},
                                       {12, true}, {14, true}, {16, true}};
  EXPECT_EQ(read, all);
}

INSTANTIATE_TEST_SUITE_P(RenderingModes, DemoRunTest, testing::Values("game", "game-gdi"));

}  // namespace

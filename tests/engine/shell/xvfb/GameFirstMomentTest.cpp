// The first moment of a game on a real X display (Xvfb in CI, with and without a window manager),
// as a player meets it: the `kvr` program starts a game whose first statements read or put the
// pointer, or ask for full screen, and everything is seen from outside, through X (the pointer
// where the server has it, moved by its test extension; what the screen shows, read back from the
// server).
// - The pointer read at the game's first statement is where it rests, in the picture's pixels:
//   in a window, from the client area's corner; in full screen asked by the statement before, the
//   picture fitted into the screen. No later reading differs while the pointer rests.
// - The pointer put at the first statements lands where the picture's point is shown: through
//   the fitting in full screen, from the client area's corner in a window; the game reads it back.
// - A game that starts in full screen shows its picture fitted into the screen from its first
//   frame, the rest black: every screen read from the start that shows any of the picture shows
//   all of it where the fitting puts it.
// Each is played on this display and on X servers of their own of other sizes, under the same
// window manager.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/engine/shell/xvfb/XvfbScreen.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/SignalledChild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"
#include "tests/support/XWindows.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"

namespace fs = std::filesystem;
using xvfbscreen::Fitting;
using xvfbscreen::Input;
using xvfbscreen::Text;
using xvfbscreen::Windows;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
// A game's start until its window shows: graphics device, fonts, on a loaded machine.
constexpr auto kStart = std::chrono::seconds(60);
constexpr int kWidth = Fitting::kPictureWidth;
constexpr int kHeight = Fitting::kPictureHeight;

std::string Text(QPoint p) {
  return std::to_string(p.x()) + ", " + std::to_string(p.y());
}

// The picture of the full-screen games: four quarters of their own colours, none near black or
// white, so that the screen tells which part of the picture it shows where.
constexpr uint32_t kQuarters[4] = {0xE03020, 0x20C040, 0x3050E0, 0xE0C020};
uint32_t QuarterColour(int x, int y) {
  return kQuarters[(x >= kWidth / 2 ? 1 : 0) + (y >= kHeight / 2 ? 2 : 0)];
}

int Distance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift : {16, 8, 0})
    sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return sum;
}

// How a game of these tests starts.
struct Start {
  bool fullScreen = false;  // System.SetFullScreen(true) is its first statement
  bool put = false;         // then Input.SetMousePos(kPut) comes
  bool picture = false;     // it presents the quartered picture (else a green one)
};
const QPoint kPut(320, 240);

// The game: its first statements, then the pointer read at once and written down as
// "read-0-X-Y.txt"; then a loop that presents a picture, reads the pointer at every turn and
// writes each reading that differs from the one before as "read-N-X-Y.txt" (the first nine), and
// takes the test's "ping.txt" (a turn of the loop). "running.txt" says the loop runs.
std::string GameScript(const Start& start) {
  std::string script = "file f\nfile order\nsprite screen\nint x, y, lastX, lastY, changes\n";
  if (start.fullScreen) script += "System.SetFullScreen(true)\n";
  if (start.put) {
    script +=
        "Input.SetMousePos(" + std::to_string(kPut.x()) + ", " + std::to_string(kPut.y()) + ")\n";
  }
  script += R"(Input.GetMousePos(x, y)
File.OpenForWrite(f, "read-0-%d-%d.txt", x, y)
File.CloseFile(f)
lastX = x
lastY = y
)";
  script += start.picture ? "Sprite.Load(screen, \"picture.bmp\")\n"
                          : "Sprite.CreateRenderTarget(screen, 0, 0, false, false)\n"
                            "Sprite.SetColor(screen, -1, 255, 30, 140, 80)\n";
  return script + R"(File.OpenForWrite(order, "running.txt")
File.CloseFile(order)
while (true) {
  Input.GetMousePos(x, y)
  if (x != lastX || y != lastY) {
    changes += 1
    if (changes < 10) {
      File.OpenForWrite(f, "read-%d-%d-%d.txt", changes, x, y)
      File.CloseFile(f)
    }
    lastX = x
    lastY = y
  }
  if (bool(File.OpenForRead(order, "ping.txt"))) {
    File.CloseFile(order)
    File.RemoveFile("ping.txt")
  }
  Sprite.Draw(screen, false, false, false, 0)
  Sprite.PresentFrame(true)
  Sleep(10)
}
)";
}

// One game in a `kvr` process on the display of $DISPLAY.
class Game {
 public:
  explicit Game(const Start& start) : game_(folder_ / "game") {
    fs::create_directories(game_);
    xvfbgame::WriteStartupFiles(game_, "First moment");
    title_ = "First moment " + game_.filename().string();
    AssembleFile(game_ / "global.dat", ".globaldata\n");
    AssembleFile(game_ / "start.spt", GameScript(start));
    if (start.picture) {
      std::vector<uint32_t> pixels;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) pixels.push_back(0xFF000000u | QuarterColour(x, y));
      }
      EXPECT_TRUE(kvr::tools::HostFiles::Write(
          (game_ / "picture.bmp").string(), kvr::tools::WriteBmpPicture(kWidth, kHeight, pixels)));
    }
    kvr_.emplace(xvfbgame::VerboseKvr(game_), folder_.Path(), std::vector<int>{},
                 xvfbgame::kKvrOnTheDisplay);
  }
  ~Game() {
    if (kvr_->Running()) {
      kvr_->Signal(SIGTERM);
      (void)kvr_->Wait();
    }
  }

  bool Running() { return kvr_->Running(); }
  bool LoopRuns() const { return fs::exists(game_ / "running.txt"); }

  // The game's window on the display, mapped or not (0: none yet).
  unsigned long Window() { return Windows().Find(title_); }

  // A turn of the game's loop: what it read is new.
  bool Ping() {
    const fs::path staged = game_ / "ping.txt.new";
    std::ofstream(staged).put('\n');
    fs::rename(staged, game_ / "ping.txt");
    return WaitUntil([&] { return !fs::exists(game_ / "ping.txt") || !kvr_->Running(); },
                     kGenerous) &&
           kvr_->Running();
  }

  // Waits until the condition holds, and holds still while the game's loop turns a few times.
  bool Steady(const std::function<bool()>& holds) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!WaitUntil(holds, kGenerous)) return false;
      bool still = true;
      for (int turn = 0; turn < 5 && still; ++turn) still = Ping() && holds();
      if (still) return true;
    }
    return false;
  }

  // The pointer's readings the game wrote down, in the order it read them.
  std::vector<QPoint> Readings() const {
    std::vector<std::optional<QPoint>> found(10);
    for (const fs::directory_entry& entry : fs::directory_iterator(game_)) {
      int index = 0, x = 0, y = 0;
      if (std::sscanf(entry.path().filename().c_str(), "read-%d-%d-%d.txt", &index, &x, &y) == 3 &&
          index >= 0 && index < 10) {
        found[static_cast<size_t>(index)] = QPoint(x, y);
      }
    }
    std::vector<QPoint> readings;
    for (const std::optional<QPoint>& reading : found) {
      if (reading) readings.push_back(*reading);
    }
    return readings;
  }

  bool End() {
    kvr_->Signal(SIGTERM);
    return kvr_->Wait() == 0;
  }
  std::string Err() const { return kvr_->Err(); }

 private:
  TempFolder folder_;
  fs::path game_;
  std::string title_;
  std::optional<SignalledChild> kvr_;
};

std::string Text(const std::vector<QPoint>& points) {
  std::string text;
  for (const QPoint& p : points) text += (text.empty() ? "(" : "; (") + Text(p) + ")";
  return text.empty() ? "none" : text;
}

// What a screen read back shows of the quartered picture of a full-screen game: nothing of it, or
// all of it where the fitting puts it on the screen with black around it. Empty when so; else
// where it differs. The points within 2 pixels of an edge of the picture or of a quarter are left
// out (a scale that is not whole shows a pixel twice there).
std::string FittedOrAbsent(const XWindows::Pixels& shot, const Fitting& fit) {
  const int right = fit.left + static_cast<int>(kWidth * fit.scale);
  const int bottom = fit.top + static_cast<int>(kHeight * fit.scale);
  const int middleX = fit.left + static_cast<int>(kWidth / 2 * fit.scale);
  const int middleY = fit.top + static_cast<int>(kHeight / 2 * fit.scale);
  const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
  bool shown = false;
  int wrong = 0;
  std::string first;
  for (int row = 0; row < shot.height; ++row) {
    for (int column = 0; column < shot.width; ++column) {
      const int x = column * shot.step;
      const int y = row * shot.step;
      if (near(x, fit.left) || near(x, right) || near(x, middleX) || near(y, fit.top) ||
          near(y, bottom) || near(y, middleY)) {
        continue;
      }
      const bool inside = x > fit.left && x < right && y > fit.top && y < bottom;
      const uint32_t expected =
          inside ? QuarterColour(x < middleX ? 0 : kWidth, y < middleY ? 0 : kHeight) : 0;
      const uint32_t seen = shot.At(column, row);
      for (uint32_t quarter : kQuarters) shown = shown || Distance(seen, quarter) < 48;
      if (Distance(seen, expected) < 48) continue;
      if (wrong++ == 0) {
        char text[96];
        std::snprintf(text, sizeof(text), "the screen's %d, %d shows %06X, not %06X", x, y, seen,
                      expected);
        first = text;
      }
    }
  }
  if (!shown || wrong == 0) return "";
  return first + " (" + std::to_string(wrong) + " of the points looked at differ)";
}

// Keeps the screen read back for a look when KVR_KEEP_SHOTS is set, and says where.
void Keep(const XWindows::Pixels& shot, const std::string& name) {
  if (std::getenv("KVR_KEEP_SHOTS") == nullptr) return;
  const fs::path file = fs::temp_directory_path() / (name + ".ppm");
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
  for (uint32_t rgb : shot.rgb) {
    const char bytes[3] = {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8),
                           static_cast<char>(rgb)};
    out.write(bytes, 3);
  }
  std::fprintf(stderr, "screen kept in %s\n", file.c_str());
}

// Whether the game's window stands as it started: covering the screen (in the manager's full-screen
// state where one runs), or as a window of the game's size centred on the screen.
bool Stands(unsigned long id, bool fullScreen) {
  const XWindows::Geometry screen = Windows().Screen();
  const std::optional<XWindows::Geometry> outer = Windows().Outer(id);
  const std::optional<XWindows::Geometry> inner = Windows().Inner(id);
  if (!outer || !inner) return false;
  const bool full = Windows().HasState(id, "_NET_WM_STATE_FULLSCREEN");
  if (fullScreen) return *inner == screen && (full || !Input().WindowManagerRunning());
  return !full && inner->width == kWidth && inner->height == kHeight &&
         outer->x == (screen.width >> 1) - (outer->width >> 1) &&
         outer->y == (screen.height >> 1) - (outer->height >> 1);
}

class GameFirstMomentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_TRUE(Input().Available()) << "the X server has no test extension";
    screen_ = Windows().Screen();
  }

  // The test named again on X servers of their own with screens of other sizes.
  static void OnOtherScreens(const std::string& test) {
    if (xvfbscreen::InChild()) return;
    for (const auto& [width, height] : {std::pair{800, 600}, std::pair{1920, 1080}}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      xvfbscreen::PlayOnScreen("GameFirstMomentTest." + test, width, height);
    }
  }

  // One start of the game with the pointer resting at `rest` until the window stands as it
  // started (Stands), steady while the game's loop turns. With `shots`, the screen is read back
  // again and again from the start until then, and each reading is checked (FittedOrAbsent).
  // The window's id; 0, with what went wrong in step_, when it did not come about.
  unsigned long Play(Game& game, const Start& start, bool shots) {
    const Fitting fit(screen_);
    unsigned long id = 0;
    int taken = 0;
    std::string wrong;
    const auto look = [&] {
      if (!shots || !wrong.empty()) return;
      const XWindows::Pixels shot = Windows().ScreenPixels(/*step=*/4);
      ++taken;
      wrong = FittedOrAbsent(shot, fit);
      if (!wrong.empty()) Keep(shot, "kvr-first-moment-" + std::to_string(taken));
    };
    step_ = "the game's window is shown";
    const bool shown = WaitUntil(
        [&] {
          look();
          if (!wrong.empty() || !game.Running()) return true;
          if (id == 0) id = game.Window();
          return id != 0 && Windows().Viewable(id) && game.LoopRuns();
        },
        kStart);
    step_ = "the window stands as it started";
    const bool stands = shown && wrong.empty() && id != 0 && game.Running() && game.Steady([&] {
      look();
      return !wrong.empty() || Stands(id, start.fullScreen);
    });
    if (!wrong.empty()) {
      step_ = "screen " + std::to_string(taken) + " read back from the start: " + wrong;
      return 0;
    }
    // A few more screens read back with the game's frames coming.
    for (int more = 0; more < 3 && stands; ++more) {
      look();
      if (!game.Ping()) return 0;
    }
    if (!wrong.empty()) {
      step_ = "screen " + std::to_string(taken) + " read back from the start: " + wrong;
      return 0;
    }
    return stands ? id : 0;
  }

  // Where the game's picture lies on the screen as it stands: its client area's corner (a window)
  // and the fitting (full screen).
  QPoint InPicture(unsigned long id, bool fullScreen, QPoint onScreen) const {
    if (fullScreen) return Fitting(screen_).InPicture(onScreen);
    const std::optional<XWindows::Geometry> inner = Windows().Inner(id);
    return inner ? onScreen - QPoint(inner->x, inner->y) : QPoint(-9999, -9999);
  }
  QPoint OnScreen(unsigned long id, bool fullScreen, QPoint inPicture) const {
    if (fullScreen) return Fitting(screen_).OnScreen(inPicture);
    const std::optional<XWindows::Geometry> inner = Windows().Inner(id);
    return inner ? inPicture + QPoint(inner->x, inner->y) : QPoint(-9999, -9999);
  }

  static QPoint Pointer() {
    QPoint at;
    Input().PointerAt(at.rx(), at.ry());
    return at;
  }

  // A game that reads the pointer at its first statement (after asking for full screen) with the
  // pointer resting over where its picture comes: every reading is the point under the pointer,
  // where the picture stands. In full screen, fitted into the screen. In a window, from the client
  // area's corner where the window stands once shown; the first reading may also be from where
  // the window stands as the game starts, centred without a frame, under a manager that tells the
  // frame of a window of its kind only as it frames it (fluxbox): the window then moves by the
  // frame's halves as it is framed.
  void ReadAtOnce(bool fullScreen) {
    SCOPED_TRACE(fullScreen ? "full screen" : "in a window");
    // Over the picture, off its middle; in full screen below the top rows, where the menu bar
    // comes.
    const QPoint rest = fullScreen ? QPoint(screen_.width * 3 / 10, screen_.height * 6 / 10)
                                   : QPoint(screen_.width / 2 - 123, screen_.height / 2 + 77);
    Input().MoveTo(rest.x(), rest.y());
    const Start start{.fullScreen = fullScreen, .picture = fullScreen};
    Game game(start);
    const unsigned long id = Play(game, start, /*shots=*/fullScreen);
    ASSERT_NE(id, 0u) << step_ << "\n" << game.Err();
    const QPoint expected = InPicture(id, fullScreen, rest);
    const QPoint unframed =
        rest - QPoint((screen_.width >> 1) - (kWidth >> 1), (screen_.height >> 1) - (kHeight >> 1));
    EXPECT_EQ(Pointer(), rest) << "the pointer moved";
    const std::vector<QPoint> readings = game.Readings();
    ASSERT_FALSE(readings.empty()) << game.Err();
    for (size_t i = 0; i < readings.size(); ++i) {
      const bool first = i == 0 && readings.size() > 1 && !fullScreen;
      EXPECT_TRUE(readings[i] == expected || (first && readings[i] == unframed))
          << "the game read " << Text(readings) << " in turn for " << Text(expected)
          << (fullScreen ? "" : " (first " + Text(unframed) + " also, before the frame)")
          << ", the pointer resting at " << Text(rest) << " on a screen of " << screen_.width << "x"
          << screen_.height;
    }
    EXPECT_TRUE(game.End()) << game.Err();
  }

  // A game that puts the pointer at its first statements (after asking for full screen): the
  // pointer lands where the picture shows the point, and the game reads the point back from then
  // on.
  void PutAtOnce(bool fullScreen) {
    SCOPED_TRACE(fullScreen ? "full screen" : "in a window");
    // Away from where the point is put, and from the top rows.
    Input().MoveTo(screen_.width - 30, screen_.height - 20);
    const Start start{.fullScreen = fullScreen, .put = true, .picture = fullScreen};
    Game game(start);
    const unsigned long id = Play(game, start, /*shots=*/fullScreen);
    ASSERT_NE(id, 0u) << step_ << "\n" << game.Err();
    // The game puts the pointer once its window is in front: the player's click brings it there
    // where the window manager does not.
    Input().Focus(id);
    ASSERT_TRUE(WaitUntil([&] { return !game.Readings().empty(); }, kGenerous))
        << "the game never put the pointer\n"
        << game.Err();
    ASSERT_TRUE(game.Ping() && game.Ping());
    const QPoint expected = OnScreen(id, fullScreen, kPut);
    EXPECT_EQ(Pointer(), expected) << "the pointer is not where the picture shows " << Text(kPut)
                                   << " on a screen of " << screen_.width << "x" << screen_.height;
    const std::vector<QPoint> readings = game.Readings();
    for (const QPoint& reading : readings) {
      EXPECT_EQ(reading, kPut) << "the game read " << Text(readings) << " in turn";
    }
    EXPECT_TRUE(game.End()) << game.Err();
  }

  std::string step_ = "start";
  XWindows::Geometry screen_;
};

// The game reads the pointer at its first statement, in a window and in full screen asked by the
// statement before it, with the pointer resting over where the picture comes: it reads the
// picture's point under the pointer from the first reading on, on this display and on screens of
// 800 by 600 and 1920 by 1080.
TEST_F(GameFirstMomentTest, ThePointerReadAtTheFirstStatementIsWhereItRests) {
  ReadAtOnce(/*fullScreen=*/false);
  ReadAtOnce(/*fullScreen=*/true);
  OnOtherScreens("ThePointerReadAtTheFirstStatementIsWhereItRests");
}

// The game puts the pointer at a point of its picture at its first statements, in a window and
// in full screen asked by the statement before: the X server has the pointer where the picture
// shows the point, and the game reads the point back.
TEST_F(GameFirstMomentTest, ThePointerPutAtTheFirstStatementsLandsOnThePicturesPoint) {
  PutAtOnce(/*fullScreen=*/false);
  PutAtOnce(/*fullScreen=*/true);
  OnOtherScreens("ThePointerPutAtTheFirstStatementsLandsOnThePicturesPoint");
}

// A game that starts in full screen: every screen read back from its start shows nothing of its
// picture, or the whole picture fitted into the screen with the rest black. Three starts on each
// screen size.
TEST_F(GameFirstMomentTest, AFullScreenStartShowsItsFirstFrameFitted) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("start " + std::to_string(round + 1));
    Input().MoveTo(screen_.width / 2, screen_.height / 2);
    const Start start{.fullScreen = true, .picture = true};
    Game game(start);
    ASSERT_NE(Play(game, start, /*shots=*/true), 0u)
        << step_ << " on a screen of " << screen_.width << "x" << screen_.height << "\n"
        << game.Err();
    EXPECT_TRUE(game.End()) << game.Err();
  }
  OnOtherScreens("AFullScreenStartShowsItsFirstFrameFitted");
}

}  // namespace

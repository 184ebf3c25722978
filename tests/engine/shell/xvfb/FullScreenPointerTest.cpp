// The pointer of a game played full screen on a real X display (Xvfb in CI, with and without a
// window manager), moved and clicked through the X server's test extension: the game's 640 by 480
// picture is fitted into the screen with bars (above and below on a 5:4 screen, left and right on
// a 16:9 one), and every reading of the pointer is in the picture's pixels: the cursor statements
// both ways, the buttons' hover and click. Five rounds in and out of full screen leave the window
// where it stood. The same test runs on a second, wide screen in a child process with an X server
// of its own.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QMainWindow>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/input/InputState.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/engine/shell/xvfb/XvfbScreen.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"
#include "tests/support/XWindows.h"
#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"

namespace fs = std::filesystem;
namespace ui = kvr::ui;
using xvfbgame::GameRead;
using xvfbgame::GameWrite;
using xvfbscreen::Fitting;
using xvfbscreen::Input;
using xvfbscreen::Text;
using xvfbscreen::Windows;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
// A game's start until its first frames: the first of the process also makes the graphics device
// and reads the fonts, some three seconds, and on a heavily loaded machine many times that.
constexpr auto kStart = std::chrono::seconds(60);
// The button: 40 by 40 picture pixels at (400, 300); red at rest, green under the pointer, blue
// while pressed.
constexpr int kButtonX = 400, kButtonY = 300, kButtonSize = 40;
constexpr uint32_t kRest = 0xFF0000, kHover = 0x00FF00, kPressed = 0x0000FF;

// The game's global Ints, in order.
enum Global { kStep, kFullScreen, kX, kY, kChosen, kChoices, kDown, kPolls, kSetX, kSetY };
constexpr const char* kGlobals =
    "global int step, full, x, y, chosen, choices, down, polls, setX, setY\n";

class FullScreenPointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_TRUE(Input().Available()) << "the X server has no test extension";
  }

  // Runs the game: it presents its picture (a dark background and the button) in a loop, polls
  // the button, reads the pointer and the left button, and takes the steps the player sets:
  // 1 full screen, 2 back in a window, 3 the pointer put at (setX, setY).
  void Play(const std::function<void(Engine& engine, unsigned long id)>& player) {
    TempFolder root;
    xvfbgame::WriteStartupFiles(root.Path(), "Full screen pointer");
    std::vector<uint32_t> frames(static_cast<size_t>(kButtonSize) * 3 * kButtonSize);
    for (size_t i = 0; i < frames.size(); ++i) {
      const size_t column = i % (kButtonSize * 3);
      frames[i] = 0xFF000000u | (column < kButtonSize       ? kRest
                                 : column < 2 * kButtonSize ? kHover
                                                            : kPressed);
    }
    ASSERT_TRUE(kvr::tools::HostFiles::Write(
        (fs::path(root.Path()) / "button.bmp").string(),
        kvr::tools::WriteBmpPicture(kButtonSize * 3, kButtonSize, frames, kButtonSize, kButtonSize,
                                    kvr::tools::SheetFrames(3, 3, kButtonSize, kButtonSize, 100))));
    AssembleFile(fs::path(root.Path()) / "global.dat", std::string(".globaldata\n") + kGlobals);
    AssembleFile(fs::path(root.Path()) / "start.spt",
                 std::string(kGlobals) +
                     "sprite screen, face\nbutton bs\ninput in\nint hit\n"
                     "Sprite.CreateRenderTarget(screen, 0, 0, false, false)\n"
                     "Sprite.SetColor(screen, -1, 255, 20, 20, 40)\n"
                     "Sprite.Load(face, \"button.bmp\")\n"
                     "Button.AddButton(bs, face, " +
                     std::to_string(kButtonX) + ", " + std::to_string(kButtonY) +
                     ")\nchosen = -1\n"
                     "while (true) {\n"
                     "  if (step == 1) {\n    System.SetFullScreen(true)\n    step = 0\n  }\n"
                     "  if (step == 2) {\n    System.SetFullScreen(false)\n    step = 0\n  }\n"
                     "  if (step == 3) {\n    Input.SetMousePos(setX, setY)\n    step = 0\n  }\n"
                     "  full = 1\n  if (bool(System.IsFullScreen())) {\n    full = 2\n  }\n"
                     "  Sprite.Draw(screen, false, false, false, 0)\n"
                     "  hit = int(Button.Poll(bs))\n"
                     "  if (hit >= 0) {\n    chosen = hit\n    choices += 1\n  }\n"
                     "  Input.GetMousePos(x, y)\n"
                     "  down = 0\n  if (bool(Input.IsKeyDown(in, 1))) {\n    down = 1\n  }\n"
                     "  polls += 1\n"
                     "  Sprite.PresentFrame(true)\n"
                     "  Sleep(5)\n"
                     "}\n");
    QtDesktop desktop;
    ui::WindowSystem& windows = desktop.windows;
    Engine engine(windows, xvfbgame::GameSettings(root.Path(), desktop.presenter));
    std::thread playing([&] {
      unsigned long id = 0;
      step_ = "the game runs in its window";
      if (!xvfbgame::Eventually(
              windows,
              [&] {
                QMainWindow* game = QtDesktop::GameWindow();
                if (game == nullptr || desktop.presenter.FrameCount() < 3) return false;
                id = game->winId();
                return true;
              },
              kStart)) {
        return;
      }
      player(engine, id);
    });
    std::thread end([&] {
      playing.join();
      Engine::RequestEnd();
    });
    EXPECT_EQ(engine.Run(), 0);
    end.join();
  }

  // The game takes a step: it clears `step` once it has.
  static bool Order(int step) {
    return GameWrite(kStep, step) &&
           WaitUntil([&] { return GameRead(kStep) == 0 && GameRead(kPolls).has_value(); },
                     kGenerous);
  }
  static bool Reads(int index, int32_t value) {
    return WaitUntil([&] { return GameRead(index) == value; }, kGenerous);
  }
  // A few more polls of the game's loop than now: everything queued before has been taken.
  static bool PollsGoOn() {
    const std::optional<int32_t> before = GameRead(kPolls);
    return before &&
           WaitUntil([&] { return GameRead(kPolls).value_or(0) >= *before + 3; }, kGenerous);
  }
  static bool Settled(Engine& engine, unsigned long id, std::optional<XWindows::Geometry>& shown) {
    const ui::WindowRect rect = ui::WindowSystem::Current()->GetWindowRect(engine.MainWindow());
    shown = Windows().Outer(id);
    recorded_ =
        XWindows::Geometry{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    return shown && *shown == *recorded_;
  }
  bool FullScreen(unsigned long id, const XWindows::Geometry& screen) {
    return Order(1) && WaitUntil(
                           [&] {
                             shown_ = Windows().Outer(id);
                             return GameRead(kFullScreen) == 2 && shown_ == screen;
                           },
                           kGenerous);
  }
  bool Windowed(Engine& engine, unsigned long id) {
    return Order(2) && WaitUntil(
                           [&] {
                             return GameRead(kFullScreen) == 1 && Settled(engine, id, shown_) &&
                                    shown_ == before_;
                           },
                           kGenerous);
  }

  // The whole play on the display of this process.
  void PlayFullScreen() {
    const XWindows::Geometry screen = Windows().Screen();
    // The child of the wide-screen test is on the screen its X server was started with.
    if (xvfbscreen::InChild()) {
      ASSERT_EQ(screen.width, 1920);
      ASSERT_EQ(screen.height, 1080);
    }
    const Fitting fit(screen);
    Play([&](Engine& engine, unsigned long id) {
      step_ = "the window settles";
      if (!WaitUntil([&] { return GameRead(kFullScreen) == 1 && Settled(engine, id, shown_); },
                     kGenerous)) {
        return;
      }
      before_ = shown_;
      step_ = "full screen";
      if (!FullScreen(id, screen)) return;
      step_ = "the game's window has the keyboard";
      if (!WaitUntil(
              [&] {
                if (input::InputState::System().ForegroundWindow() == engine.MainWindow())
                  return true;
                Input().Focus(id);
                return false;
              },
              kGenerous)) {
        return;
      }

      // Three points of the picture and one on a bar (negative: left of or above the picture).
      const QPoint bar = fit.top > 0 ? QPoint(screen.width / 2, fit.top / 2)
                                     : QPoint(fit.left / 2, screen.height / 2);
      const int barX = fit.top > 0 ? 320 : -static_cast<int>((fit.left - fit.left / 2) / fit.scale);
      const int barY = fit.top > 0 ? -static_cast<int>((fit.top - fit.top / 2) / fit.scale) : 240;
      struct Place {
        QPoint screen;
        int x, y;
      };
      const Place places[] = {{fit.OnScreen({101, 53}), 101, 53},
                              {fit.OnScreen({320, 240}), 320, 240},
                              {fit.OnScreen({600, 400}), 600, 400},
                              {bar, barX, barY}};
      for (const Place& place : places) {
        step_ = "the game reads the picture's " + std::to_string(place.x) + ", " +
                std::to_string(place.y);
        Input().MoveTo(place.screen.x(), place.screen.y());
        if (!WaitUntil([&] { return GameRead(kX) == place.x && GameRead(kY) == place.y; },
                       kGenerous)) {
          step_ += ": read " + std::to_string(GameRead(kX).value_or(-9999)) + ", " +
                   std::to_string(GameRead(kY).value_or(-9999));
          return;
        }
      }

      step_ = "the game puts the pointer on the picture's 201, 121";
      QPoint pointer;
      if (!GameWrite(kSetX, 201) || !GameWrite(kSetY, 121) || !Order(3) ||
          !WaitUntil(
              [&] {
                Input().PointerAt(pointer.rx(), pointer.ry());
                return pointer == fit.OnScreen({201, 121});
              },
              kGenerous) ||
          !Reads(kX, 201) || !Reads(kY, 121)) {
        step_ += ": the pointer is at " + std::to_string(pointer.x()) + ", " +
                 std::to_string(pointer.y());
        return;
      }

      // A click where the button would be if the picture were not fitted chooses nothing.
      step_ = "a click where the unscaled button would be";
      const QPoint unscaled(kButtonX + kButtonSize / 2, kButtonY + kButtonSize / 2);
      Input().MoveTo(unscaled.x(), unscaled.y());
      Input().ButtonDown(1);
      if (!Reads(kDown, 1)) return;
      Input().ButtonUp(1);
      if (!Reads(kDown, 0) || !PollsGoOn() || GameRead(kChoices) != 0) return;

      step_ = "the pointer over the drawn button lights it";
      const QPoint button = fit.OnScreen({kButtonX + kButtonSize / 2, kButtonY + kButtonSize / 2});
      Input().MoveTo(button.x(), button.y());
      const auto colour = [&] {
        return static_cast<uint32_t>(ui::WindowSystem::Current()->RunOnWindowThread(
            [&] { return static_cast<intptr_t>(QtDesktop::ScreenColour(button)); }));
      };
      if (!WaitUntil([&] { return colour() == kHover; }, kGenerous)) return;
      step_ = "a click on the drawn button chooses it";
      Input().Click(1);
      if (!Reads(kChoices, 1) || GameRead(kChosen) != 0) return;

      step_ = "back in a window, as before";
      if (!Windowed(engine, id)) return;
      for (int round = 2; round <= 5; ++round) {
        step_ = "round " + std::to_string(round) + ": full screen";
        if (!FullScreen(id, screen)) return;
        step_ = "round " + std::to_string(round) + ": back in a window, as before";
        if (!Windowed(engine, id)) return;
      }
      step_ = "done";
    });
    EXPECT_EQ(step_, "done") << "the step that did not come about on a screen of " << screen.width
                             << "x" << screen.height << "; the window before: " << Text(before_)
                             << ", last seen: " << Text(shown_)
                             << ", the game's record: " << Text(recorded_)
                             << ", the game's mode: " << GameRead(kFullScreen).value_or(-1);
  }

  std::string step_ = "start";
  std::optional<XWindows::Geometry> before_, shown_;
  static inline std::optional<XWindows::Geometry>
      recorded_;  // the window's rect as the game has it
};

// On the display the tests run on (1280 by 1024 under xvfb-run: bars above and below).
TEST_F(FullScreenPointerTest, ThePointerIsReadAndPutInThePicturesPixels) {
  PlayFullScreen();
}

// On a 1920 by 1080 screen (bars left and right): the same play in a child process on an X
// server of that size, under the same window manager as this process, if any.
TEST_F(FullScreenPointerTest, OnAWideScreenToo) {
  if (xvfbscreen::InChild()) GTEST_SKIP() << "the child plays the first test";
  xvfbscreen::PlayOnScreen("FullScreenPointerTest.ThePointerIsReadAndPutInThePicturesPixels", 1920,
                           1080);
}

}  // namespace

// The game's window keeps its place on a real X display (Xvfb in CI, with and without a window
// manager): full screen covers the screen with the picture fitted and gives the window back
// exactly as it was, and a game in debug mode started again and again (ended each time as a
// desktop's log-out ends it) comes back exactly where the player left it, its rectangle kept and
// read back by the game being the window as the screen shows it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "pmx47/base/RegistryKey.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/KeptRect.h"
#include "tests/support/SignalledChild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"
#include "tests/support/XWindows.h"

namespace fs = std::filesystem;
namespace ui = kvr::ui;
using xvfbgame::Eventually;
using xvfbgame::GameRead;
using xvfbgame::GameWrite;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
constexpr const char* kKey = "Software\\varnel\\ukvr3.0";
constexpr uint32_t kGameColour = 0x1E8C50;

// One connection each for all the tests: a server that loses its last client resets itself.
XInput& Input() {
  static XInput input;
  return input;
}
XWindows& Windows() {
  static XWindows windows;
  return windows;
}

std::string Text(const std::optional<XWindows::Geometry>& g) {
  if (!g) return "none";
  return std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) + "x" +
         std::to_string(g->height);
}

class GameWindowPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    if (!Input().Available()) GTEST_SKIP() << "the X server has no test extension";
  }
};

// The game asks for full screen: the window covers the whole screen, its size limits let it, and
// the picture is fitted in (the border above and below it on a screen taller than the picture).
// Back in a window, the window is exactly where and as it was, its size fixed again.
TEST_F(GameWindowPlaceTest, FullScreenCoversTheScreenAndComesBackAsItWas) {
  TempFolder root;
  xvfbgame::WriteStartupFiles(root.Path(), "Full screen");
  const std::string globals = "global int step\nglobal int full\nglobal sprite screen\n";
  AssembleFile(fs::path(root.Path()) / "global.dat", ".globaldata\n" + globals);
  AssembleFile(fs::path(root.Path()) / "start.spt", globals + R"(
Sprite.CreateRenderTarget(screen, 0, 0, false, false)
Sprite.SetColor(screen, -1, 255, 30, 140, 80)
while (true) {
  if (step == 1) {
    System.SetFullScreen(true)
    step = 0
  }
  if (step == 2) {
    System.SetFullScreen(false)
    step = 0
  }
  full = int(System.IsFullScreen()) + 1
  Sprite.Draw(screen, false, false, false, 0)
  Sprite.PresentFrame(true)
  Sleep(10)
}
)");
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  std::string step = "start";
  std::optional<XWindows::Geometry> before, shown;
  {
    Engine engine(windows, xvfbgame::GameSettings(root.Path(), desktop.presenter));
    std::thread player([&] {
      unsigned long id = 0;
      // The record of the window is the window the screen shows: the window has settled.
      const auto settled = [&] {
        const ui::WindowRect rect = windows.GetWindowRect(engine.MainWindow());
        shown = Windows().Outer(id);
        return shown && *shown == XWindows::Geometry{rect.left, rect.top, rect.right - rect.left,
                                                     rect.bottom - rect.top};
      };
      step = "the game runs in its window";
      if (!Eventually(windows,
                      [&] {
                        QMainWindow* game = QtDesktop::GameWindow();
                        if (game == nullptr || desktop.presenter.FrameCount() < 3) return false;
                        id = game->winId();
                        return true;
                      }) ||
          !WaitUntil([&] { return GameRead(1) == 1 && settled(); }, kGenerous)) {
        return;
      }
      before = shown;
      const XWindows::Limits fixed = Windows().SizeLimits(id);
      step = "full screen";
      const XWindows::Geometry screen = Windows().Screen();
      if (!GameWrite(0, 1) || !WaitUntil(
                                  [&] {
                                    shown = Windows().Outer(id);
                                    return GameRead(1) == 2 && shown == screen;
                                  },
                                  kGenerous)) {
        return;
      }
      step = "the size limits let the window cover the screen";
      const XWindows::Limits open = Windows().SizeLimits(id);
      if (open.maxWidth != 0 && open.maxWidth < screen.width) return;
      // 640 by 480 fitted into the screen: a band of border above the picture on a screen of
      // another shape (5:4 under Xvfb), the picture in the middle.
      step = "the picture fitted into the screen";
      const bool taller = screen.height * 640 > screen.width * 480;
      const auto pictureShown = [&] {
        return windows.RunOnWindowThread([&] {
          return intptr_t{QtDesktop::ScreenColour({screen.width / 2, screen.height / 2}) ==
                              kGameColour &&
                          (!taller || QtDesktop::ScreenColour({screen.width / 2, 2}) == 0)};
        }) != 0;
      };
      if (!WaitUntil(pictureShown, kGenerous)) return;
      step = "back in a window, exactly as before";
      if (!GameWrite(0, 2) || !WaitUntil(
                                  [&] {
                                    return GameRead(1) == 1 && settled() && shown == before &&
                                           Windows().SizeLimits(id).maxWidth == fixed.maxWidth &&
                                           Windows().SizeLimits(id).maxHeight == fixed.maxHeight;
                                  },
                                  kGenerous)) {
        return;
      }
      step = "done";
    });
    std::thread end([&] {
      player.join();
      Engine::RequestEnd();
    });
    EXPECT_EQ(engine.Run(), 0);
    end.join();
  }
  EXPECT_EQ(step, "done") << "the step that did not come about; the window before: " << Text(before)
                          << ", last seen: " << Text(shown);
}

// The rectangle a run kept ("win-rect"), as the game reads it back with its registry statements.
std::array<int32_t, 4> ReadBack(const fs::path& game) {
  std::array<int32_t, 4> edges{};
  std::ifstream in(game / "kept.lst");
  std::string line;
  for (size_t i = 0; i < edges.size() && std::getline(in, line); ++i)
    edges[i] = static_cast<int32_t>(std::strtol(line.c_str(), nullptr, 10));
  return edges;
}

// A game in debug mode keeps its window's rectangle for the next run. The player puts the window
// somewhere and logs out; three more starts, each ended the same way, find the window exactly
// there, and the rectangle kept and read back by the game is the window the screen showed.
TEST_F(GameWindowPlaceTest, FourStartsInARowLeaveTheWindowWhereItWas) {
  TempFolder folder;
  const fs::path game = folder / "game";
  fs::create_directories(game);
  xvfbgame::WriteStartupFiles(game, "Four starts");
  const std::string title = "Four starts " + game.filename().string();
  AssembleFile(game / "global.dat", ".globaldata\n");
  AssembleFile(game / "start.spt", R"(.debugmode 1
int edges[4]
stringlist lines
file mark
if (bool(Registry.OpenRegistryKey(2, "Software\\varnel\\ukvr3.0"))) {
  Registry.ReadRegistryValue("win-rect", edges, 4)
  Registry.CloseRegistryKey()
}
ListString.AddListString(lines, string(String.FormatText("%d", edges[0])))
ListString.AddListString(lines, string(String.FormatText("%d", edges[1])))
ListString.AddListString(lines, string(String.FormatText("%d", edges[2])))
ListString.AddListString(lines, string(String.FormatText("%d", edges[3])))
ListString.SaveList(lines, "kept.lst")
File.OpenForWrite(mark, "running.txt")
File.CloseFile(mark)
while (true) {
  Sleep(10)
}
)");
  RegistryKey key;
  (void)key.DeleteKey(RegistryKey::Root::LocalMachine, kKey);
  std::optional<XWindows::Geometry> place;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    fs::remove(game / "running.txt");
    SignalledChild kvr({(fs::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string(), game.string()},
                       folder.Path(), {}, {"QT_QPA_PLATFORM=xcb", "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(game / "running.txt") || !kvr.Running(); }) &&
                kvr.Running())
        << kvr.Err();
    unsigned long id = 0;
    ASSERT_TRUE(WaitUntil([&] {
      id = Windows().Find(title);
      return id != 0 && Windows().Viewable(id);
    })) << "the game's window is not shown";
    std::optional<XWindows::Geometry> shown;
    if (run == 0) {
      EXPECT_EQ(ReadBack(game), (std::array<int32_t, 4>{0, 0, 0, 0})) << "nothing kept yet";
      // The player drags the window to a place of their own.
      Input().Move(id, 200, 150);
      ASSERT_TRUE(WaitUntil([&] {
        shown = Windows().Outer(id);
        return shown && shown->x == 200 && shown->y == 150;
      })) << "the window did not go where the player put it: "
          << Text(shown);
      place = shown;
    } else {
      // Where the last run left it, exactly, and the game read that rectangle back.
      EXPECT_TRUE(WaitUntil([&] {
        shown = Windows().Outer(id);
        return shown == place;
      })) << "the window is at "
          << Text(shown) << ", not where it was left: " << Text(place);
      EXPECT_EQ(ReadBack(game), (std::array<int32_t, 4>{place->x, place->y, place->x + place->width,
                                                        place->y + place->height}));
    }
    kvr.Signal(SIGTERM);
    EXPECT_EQ(kvr.Wait(), 0) << kvr.Err();
    EXPECT_EQ(KeptRect(kKey, "win-rect"),
              (std::array<int32_t, 4>{place->x, place->y, place->x + place->width,
                                      place->y + place->height}));
  }
}

}  // namespace

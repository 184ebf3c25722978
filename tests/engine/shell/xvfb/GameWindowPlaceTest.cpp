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
#include <functional>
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
// A game's start until its window shows: the first of the process also makes the graphics device
// and reads the fonts, some three seconds, and on a heavily loaded machine many times that.
constexpr auto kStart = std::chrono::seconds(60);
constexpr const char* kKey = "Software\\varnel\\ukvr3.0";
constexpr uint32_t kGameColour = 0x1E8C50;

// The game's loop for the full-screen tests: step 1 asks for full screen, step 2 for a window;
// state reads 2 while the game is full screen, else 1.
constexpr const char* kFullScreenOnAsk =
    "  if (step == 1) {\n    System.SetFullScreen(true)\n    step = 0\n  }\n"
    "  if (step == 2) {\n    System.SetFullScreen(false)\n    step = 0\n  }\n"
    "  state = 1\n  if (bool(System.IsFullScreen())) {\n    state = 2\n  }\n";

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

  // Runs a game in a window that presents its picture in a loop and, each time round, runs
  // `actions` (statements that act on the global `step`, which the player sets, and report
  // through the global `state`); `player` plays it on a thread of its own, with the game's
  // window's X id, and names the step it waits for in `step` ("done" at its end).
  void Play(const std::string& actions,
            const std::function<void(Engine& engine, unsigned long id)>& player) {
    TempFolder root;
    xvfbgame::WriteStartupFiles(root.Path(), "Window place");
    const std::string globals = "global int step\nglobal int state\nglobal sprite screen\n";
    AssembleFile(fs::path(root.Path()) / "global.dat", ".globaldata\n" + globals);
    AssembleFile(fs::path(root.Path()) / "start.spt",
                 globals +
                     "Sprite.CreateRenderTarget(screen, 0, 0, false, false)\n"
                     "Sprite.SetColor(screen, -1, 255, 30, 140, 80)\n"
                     "while (true) {\n" +
                     actions +
                     "  Sprite.Draw(screen, false, false, false, 0)\n"
                     "  Sprite.PresentFrame(true)\n"
                     "  Sleep(10)\n"
                     "}\n");
    QtDesktop desktop;
    ui::WindowSystem& windows = desktop.windows;
    step_ = "start";
    Engine engine(windows, xvfbgame::GameSettings(root.Path(), desktop.presenter));
    std::thread playing([&] {
      unsigned long id = 0;
      step_ = "the game runs in its window, which is active";
      if (!Eventually(
              windows,
              [&] {
                QMainWindow* game = QtDesktop::GameWindow();
                if (game == nullptr || !game->isActiveWindow() ||
                    desktop.presenter.FrameCount() < 3)
                  return false;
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

  // Whether the record of the window is the window the screen shows (`shown`).
  static bool Settled(Engine& engine, unsigned long id, std::optional<XWindows::Geometry>& shown) {
    const ui::WindowRect rect = ui::WindowSystem::Current()->GetWindowRect(engine.MainWindow());
    shown = Windows().Outer(id);
    return shown && *shown == XWindows::Geometry{rect.left, rect.top, rect.right - rect.left,
                                                 rect.bottom - rect.top};
  }

  std::string step_;  // the step the player waits for; "done" after the last
};

// The game asks for full screen: the window covers the whole screen, its size limits let it, and
// the picture is fitted in (the border above and below it on a screen taller than the picture).
// Back in a window, the window is exactly where and as it was, its size fixed again.
TEST_F(GameWindowPlaceTest, FullScreenCoversTheScreenAndComesBackAsItWas) {
  std::optional<XWindows::Geometry> before, shown;
  Play(kFullScreenOnAsk, [&](Engine& engine, unsigned long id) {
    step_ = "the window settles";
    if (!WaitUntil([&] { return GameRead(1) == 1 && Settled(engine, id, shown); }, kGenerous))
      return;
    before = shown;
    const XWindows::Limits fixed = Windows().SizeLimits(id);
    step_ = "full screen";
    const XWindows::Geometry screen = Windows().Screen();
    if (!GameWrite(0, 1) || !WaitUntil(
                                [&] {
                                  shown = Windows().Outer(id);
                                  return GameRead(1) == 2 && shown == screen;
                                },
                                kGenerous)) {
      return;
    }
    // (A manager that holds the window in full screen may keep it within its limits: they are
    // opened once it holds it.)
    step_ = "the size limits let the window cover the screen";
    if (!WaitUntil(
            [&] {
              const XWindows::Limits open = Windows().SizeLimits(id);
              return open.maxWidth == 0 || open.maxWidth >= screen.width;
            },
            kGenerous)) {
      return;
    }
    // 640 by 480 fitted into the screen: a band of border above the picture on a screen of
    // another shape (5:4 under Xvfb), the picture in the middle.
    step_ = "the picture fitted into the screen";
    const bool taller = screen.height * 640 > screen.width * 480;
    const auto pictureShown = [&] {
      return ui::WindowSystem::Current()->RunOnWindowThread([&] {
        return intptr_t{QtDesktop::ScreenColour({screen.width / 2, screen.height / 2}) ==
                            kGameColour &&
                        (!taller || QtDesktop::ScreenColour({screen.width / 2, 2}) == 0)};
      }) != 0;
    };
    if (!WaitUntil(pictureShown, kGenerous)) return;
    step_ = "back in a window, exactly as before";
    if (!GameWrite(0, 2) || !WaitUntil(
                                [&] {
                                  return GameRead(1) == 1 && Settled(engine, id, shown) &&
                                         shown == before &&
                                         Windows().SizeLimits(id).maxWidth == fixed.maxWidth &&
                                         Windows().SizeLimits(id).maxHeight == fixed.maxHeight;
                                },
                                kGenerous)) {
      return;
    }
    step_ = "done";
  });
  EXPECT_EQ(step_, "done") << "the step that did not come about; the window before: "
                           << Text(before) << ", last seen: " << Text(shown);
}

// The game takes full screen back as soon as it has asked for it: the window manager may carry
// the first request out after the second was sent (fluxbox, on a loaded machine). Each time the
// window comes back exactly where and as it stood, and the game's next request for full screen
// covers the screen.
TEST_F(GameWindowPlaceTest, FullScreenTakenBackAtOnceLeavesTheWindowWhereItStood) {
  std::optional<XWindows::Geometry> before, shown;
  Play(kFullScreenOnAsk, [&](Engine& engine, unsigned long id) {
    const auto order = [&](int step) {
      return GameWrite(0, step) && WaitUntil([&] { return GameRead(0) == 0; }, kGenerous);
    };
    const auto standsAsBefore = [&] {
      return WaitUntil(
          [&] { return GameRead(1) == 1 && Settled(engine, id, shown) && shown == before; },
          kGenerous);
    };
    step_ = "the window settles";
    if (!WaitUntil([&] { return GameRead(1) == 1 && Settled(engine, id, shown); }, kGenerous))
      return;
    before = shown;
    const XWindows::Geometry screen = Windows().Screen();
    for (int round = 1; round <= 5; ++round) {
      const std::string name = "round " + std::to_string(round) + ": ";
      // The game reads full screen once its request has been served: the display was asked.
      step_ = name + "full screen asked of the display";
      if (!order(1) || !WaitUntil([&] { return GameRead(1) == 2; }, kGenerous)) return;
      step_ = name + "taken back at once, the window stands where it stood";
      if (!order(2) || !standsAsBefore()) return;
      step_ = name + "full screen again covers the screen";
      if (!order(1) || !WaitUntil(
                           [&] {
                             shown = Windows().Outer(id);
                             return GameRead(1) == 2 && shown == screen;
                           },
                           kGenerous)) {
        return;
      }
      step_ = name + "back in a window where it stood";
      if (!order(2) || !standsAsBefore()) return;
    }
    step_ = "done";
  });
  EXPECT_EQ(step_, "done") << "the step that did not come about; the window before: "
                           << Text(before) << ", last seen: " << Text(shown);
}

// The player minimises the game's window with the title bar's button and brings it back from the
// task list: the game's own statement sees both. A change of the window afterwards (the game's
// title here; every box opening is one too) leaves it shown, and the game's own request to
// minimise goes through the window manager the same way. Without a window manager nothing
// minimises a window: the game's request changes nothing, and the game reads that.
TEST_F(GameWindowPlaceTest, MinimizeAndRestoreByTheWindowManagerAreSeenByTheGame) {
  Play(
      "  if (step == 1) {\n    System.SY_MW()\n    step = 0\n  }\n"
      "  if (step == 2) {\n    System.SetWindowTitle(\"changed\")\n    step = 0\n  }\n"
      "  if (step == 3) {\n    System.SetWindowTitle(\"changed again\")\n    step = 0\n  }\n"
      "  state = 1\n  if (bool(System.IsMinimized())) {\n    state = 2\n  }\n",
      [&](Engine&, unsigned long id) {
        const auto minimized = [&](bool wanted) {
          return WaitUntil([&] { return GameRead(1) == (wanted ? 2 : 1); }, kGenerous);
        };
        // The game takes each step in turn: it clears the step once it has taken it.
        const auto order = [&](int step) {
          return GameWrite(0, step) && WaitUntil([&] { return GameRead(0) == 0; }, kGenerous);
        };
        const auto retitled = [&](int step, const char* title) {
          return order(step) && WaitUntil([&] { return Windows().Shown(title); }, kGenerous);
        };
        step_ = "the game reads its window shown";
        if (!minimized(false)) return;
        if (!Input().WindowManagerRunning()) {
          step_ = "the game's request changes nothing without a window manager";
          // The title is changed after the request: once it shows, the request has been served.
          if (!order(1) || !retitled(2, "changed") || !minimized(false) ||
              !Windows().Viewable(id)) {
            return;
          }
          step_ = "done";
          return;
        }
        step_ = "minimised with the title bar's button";
        Input().Minimize(id);
        if (!minimized(true) || !Windows().Iconic(id)) return;
        step_ = "restored from the task list";
        Input().Restore(id);
        if (!minimized(false)) return;
        step_ = "a change of the window leaves it shown";
        if (!retitled(2, "changed") || Windows().Iconic(id) || GameRead(1) != 1) return;
        step_ = "the game minimises its window itself";
        if (!order(1) || !minimized(true) || !Windows().Iconic(id)) return;
        Input().Restore(id);
        if (!minimized(false) || !retitled(3, "changed again") || Windows().Iconic(id)) return;
        step_ = "done";
      });
  EXPECT_EQ(step_, "done") << "the step that did not come about";
}

// Games started one after another in one process (a launcher's, or a test's): each new start's
// window stands centred on the screen, framed as the manager frames it, and its rectangle is the
// window as the screen shows it, as at the first start. Nothing the window layer learnt of the
// display in an earlier start stands for the next (the manager's frame, its atoms, whether it
// runs).
TEST_F(GameWindowPlaceTest, AGameStartedAgainInTheSameProcessStandsCentredAsTheFirst) {
  const XWindows::Geometry screen = Windows().Screen();
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    std::optional<XWindows::Geometry> shown;
    int width = 0, height = 0, framedWidth = 0, framedHeight = 0;
    step_ = "start";
    Play("", [&](Engine& engine, unsigned long id) {
      step_ = "the window settles centred, its frame the manager's, its picture 640 by 480";
      if (!WaitUntil(
              [&] {
                if (!Settled(engine, id, shown)) return false;
                if (!Input().FramedSize(id, width, height, framedWidth, framedHeight)) return false;
                return width == 640 && height == 480 && shown->width == framedWidth &&
                       shown->height == framedHeight &&
                       shown->x == (screen.width >> 1) - (shown->width >> 1) &&
                       shown->y == (screen.height >> 1) - (shown->height >> 1);
              },
              kGenerous)) {
        return;
      }
      step_ = "done";
    });
    EXPECT_EQ(step_, "done") << "the step that did not come about; the window last seen: "
                             << Text(shown) << ", its client " << width << "x" << height
                             << " framed " << framedWidth << "x" << framedHeight << ", screen "
                             << Text(screen);
  }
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
  // Debug mode is the game's (its global data's), with the statement texts in every script.
  AssembleFile(game / "global.dat", ".globaldata\n.debugmode 1\n");
  AssembleFile(game / "start.spt", R"(.debugmode 1
int edges[4], x, y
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
  Input.GetMousePos(x, y)
  if (x == 37) {
    if (y == 41) {
      File.OpenForWrite(mark, "pointed.txt")
      File.CloseFile(mark)
    }
  }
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
      // The player drags the window to a place of their own; it keeps its size.
      const std::optional<XWindows::Geometry> before = Windows().Outer(id);
      ASSERT_TRUE(before);
      Input().Move(id, 200, 150);
      ASSERT_TRUE(WaitUntil([&] {
        shown = Windows().Outer(id);
        return shown && shown->x == 200 && shown->y == 150 && shown->width == before->width &&
               shown->height == before->height;
      })) << "the window did not go where the player put it, as it was: "
          << Text(shown) << ", before " << Text(before);
      place = shown;
      // The game sees the pointer put into its window afterwards where the moved window has it:
      // the window's move has come back to it too.
      Input().MoveTo(id, 37, 41);
      EXPECT_TRUE(WaitUntil([&] { return fs::exists(game / "pointed.txt"); }))
          << "the game did not see the pointer in its moved window";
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

namespace {

// The debugger window of a game in debug mode comes back exactly where the player left it, start
// after start, under any window manager: in the middle of the screen, and with its frame's corner
// on the screen's. Left partly off the desktop (the window's own corner on the screen's, the
// manager's frame off it by its border and title bar), it may not come back there: a manager may
// keep a dialog's frame on the desktop (openbox moves it to the screen's corner, fluxbox places it
// anew), others honour the place (icewm, and none without a manager). Either way the rectangle kept
// is the window as the screen showed it, and the window does not creep from start to start.
TEST_F(GameWindowPlaceTest, TheDebuggerWindowComesBackWhereThePlayerLeftIt) {
  const std::string debuggerTitle = "デバックウインドウ";
  enum class Spot { kMidScreen, kFrameAtScreenCorner, kPartlyOffTheDesktop };
  struct Place {
    const char* name;
    Spot spot;
  };
  const XWindows::Geometry screen = Windows().Screen();
  const auto onTheDesktop = [&](const XWindows::Geometry& g) {
    return g.x >= 0 && g.y >= 0 && g.x + g.width <= screen.width && g.y + g.height <= screen.height;
  };
  for (const Place& where : {Place{"mid-screen", Spot::kMidScreen},
                             Place{"the frame at the screen's corner", Spot::kFrameAtScreenCorner},
                             Place{"partly off the desktop", Spot::kPartlyOffTheDesktop}}) {
    SCOPED_TRACE(where.name);
    TempFolder folder;
    const fs::path game = folder / "game";
    fs::create_directories(game);
    xvfbgame::WriteStartupFiles(game, "Debugger place");
    AssembleFile(game / "global.dat", ".globaldata\n.debugmode 1\n");
    // The break statement stops the script at once: the debugger window shows itself.
    AssembleFile(game / "start.spt", R"(.debugmode 1
file mark
File.OpenForWrite(mark, "running.txt")
File.CloseFile(mark)
BreakPoint
while (true) {
  Sleep(10)
}
)");
    RegistryKey key;
    (void)key.DeleteKey(RegistryKey::Root::LocalMachine, kKey);
    std::optional<XWindows::Geometry> place;
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      fs::remove(game / "running.txt");
      SignalledChild kvr(
          {(fs::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string(), game.string()},
          folder.Path(), {}, {"QT_QPA_PLATFORM=xcb", "SDL_AUDIODRIVER=dummy"});
      unsigned long id = 0;
      ASSERT_TRUE(WaitUntil([&] {
                    id = Windows().Find(debuggerTitle);
                    return (id != 0 && Windows().Viewable(id)) || !kvr.Running();
                  }) &&
                  kvr.Running())
          << "the debugger window is not shown: " << kvr.Err();
      std::optional<XWindows::Geometry> shown;
      if (run == 0) {
        // The player drags the window to a place of their own.
        int x = 180;
        int y = 130;
        if (where.spot != Spot::kMidScreen) {
          x = 0;
          y = 0;
        }
        if (where.spot == Spot::kPartlyOffTheDesktop) {
          // The client's corner where the frame's was: the frame then stands off the screen.
          const std::optional<XWindows::Geometry> outer = Windows().Outer(id);
          const std::optional<XWindows::Geometry> inner = Windows().Inner(id);
          ASSERT_TRUE(outer && inner);
          x = outer->x - inner->x;
          y = outer->y - inner->y;
        }
        Input().Move(id, x, y);
        ASSERT_TRUE(WaitUntil([&] {
          shown = Windows().Outer(id);
          return shown && shown->x == x && shown->y == y;
        })) << "the window did not go where the player put it: "
            << Text(shown);
        place = shown;
      } else if (where.spot != Spot::kPartlyOffTheDesktop || run == 2) {
        // Where the last run left it, exactly (off the desktop: where the manager put it then).
        EXPECT_TRUE(WaitUntil([&] {
          shown = Windows().Outer(id);
          return shown == place;
        })) << "the debugger window is at "
            << Text(shown) << ", not where it was left: " << Text(place);
      } else {
        // Where it was left, or wholly on the desktop where the manager kept it.
        EXPECT_TRUE(WaitUntil([&] {
          shown = Windows().Outer(id);
          return shown && (shown == place || onTheDesktop(*shown));
        })) << "the debugger window is at "
            << Text(shown) << ", neither where it was left nor on the desktop: " << Text(place);
        if (shown) place = shown;
      }
      // Kept as the screen showed it, once the run has ended as a log-out ends it.
      kvr.Signal(SIGTERM);
      EXPECT_EQ(kvr.Wait(), 0) << kvr.Err();
      EXPECT_EQ(KeptRect(kKey, "dwin-rect"),
                (std::array<int32_t, 4>{place->x, place->y, place->x + place->width,
                                        place->y + place->height}));
    }
  }
}

}  // namespace

// A game played full screen on a real X display (Xvfb in CI, with and without a window manager),
// as a player meets it: the `kvr` program runs a game whose statements take the player's orders
// (files the test drops into the game's folder), and everything is seen from outside, through X.
// Full screen asked at the game's first statement covers the screen and gives the window back
// centred, framed and at its size, start after start, on a desktop whose manager is slow to
// answer; round trip after round trip the window comes back exactly where it stood, also when the
// window manager answers late; a window manager that ends while the game runs leaves no frame
// behind; full screen covers the other programs' windows and leaving it puts the game on top
// (without a manager the game stacks its window itself); and a game's own menu bar comes back
// with its window. The window offers the manager neither maximising nor resizing, and the slot
// dialog stands centred on it.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/SignalledChild.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"
#include "tests/support/XWindows.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
// A game's start until its window shows: graphics device, fonts, on a loaded machine.
constexpr auto kStart = std::chrono::seconds(60);
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Starts of the full-screen game on each screen size of its own.
constexpr int kStartsPerScreen = 3;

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

// The menu bar of a game's window: none, the engine's (File with Save and Load, Settings, Exit),
// or the game's own, which its first statements make of menu 3 (the engine's menu is off).
enum class MenuBar { kNone, kEngine, kScript };

// The game: full screen at its first statement when asked, then a loop that presents a green
// picture and takes the player's orders, each a file in the game's folder that it removes once
// taken: "full.txt" full screen, "window.txt" back in a window, "ping.txt" nothing (a turn of the
// loop). "running.txt" says the loop runs.
std::string GameScript(bool fullAtFirst, MenuBar menu) {
  std::string script = "file order\nsprite screen\n";
  if (menu == MenuBar::kScript) {
    script +=
        "Menu.MenuAddItem(3, \"ゲーム\")\nMenu.MenuAddItem(4, \"続ける\")\n"
        "Menu.MenuSetSubmenu(3, 0, 4)\n";
  }
  if (fullAtFirst) script += "System.SetFullScreen(true)\n";
  return script + R"(Sprite.CreateRenderTarget(screen, 0, 0, false, false)
Sprite.SetColor(screen, -1, 255, 30, 140, 80)
File.OpenForWrite(order, "running.txt")
File.CloseFile(order)
while (true) {
  if (bool(File.OpenForRead(order, "full.txt"))) {
    File.CloseFile(order)
    File.RemoveFile("full.txt")
    System.SetFullScreen(true)
  }
  if (bool(File.OpenForRead(order, "window.txt"))) {
    File.CloseFile(order)
    File.RemoveFile("window.txt")
    System.SetFullScreen(false)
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

// A desktop whose window manager is slow to answer, as on a loaded machine: the manager shares one
// processor with a program that keeps it busy, and yields to it, so that what it does for one
// request reaches the game in pieces with time between them. Only for a manager of a run's own
// (a child run on an X server of its own), which ends with the run.
class BusyManager {
 public:
  BusyManager() {
    const char* pid = std::getenv("KVR_TEST_WINDOW_MANAGER_PID");
    if (pid == nullptr || std::getenv("KVR_TEST_CHILD") == nullptr) return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return;
    // One of the processors the run may use, another for each manager (runs side by side).
    const int count = CPU_COUNT(&allowed);
    if (count == 0) return;
    int nth = static_cast<int>(std::strtol(pid, nullptr, 10) % count);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed) || nth-- > 0) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // Every thread of the manager.
    std::error_code error;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / pid / "task", error)) {
      const auto thread =
          static_cast<pid_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
      (void)::sched_setaffinity(thread, sizeof(one), &one);
      (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), 10);
    }
    busy_ = std::jthread([one](std::stop_token stop) {
      (void)::pthread_setaffinity_np(::pthread_self(), sizeof(one), &one);
      while (!stop.stop_requested()) {
      }
    });
  }

 private:
  std::jthread busy_;
};

// One game in a `kvr` process on the display of $DISPLAY.
class Game {
 public:
  Game(const std::string& name, bool fullAtFirst, MenuBar menu = MenuBar::kNone)
      : game_(folder_ / "game") {
    fs::create_directories(game_);
    StartupFile startup;
    startup.settingsFlags.assign(18, false);
    if (menu == MenuBar::kEngine) {
      for (size_t flag : {0, 1, 2, 4, 17}) startup.settingsFlags[flag] = true;
    }
    xvfbgame::WriteStartupFiles(game_, name, startup);
    title_ = name + " " + game_.filename().string();
    AssembleFile(game_ / "global.dat", ".globaldata\n");
    AssembleFile(game_ / "start.spt", GameScript(fullAtFirst, menu));
    kvr_.emplace(xvfbgame::VerboseKvr(game_), folder_.Path(), std::vector<int>{},
                 xvfbgame::kKvrOnTheDisplay);
  }
  ~Game() {
    if (kvr_->Running()) {
      kvr_->Signal(SIGTERM);
      (void)kvr_->Wait();
    }
  }

  // Waits until the game's loop runs and its window is on the screen; its X id, or 0.
  unsigned long Shown() {
    unsigned long id = 0;
    if (!WaitUntil([&] { return fs::exists(game_ / "running.txt") || !kvr_->Running(); }, kStart) ||
        !kvr_->Running()) {
      return 0;
    }
    (void)WaitUntil(
        [&] {
          id = Windows().Find(title_);
          return id != 0 && Windows().Viewable(id);
        },
        kGenerous);
    return id;
  }

  // Drops an order and waits until the game has taken it.
  bool Order(const std::string& name) {
    const fs::path staged = game_ / (name + ".new");
    std::ofstream(staged).put('\n');
    fs::rename(staged, game_ / name);
    return WaitUntil([&] { return !fs::exists(game_ / name) || !kvr_->Running(); }, kGenerous) &&
           kvr_->Running();
  }

  // Waits until the condition holds, and holds still while the game's loop turns a few times
  // (a window manager's late answer would move the window meanwhile, which is a fault).
  bool Steady(const std::function<bool()>& holds) {
    if (!WaitUntil(holds, kGenerous)) return false;
    for (int turn = 0; turn < 5; ++turn) {
      if (!Order("ping.txt") || !holds()) return false;
    }
    return true;
  }

  // Ends the game as a log-out does: it must end well.
  bool End() {
    kvr_->Signal(SIGTERM);
    return kvr_->Wait() == 0;
  }

  std::string Err() const { return kvr_->Err(); }

  // The game's folder, where its orders go.
  const fs::path& Folder() const { return game_; }

 private:
  TempFolder folder_;
  fs::path game_;
  std::string title_;
  std::optional<SignalledChild> kvr_;
};

// Whether the window covers the whole screen, with the window manager's full-screen state where
// one runs.
bool Covers(unsigned long id, std::optional<XWindows::Geometry>& shown) {
  const XWindows::Geometry screen = Windows().Screen();
  shown = Windows().Outer(id);
  const std::optional<XWindows::Geometry> inner = Windows().Inner(id);
  if (!shown || !inner || *shown != screen || inner->width != screen.width ||
      inner->height != screen.height) {
    return false;
  }
  return !Input().WindowManagerRunning() || Windows().HasState(id, "_NET_WM_STATE_FULLSCREEN");
}

// Whether the window is a window again: the game's size (`height`: the window's own height, with
// the menu bar if the game has one; the client area's by default), framed by the running manager's
// frame only (none without one), not in the full-screen state.
bool Windowed(unsigned long id, std::optional<XWindows::Geometry>& shown, int height = kHeight) {
  shown = Windows().Outer(id);
  int ownWidth = 0, ownHeight = 0, framedWidth = 0, framedHeight = 0;
  if (!shown || !Input().FramedSize(id, ownWidth, ownHeight, framedWidth, framedHeight))
    return false;
  return ownWidth == kWidth && ownHeight == height && shown->width == framedWidth &&
         shown->height == framedHeight && !Windows().HasState(id, "_NET_WM_STATE_FULLSCREEN");
}

// Centred on the screen as the game centres its window: the whole window, halves rounded down.
bool Centred(const XWindows::Geometry& g) {
  const XWindows::Geometry screen = Windows().Screen();
  return g.x == (screen.width >> 1) - (g.width >> 1) &&
         g.y == (screen.height >> 1) - (g.height >> 1);
}

class GameFullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_TRUE(Input().Available()) << "the X server has no test extension";
  }

  // A round trip: full screen covers the screen, then the window stands at `place` again.
  // (`height`: the window's own height as a window.)
  bool RoundTrip(Game& game, unsigned long id, const XWindows::Geometry& place,
                 const std::string& name, int height = kHeight) {
    step_ = name + "full screen covers the screen";
    if (!game.Order("full.txt") || !game.Steady([&] { return Covers(id, shown_); })) return false;
    step_ = name + "back in a window where it stood";
    return game.Order("window.txt") &&
           game.Steady([&] { return Windowed(id, shown_, height) && shown_ == place; });
  }

  // Waits until the game's window stands centred with its menu bar, and holds still there;
  // `height`: the window's own height, the client area's and the menu bar's.
  bool CentredWithItsMenuBar(Game& game, unsigned long id, int& height) {
    return game.Steady([&] {
      int width = 0, framedWidth = 0, framedHeight = 0;
      return Input().FramedSize(id, width, height, framedWidth, framedHeight) && height > kHeight &&
             Windowed(id, shown_, height) && Centred(*shown_);
    });
  }

  // One start of a game that asks for full screen at its first statement; `roundTrip`: a round
  // trip more after the window came back.
  void FullAtFirst(bool roundTrip) {
    step_ = "the game's window is shown";
    Game game("Full at first", /*fullAtFirst=*/true);
    const unsigned long id = game.Shown();
    ASSERT_NE(id, 0u) << game.Err();
    step_ = "the window covers the screen";
    ASSERT_TRUE(game.Steady([&] { return Covers(id, shown_); }))
        << step_ << "; last seen " << Text(shown_) << "\n"
        << game.Err();
    step_ = "back in a window, centred";
    ASSERT_TRUE(game.Order("window.txt") && game.Steady([&] {
      return Windowed(id, shown_) && Centred(*shown_);
    })) << step_
        << "; last seen " << Text(shown_) << " on a screen of " << Text(Windows().Screen()) << "\n"
        << game.Err();
    if (roundTrip) {
      const XWindows::Geometry place = *shown_;
      ASSERT_TRUE(RoundTrip(game, id, place, "again: "))
          << step_ << "; last seen " << Text(shown_) << ", the window stood at " << Text(place)
          << "\n"
          << game.Err();
    }
    EXPECT_TRUE(game.End()) << game.Err();
  }

  // Runs the test again in a child process, on an X server of its own with a screen of the size
  // ("WIDTHxHEIGHT"), under the window manager this process runs under, if any.
  static void RunInChild(const std::string& screen, const std::string& test) {
    std::vector<std::string> command = {"xvfb-run", "-a", "-s", "-screen 0 " + screen + "x24"};
    if (const char* manager = std::getenv("KVR_TEST_WINDOW_MANAGER"); manager != nullptr) {
      command.push_back(KVR_SOURCE_ROOT "/scripts/with-window-manager");
      command.push_back(manager);
    }
    command.push_back(fs::read_symlink("/proc/self/exe").string());
    command.push_back("--gtest_filter=GameFullScreenTest." + test);
    std::string line = "KVR_TEST_CHILD=1";
    for (const std::string& part : command) line += " '" + part + "'";
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << line;
    EXPECT_EQ(WEXITSTATUS(status), 0) << line;
  }

  std::string step_ = "start";
  std::optional<XWindows::Geometry> shown_;
};

// The game asks for full screen at its first statement, before its window is ever shown (a game
// that keeps the player's setting does): the window covers the screen from the start. Back in a
// window it stands centred on the screen, framed, its client area the game's size, as a game
// started in a window does; and a round trip more brings it back there. Started on this display,
// and again and again on X servers of their own with screens of 800 by 600, 1280 by 1024 and 1920
// by 1080 under the same window manager, which is slow to answer there (a loaded desktop): a
// manager tells that it let the window go in pieces, and each start must come back centred.
TEST_F(GameFullScreenTest, FullScreenAtTheFirstStatementCoversTheScreenAndComesBackCentred) {
  if (std::getenv("KVR_TEST_CHILD") != nullptr) {
    const BusyManager busy;
    for (int start = 1; start <= kStartsPerScreen; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      FullAtFirst(/*roundTrip=*/start == 1);
      if (HasFatalFailure()) return;
    }
    return;
  }
  FullAtFirst(/*roundTrip=*/true);
  for (const char* screen : {"800x600", "1280x1024", "1920x1080"}) {
    SCOPED_TRACE(screen);
    RunInChild(screen, "FullScreenAtTheFirstStatementCoversTheScreenAndComesBackCentred");
  }
}

// The player puts the game's window somewhere, then plays ten round trips through full screen
// with nothing done to the window in between: each time the window comes back exactly where it
// stood, at its size, its menu bar above the client area again; nothing adds up. Every other
// round the window manager is held up for a while just after it let the window go, as on a busy
// desktop (it is stopped and let go on), so that its answers come late.
TEST_F(GameFullScreenTest, RoundTripsLeaveTheWindowWhereItStood) {
  Game game("Round trips", /*fullAtFirst=*/false, MenuBar::kEngine);
  const unsigned long id = game.Shown();
  ASSERT_NE(id, 0u) << game.Err();
  int height = 0;  // the client area's and the menu bar's
  ASSERT_TRUE(CentredWithItsMenuBar(game, id, height))
      << "the window does not stand centred with its menu bar: " << Text(shown_) << "\n"
      << game.Err();
  step_ = "the player moves the window";
  Input().Move(id, 120, 90);
  ASSERT_TRUE(game.Steady([&] {
    return Windowed(id, shown_, height) && shown_->x == 120 && shown_->y == 90;
  })) << step_
      << "; last seen " << Text(shown_) << "\n"
      << game.Err();
  const XWindows::Geometry place = *shown_;
  const char* managerProcess = std::getenv("KVR_TEST_WINDOW_MANAGER_PID");
  for (int round = 1; round <= 10; ++round) {
    const std::string name = "round " + std::to_string(round) + ": ";
    step_ = name + "full screen covers the screen";
    ASSERT_TRUE(game.Order("full.txt") && game.Steady([&] { return Covers(id, shown_); }))
        << step_ << "; last seen " << Text(shown_) << "\n"
        << game.Err();
    step_ = name + "back in a window where it stood";
    ASSERT_TRUE(game.Order("window.txt")) << step_;
    if (managerProcess != nullptr && round % 2 == 0) {
      // Well over a second: the window's place must not depend on how soon the manager answers.
      ASSERT_TRUE(WaitUntil([&] { return !Windows().HasState(id, "_NET_WM_STATE_FULLSCREEN"); },
                            kGenerous));
      const auto manager = static_cast<pid_t>(std::strtol(managerProcess, nullptr, 10));
      ASSERT_EQ(::kill(manager, SIGSTOP), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      ASSERT_EQ(::kill(manager, SIGCONT), 0);
    }
    ASSERT_TRUE(game.Steady([&] { return Windowed(id, shown_, height) && shown_ == place; }))
        << step_ << "; last seen " << Text(shown_) << ", the window stood at " << Text(place)
        << "\n"
        << game.Err();
  }
  EXPECT_TRUE(game.End()) << game.Err();
}

// A game without the engine's menu makes its own menu bar, then the player takes it through full
// screen and back: the window stands where it stood with its bar above the client area again, as
// high as before.
TEST_F(GameFullScreenTest, AGamesOwnMenuBarComesBackAfterFullScreen) {
  Game game("Own menu bar", /*fullAtFirst=*/false, MenuBar::kScript);
  const unsigned long id = game.Shown();
  ASSERT_NE(id, 0u) << game.Err();
  int height = 0;  // the client area's and the menu bar's
  ASSERT_TRUE(game.Steady([&] {
    int width = 0, framedWidth = 0, framedHeight = 0;
    return Input().FramedSize(id, width, height, framedWidth, framedHeight) && height > kHeight &&
           Windowed(id, shown_, height);
  })) << "the window does not stand with the game's menu bar: "
      << Text(shown_) << "\n"
      << game.Err();
  const XWindows::Geometry place = *shown_;
  EXPECT_TRUE(RoundTrip(game, id, place, "", height))
      << step_ << "; last seen " << Text(shown_) << ", the window stood at " << Text(place)
      << " with its bar, " << height << " pixels high\n"
      << game.Err();
  EXPECT_TRUE(game.End()) << game.Err();
}

// Another program's window lies over the game's. Full screen covers it: the game's window lies
// over it. The player brings that window over the full-screen game (as from a task list); back in
// a window the game is on top again. Without a window manager the game stacks its window itself;
// with one the manager does as asked.
TEST_F(GameFullScreenTest, FullScreenCoversOtherWindowsAndLeavingPutsTheGameOnTop) {
  Game game("Over others", /*fullAtFirst=*/false);
  const unsigned long id = game.Shown();
  ASSERT_NE(id, 0u) << game.Err();
  ASSERT_TRUE(game.Steady([&] { return Windowed(id, shown_); }))
      << "the window does not settle: " << Text(shown_) << "\n"
      << game.Err();
  const XWindows::Geometry place = *shown_;
  step_ = "another program's window over the game's";
  const unsigned long other = Windows().ShowOther(place.x + 40, place.y + 40, 320, 240);
  // A window manager gives the new window the keyboard too, and may do so after it raised it: a
  // manager that holds a full-screen window under a focused one (fluxbox) would answer the game's
  // request after the other program's.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Input().IsAbove(other, id) &&
               (!Input().WindowManagerRunning() || Input().FocusWindow() == other);
      },
      kGenerous))
      << step_ << "; the keyboard's window " << Input().FocusWindow() << ", the other's " << other;
  step_ = "full screen covers the other window";
  ASSERT_TRUE(game.Order("full.txt") && game.Steady([&] {
    return Covers(id, shown_) && Input().IsAbove(id, other);
  })) << step_
      << "; last seen " << Text(shown_) << ", the keyboard's window " << Input().FocusWindow()
      << " (the game's " << id << ", the other's " << other << ")\n"
      << game.Err();
  step_ = "the player brings the other program's window over the game";
  Input().Focus(other);
  ASSERT_TRUE(WaitUntil([&] { return Input().IsAbove(other, id); }, kGenerous)) << step_;
  step_ = "back in a window, on top";
  EXPECT_TRUE(game.Order("window.txt") && game.Steady([&] {
    return Windowed(id, shown_) && shown_ == place && Input().IsAbove(id, other);
  })) << step_
      << "; last seen " << Text(shown_) << ", the window stood at " << Text(place) << "\n"
      << game.Err();
  Windows().Destroy(other);
  EXPECT_TRUE(game.End()) << game.Err();
}

// The window manager ends while the game runs: the game's window stays on the desktop without a
// frame, where the manager left it. A round trip through full screen then brings it back exactly
// there: the ended manager's word on the frame, which outlives it on the window, counts for
// nothing. Played on an X server of its own, whose manager may end without harm to the other
// tests.
TEST_F(GameFullScreenTest, AWindowManagerThatEndsLeavesNoFrameBehind) {
  const char* manager = std::getenv("KVR_TEST_WINDOW_MANAGER");
  if (manager == nullptr) GTEST_SKIP() << "needs a window manager to end";
  if (std::getenv("KVR_TEST_CHILD") == nullptr) {
    RunInChild("1024x768", "AWindowManagerThatEndsLeavesNoFrameBehind");
    return;
  }
  const char* pid = std::getenv("KVR_TEST_WINDOW_MANAGER_PID");
  ASSERT_NE(pid, nullptr) << "with-window-manager names the manager's process";
  Game game("Manager ends", /*fullAtFirst=*/false);
  const unsigned long id = game.Shown();
  ASSERT_NE(id, 0u) << game.Err();
  step_ = "the window stands framed";
  ASSERT_TRUE(game.Steady([&] {
    const std::optional<XWindows::Geometry> inner = Windows().Inner(id);
    return Windowed(id, shown_) && inner && *inner != *shown_;
  })) << step_
      << "; last seen " << Text(shown_) << "\n"
      << game.Err();
  step_ = "the manager ends";
  // Asked to end, as a session's end asks it; one that hangs in its own handler of the request
  // (fluxbox, at times) is ended for good.
  const auto managerProcess = static_cast<pid_t>(std::strtol(pid, nullptr, 10));
  ASSERT_EQ(::kill(managerProcess, SIGTERM), 0);
  if (!WaitUntil([] { return !Input().WindowManagerRunning(); }, std::chrono::seconds(5)))
    (void)::kill(managerProcess, SIGKILL);
  ASSERT_TRUE(WaitUntil([] { return !Input().WindowManagerRunning(); }, kGenerous)) << step_;
  step_ = "the window stands unframed";
  ASSERT_TRUE(game.Steady([&] {
    const std::optional<XWindows::Geometry> inner = Windows().Inner(id);
    return Windowed(id, shown_) && inner && *inner == *shown_;
  })) << step_
      << "; last seen " << Text(shown_) << "\n"
      << game.Err();
  const XWindows::Geometry place = *shown_;
  EXPECT_TRUE(RoundTrip(game, id, place, ""))
      << step_ << "; last seen " << Text(shown_) << ", the window stood at " << Text(place) << "\n"
      << game.Err();
  EXPECT_TRUE(game.End()) << game.Err();
}

// The game's window offers the window manager what its style offers the player: a caption, its
// menu (and closing) and minimising, never maximising or resizing. The hints managers read say so
// (_MOTIF_WM_HINTS: its functions and decorations), a manager that tells what it lets the player
// do says the same, and a double click on the title bar (which maximises a window under icewm and
// openbox) neither moves the window nor gives it another size; a round trip through full screen
// still brings it back where it stood.
TEST_F(GameFullScreenTest, TheWindowOffersNeitherMaximisingNorResizing) {
  Game game("Offers", /*fullAtFirst=*/false);
  const unsigned long id = game.Shown();
  ASSERT_NE(id, 0u) << game.Err();
  ASSERT_TRUE(game.Steady([&] { return Windowed(id, shown_) && Centred(*shown_); }))
      << "the window does not settle: " << Text(shown_) << "\n"
      << game.Err();
  const XWindows::Geometry place = *shown_;
  // _MOTIF_WM_HINTS: the flags (functions and decorations given), the functions (resize 2, move 4,
  // minimise 8, maximise 16, close 32) and the decorations (border 2, resize handles 4, title 8,
  // menu 16, minimise 32, maximise 64).
  const std::optional<std::vector<unsigned long>> hints =
      Windows().Property32(id, "_MOTIF_WM_HINTS");
  ASSERT_TRUE(hints && hints->size() >= 3) << "the window gives the manager no such hints";
  EXPECT_EQ((*hints)[0] & 3u, 3u) << "flags " << (*hints)[0];
  EXPECT_EQ((*hints)[1], 4u | 8u | 32u) << "functions " << (*hints)[1];
  EXPECT_EQ((*hints)[2], 2u | 8u | 16u | 32u) << "decorations " << (*hints)[2];
  if (Input().WindowManagerRunning()) {
    if (Windows().Property32(id, "_NET_WM_ALLOWED_ACTIONS")) {
      for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                 "_NET_WM_ACTION_RESIZE"}) {
        EXPECT_FALSE(Windows().Holds(id, "_NET_WM_ALLOWED_ACTIONS", action)) << action;
      }
    }
    step_ = "a double click on the title bar";
    int width = 0, height = 0, framedWidth = 0, framedHeight = 0;
    ASSERT_TRUE(Input().FramedSize(id, width, height, framedWidth, framedHeight));
    const std::optional<XWindows::Geometry> inner = Windows().Inner(id);
    ASSERT_TRUE(inner);
    Input().MoveTo(place.x + place.width / 2, place.y + (inner->y - place.y) / 2);
    Input().DoubleClick();
    // fluxbox rolls a window up to its title bar at that double click, as it does every window's:
    // the manager's own action, which the player undoes from its menu. The window must not be
    // maximised, and once open again it stands where it stood.
    // (A manager that does not shade lets the bound pass; the check after it waits on its own.)
    if (WaitUntil([&] { return Windows().HasState(id, "_NET_WM_STATE_SHADED"); },
                  std::chrono::seconds(3))) {
      Input().Unshade(id);
    }
    ASSERT_TRUE(game.Steady([&] {
      return Windowed(id, shown_) && shown_ == place &&
             !Windows().HasState(id, "_NET_WM_STATE_MAXIMIZED_VERT") &&
             !Windows().HasState(id, "_NET_WM_STATE_MAXIMIZED_HORZ");
    })) << step_
        << "; last seen " << Text(shown_) << ", the window stood at " << Text(place) << "\n"
        << game.Err();
  }
  EXPECT_TRUE(RoundTrip(game, id, place, ""))
      << step_ << "; last seen " << Text(shown_) << ", the window stood at " << Text(place) << "\n"
      << game.Err();
  EXPECT_TRUE(game.End()) << game.Err();
}

// The player opens the slot dialog from the File menu (Alt+F, then S for セーブ): it stands
// centred on the game's window, the whole dialog as the manager frames it on the whole window
// with its frame and menu bar (halves rounded down), as the screen shows them. Escape closes it.
TEST_F(GameFullScreenTest, TheSlotDialogStandsCentredOnTheGamesWindow) {
  Game game("Slots", /*fullAtFirst=*/false, MenuBar::kEngine);
  const unsigned long id = game.Shown();
  ASSERT_NE(id, 0u) << game.Err();
  int height = 0;  // the client area's and the menu bar's
  ASSERT_TRUE(CentredWithItsMenuBar(game, id, height))
      << "the window does not stand centred with its menu bar: " << Text(shown_) << "\n"
      << game.Err();
  const XWindows::Geometry place = *shown_;
  step_ = "the player opens File > Save";
  Input().Focus(id);
  ASSERT_TRUE(WaitUntil([&] { return Input().FocusWindow() == id; }, kGenerous)) << step_;
  Input().Tap('f', XInput::kAlt);
  Input().Tap('s');
  unsigned long dialog = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        dialog = Windows().Find("データセーブ");
        return dialog != 0 && Windows().Viewable(dialog);
      },
      kGenerous))
      << step_ << "\n"
      << game.Err();
  step_ = "the dialog stands centred on the game's window";
  std::optional<XWindows::Geometry> framed;
  const auto centred = [&] {
    framed = Windows().Outer(dialog);
    int width = 0, ownHeight = 0, framedWidth = 0, framedHeight = 0;
    return framed && Input().FramedSize(dialog, width, ownHeight, framedWidth, framedHeight) &&
           framed->width == framedWidth && framed->height == framedHeight &&
           framed->x == place.x + place.width / 2 - framed->width / 2 &&
           framed->y == place.y + place.height / 2 - framed->height / 2;
  };
  EXPECT_TRUE(WaitUntil(centred, kGenerous)) << step_ << ": the dialog at " << Text(framed)
                                             << ", the game's window at " << Text(place) << "\n"
                                             << game.Err();
  Input().Focus(dialog);
  Input().Tap(XK_Escape);
  EXPECT_TRUE(WaitUntil([&] { return !Windows().Viewable(dialog); }, kGenerous))
      << "the dialog does not close";
  EXPECT_TRUE(game.End()) << game.Err();
}

}  // namespace

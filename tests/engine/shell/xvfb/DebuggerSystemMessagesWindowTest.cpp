// The debugger's system messages of a game in debug mode, its window on the X display (Xvfb in
// CI): the display showing the game's window tells the window that its background is to be
// erased; and when the window comes back from full screen at another size than the game's (the
// size another program gave it before, which only a desktop without a window manager lets it
// keep), the resize timer says so at its tick and gives the window the game's size again. The
// rows name the main window's procedure and its lines, as the debugger shows them.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/debugger/DebuggerModel.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/shell/Engine.h"
#include "platform/ui/WindowSystem.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/engine/shell/xvfb/XvfbGame.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"

// The leak suppressions of the desktop's libraries are in DemoWindowTest.cpp.

namespace ui = kvr::ui;
namespace fs = std::filesystem;
using xvfbgame::GlobalInt;

namespace {

constexpr auto kGenerous = std::chrono::seconds(20);
constexpr const char* kGlobals = "global int ready, full, back\n";
enum GameValue { kReady, kFull, kBack };

// The game presents a picture and goes full screen, or back, when the test asks.
void WriteGame(const fs::path& root) {
  xvfbgame::WriteStartupFiles(root, "System messages");
  AssembleFile(root / "global.dat", std::string(".globaldata\n.debugmode 1\n") + kGlobals);
  AssembleFile(root / "start.spt",
               std::string(".debugmode 1\n") + kGlobals +
                   "sprite screen\n"
                   "Sprite.CreateRenderTarget(screen, 0, 0, false, false)\n"
                   "Sprite.SetColor(screen, -1, 255, 30, 40, 80)\n"
                   "ready = 1\n"
                   "while (true) {\n"
                   "  if (full == 1) {\n    System.SetFullScreen(true)\n    full = 2\n  }\n"
                   "  if (back == 1) {\n    System.SetFullScreen(false)\n    back = 2\n  }\n"
                   "  Sprite.Draw(screen, false, false, false, 0)\n  Sprite.PresentFrame(true)\n"
                   "  Sleep(10)\n}\n");
}

// The rows of the system messages: source, line (from 1), text.
std::vector<DebugRow> SystemMessages() {
  auto* model = dynamic_cast<DebuggerModel*>(Runtime().debugger);
  return model != nullptr ? model->Rows(DebugTab::kSystemMessages) : std::vector<DebugRow>{};
}

bool Logged(const DebugRow& wanted) {
  const std::vector<DebugRow> rows = SystemMessages();
  return std::find(rows.begin(), rows.end(), wanted) != rows.end();
}

// How many rows of the display change there are, whatever time each took.
int DisplayChanges() {
  int count = 0;
  for (const DebugRow& row : SystemMessages()) {
    if (row.size() == 3 && row[0] == "Message" && row[1] == "311" &&
        row[2].starts_with("Message::UserDisplayChange: Display Change Time "))
      ++count;
  }
  return count;
}

struct Seen {
  std::string failedStep;
  bool erased = false;
  bool resizeLogged = false;
  std::string lastSize;  // the window's own size as X last showed it
};

TEST(DebuggerSystemMessagesWindowTest, TheWindowsEraseAndItsSizeAfterFullScreenReachTheRows) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  XInput x;
  ASSERT_TRUE(x.Available()) << "the X server has no test extension";
  const fs::path root =
      fs::temp_directory_path() / ("kvr-system-messages-" + std::to_string(std::random_device()()));
  fs::create_directories(root);
  WriteGame(root);
  QtDesktop desktop;
  ui::WindowSystem& windows = desktop.windows;
  Seen seen;
  {
    Engine engine(windows, xvfbgame::GameSettings(root, desktop.presenter));
    std::thread player([&] {
      const auto step = [&](const char* name, const std::function<bool()>& test) {
        if (!seen.failedStep.empty()) return false;
        if (WaitUntil(test, kGenerous)) return true;
        seen.failedStep = name;
        return false;
      };
      // The window's own size as X shows it.
      const auto ownSize = [&](unsigned long id, int width, int height) {
        int w = 0, h = 0, framedWidth = 0, framedHeight = 0;
        if (!x.FramedSize(id, w, h, framedWidth, framedHeight)) return false;
        seen.lastSize = std::to_string(w) + "x" + std::to_string(h);
        return w == width && h == height;
      };
      // The game's start (graphics device, fonts) on a loaded machine.
      if (!WaitUntil([] { return GlobalInt(kReady) == 1; }, std::chrono::seconds(60)))
        seen.failedStep = "the game starts";
      seen.erased = step("the shown window's background is erased", [] {
        return Logged({"Message", "400", "Message::EraseBkGnd"});
      });
      // A window manager holds the window to the game's size, which it keeps through full
      // screen: nothing is left for the resize timer to mend. Without one the window keeps the size
      // another program gives it.
      if (x.WindowManagerRunning()) {
        Runtime().runningFlag = false;
        return;
      }
      const auto id = static_cast<unsigned long>(windows.RunOnWindowThread([] {
        QMainWindow* window = QtDesktop::GameWindow();
        return window != nullptr ? static_cast<intptr_t>(window->winId()) : intptr_t{0};
      }));
      int left = 0, top = 0;
      if (seen.failedStep.empty() && (id == 0 || !x.FrameCorner(id, left, top)))
        seen.failedStep = "the game's window is on the screen";
      // Another program gives the window another size; the game goes full screen and back.
      if (seen.failedStep.empty()) x.MoveResize(id, left, top, 600, 440);
      step("the window takes the size it is given", [&] { return ownSize(id, 600, 440); });
      if (seen.failedStep.empty() && !xvfbgame::GameWrite(kFull, 1))
        seen.failedStep = "the game takes the order to go full screen";
      step("full screen", [] { return DisplayChanges() == 1; });
      if (seen.failedStep.empty() && !xvfbgame::GameWrite(kBack, 1))
        seen.failedStep = "the game takes the order to leave full screen";
      step("back in a window", [] { return DisplayChanges() == 2; });
      seen.resizeLogged = step("the resize timer finds the window at the size it was given", [] {
        return Logged({"Message", "15", "ReSizeTimerProc"});
      });
      step("the window has the game's size again", [&] { return ownSize(id, 640, 480); });
      Runtime().runningFlag = false;
    });
    EXPECT_EQ(engine.Run(), 0);
    player.join();
  }
  EXPECT_EQ(seen.failedStep, "") << "the window's own size last seen: " << seen.lastSize;
  EXPECT_TRUE(seen.erased);
  if (!x.WindowManagerRunning()) {
    EXPECT_TRUE(seen.resizeLogged);
  }
  fs::remove_all(root);
}

}  // namespace

// A game's window on a real X display (Xvfb in CI) where no D-Bus session bus runs, as on a
// player's machine without a desktop session. Showing it must not make the D-Bus library start a
// bus: that forks a helper from the running process, whose child deadlocks when another thread
// held an allocator lock at the fork, and the window thread then waits for the bus for ever.
#include <gtest/gtest.h>
#include <pthread.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdlib>

#include "platform/ui/ControlTypes.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "tests/support/WaitUntil.h"

namespace ui = kvr::ui;

namespace {

std::atomic<int> gForks{0};

TEST(SessionBusTest, ShowingAWindowWithoutASessionBusStartsNoProcess) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  // Qt asks for the bus once per process; the test runner gives each test a process.
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process of its own";
  // No bus is named, and the test's runtime folder holds none.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_EQ(pthread_atfork([] { ++gForks; }, nullptr, nullptr), 0);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  ui::QtWindowHost host(argc, argv, /*offscreen=*/false);
  ui::WindowSystem windows(host);
  ui::WindowSystem::SetCurrent(&windows);
  host.Attach(windows);
  ui::WindowCreate create;
  create.className = ui::kStaticClass;
  create.title = "game";
  create.width = 320;
  create.height = 240;
  create.style = ui::WS_CAPTION | ui::WS_VISIBLE;
  const ui::Hwnd window = windows.CreateWindow(create);
  // Qt asks for the bus as the window shows (for accessibility); on the screen, it has.
  EXPECT_TRUE(WaitUntil(
      [&] {
        QApplication::processEvents();
        QWidget* widget = host.Widget(window);
        QWindow* shown = widget != nullptr ? widget->window()->windowHandle() : nullptr;
        return shown != nullptr && shown->isExposed();
      },
      std::chrono::seconds(20)))
      << "the window was not shown";
  EXPECT_EQ(gForks, 0) << "a process was started (a D-Bus session bus)";
  windows.DestroyWindow(window);
  ui::WindowSystem::SetCurrent(nullptr);
}

}  // namespace

// The window layer's toolkit application made twice in one process, one after the other, on a
// real X display (Xvfb in CI, with and without a window manager). A player's process makes one;
// a process that starts the window layer again (and the tests) makes more. Each application
// serves its windows through its own connection to the display: the second places and frames a
// window as the first did, never through what the first left behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ui/ControlTypes.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtWindowHost.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

namespace ui = kvr::ui;

namespace {

// The record's rectangle of the window, as an X geometry.
XWindows::Geometry Record(const ui::WindowSystem& windows, ui::Hwnd window) {
  const ui::WindowRect rect = windows.GetWindowRect(window);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

std::string Describe(const std::optional<XWindows::Geometry>& shown,
                     const XWindows::Geometry& record) {
  const auto text = [](const XWindows::Geometry& g) {
    return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
           std::to_string(g.height);
  };
  return "record " + text(record) + "; screen " + (shown ? text(*shown) : std::string("none"));
}

// One application's life: a framed window shown, then moved by the game; each time the screen
// shows it where the record says, the window manager's frame (if one runs) included.
void LiveOneApplication(XWindows& screen, int round) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  ui::QtWindowHost host(argc, argv, /*offscreen=*/false);
  ui::WindowSystem windows(host);
  ui::WindowSystem::SetCurrent(&windows);
  host.Attach(windows);
  const auto until = [&](const auto& ready) {
    return WaitUntil(
        [&] {
          QApplication::processEvents();
          windows.Pump();
          return ready();
        },
        std::chrono::seconds(20));
  };

  const std::string title = "lifetime " + std::to_string(round);
  ui::WindowCreate create;
  create.className = ui::kStaticClass;
  create.title = title;
  create.x = 40;
  create.y = 40;
  create.width = 320;
  create.height = 240;
  create.style = ui::WS_CAPTION | ui::WS_VISIBLE;
  const ui::Hwnd window = windows.CreateWindow(create);
  ASSERT_NE(window, 0u);
  unsigned long id = 0;
  const auto shownAsRecorded = [&] {
    if (id == 0) id = screen.Find(title);
    const std::optional<XWindows::Geometry> shown = screen.Outer(id);
    return id != 0 && screen.Viewable(id) && shown && *shown == Record(windows, window);
  };
  EXPECT_TRUE(until(shownAsRecorded)) << Describe(screen.Outer(id), Record(windows, window));

  // A place of its own in each round: nothing the first application did stands for the second.
  const int x = 100 + 30 * round;
  const int y = 70 + 20 * round;
  EXPECT_TRUE(windows.MoveWindow(window, x, y));
  EXPECT_TRUE(until([&] {
    const std::optional<XWindows::Geometry> shown = screen.Outer(id);
    return shownAsRecorded() && shown->x == x && shown->y == y;
  })) << "moved to "
      << x << "," << y << ": " << Describe(screen.Outer(id), Record(windows, window));

  EXPECT_TRUE(windows.DestroyWindow(window));
  ui::WindowSystem::SetCurrent(nullptr);
}

TEST(ApplicationLifetimeTest, ASecondApplicationShowsAndMovesItsWindowAsTheFirstDid) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
  // The test makes and ends the process's applications itself.
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process of its own";
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  XWindows screen;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("application " + std::to_string(round));
    LiveOneApplication(screen, round);
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
  }
}

}  // namespace

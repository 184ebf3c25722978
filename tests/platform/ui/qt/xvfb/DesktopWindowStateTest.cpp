// A window's place among the desktop's windows, its activation, and its place and size, on a
// real X display (Xvfb in CI, with and without a window manager): what the window library sets is
// what the X server shows (the stacking of the windows, the input focus), and what the player or
// the window manager does to a window through X comes back to the window as WM_MOVE and WM_SIZE
// and into its rectangle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/ui/WindowSystem.h"
#include "pmx47/window/WindowControl.h"
#include "tests/support/QtTestHost.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"

namespace ui = kvr::ui;

namespace {

std::vector<ui::Msg> gMoves;  // the WM_MOVE, WM_SIZE and WM_LBUTTONDOWN messages the windows got

intptr_t RecordingProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::WM_MOVE || message == ui::WM_SIZE || message == ui::WM_LBUTTONDOWN) {
    gMoves.push_back({window, message, wParam, lParam});
  }
  return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
}

class DesktopWindowStateTest : public XDisplayTest {
 protected:
  void SetUp() override {
    XDisplayTest::SetUp();
    if (IsSkipped()) return;
    if (!Input().Available()) GTEST_SKIP() << "the X server has no test extension";
    system_->RegisterClass("plain", &RecordingProc);
    gMoves.clear();
  }
  void TearDown() override {
    for (WindowControl* window : {&first_, &second_}) {
      if (system_ != nullptr && window->GetHwnd() != 0) system_->DestroyWindow(window->GetHwnd());
    }
    QApplication::processEvents();
    XDisplayTest::TearDown();
  }

  // A shown top-level window at (x, y) with a client area of 320 by 240.
  void Make(WindowControl& window, int32_t x, int32_t y, uint32_t style = 0) {
    ASSERT_TRUE(window.Create(0, Rect(x, y, x + 320, y + 240),
                              ui::WS_CAPTION | ui::WS_VISIBLE | style, 0, "plain", "window"));
    // Shown and placed: a window manager frames a window as it maps it, and the window's
    // rectangle then says where its frame is.
    ASSERT_TRUE(Until([&] {
      QWidget* top = TopLevel(window);
      return top != nullptr && top->isVisible() &&
             top->pos() == QPoint(window.rect.Get().left, window.rect.Get().top) &&
             (top->frameGeometry() != top->geometry()) == Input().WindowManagerRunning();
    }));
  }
  QWidget* TopLevel(WindowControl& window) {
    QWidget* widget = Host().Widget(window.GetHwnd());
    return widget != nullptr ? widget->window() : nullptr;
  }
  unsigned long Id(WindowControl& window) { return TopLevel(window)->winId(); }
  bool Above(WindowControl& upper, WindowControl& lower) {
    return Input().IsAbove(Id(upper), Id(lower));
  }
  // A click of the player's in the window, once the window has heard it. A program raises or
  // activates its windows in answer to the player: a window manager lets it then, and not at
  // any other time. A window manager may still be placing a window it has just mapped: a click
  // that a move took the window away from is made again.
  bool ClickIn(WindowControl& window) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const size_t before = gMoves.size();
      // Placed through the X server, which knows where the window is now.
      Input().MoveTo(Id(window), 20, 60);
      Input().Click();
      bool heard = false;
      bool moved = false;
      if (!Until([&] {
            for (size_t i = before; i < gMoves.size(); ++i) {
              if (gMoves[i].window != window.GetHwnd()) continue;
              heard = heard || gMoves[i].message == ui::WM_LBUTTONDOWN;
              moved = moved || gMoves[i].message == ui::WM_MOVE;
            }
            return heard || moved;
          })) {
        return false;
      }
      if (heard) return true;
    }
    return false;
  }

  // One connection for all the tests: a server that loses its last client resets itself.
  static XInput& Input() {
    static XInput input;
    return input;
  }

  WindowControl first_;
  WindowControl second_;
};

TEST_F(DesktopWindowStateTest, RaisingLoweringAndStackingUnderAreWhatTheDesktopShows) {
  Make(first_, 40, 40);
  Make(second_, 700, 400);
  ASSERT_TRUE(ClickIn(first_));
  ASSERT_TRUE(first_.zOrder.Set(WinZOrder::kTop));
  EXPECT_TRUE(Until([&] { return Above(first_, second_); })) << "raised to the top";
  ASSERT_TRUE(first_.zOrder.Set(WinZOrder::kBottom));
  EXPECT_TRUE(Until([&] { return Above(second_, first_); })) << "lowered to the bottom";
  ASSERT_TRUE(ClickIn(first_));
  ASSERT_TRUE(first_.zOrder.Set(WinZOrder::kTop));
  ASSERT_TRUE(Until([&] { return Above(first_, second_); }));
  // Under the second window: just below it.
  ASSERT_TRUE(first_.zOrder.Set(static_cast<intptr_t>(second_.GetHwnd())));
  EXPECT_TRUE(Until([&] { return Above(second_, first_); })) << "stacked under the other window";
  // A window that does not exist is no place to go.
  EXPECT_FALSE(first_.zOrder.Set(static_cast<intptr_t>(second_.GetHwnd() + 1000)));
}

TEST_F(DesktopWindowStateTest, AnActivatedWindowHasTheKeyboardAndSaysSo) {
  Make(first_, 40, 40);
  Make(second_, 700, 400);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(ClickIn(second_));
    ASSERT_TRUE(first_.foreground.Set(true));
    EXPECT_TRUE(Until([&] { return Input().FocusWindow() == Id(first_); }))
        << "the X focus did not come to the window made the foreground one";
    EXPECT_TRUE(Until([&] { return first_.foreground.Get() && first_.active.Get(); }));
    EXPECT_FALSE(second_.foreground.Get());
    ASSERT_TRUE(ClickIn(first_));
    ASSERT_TRUE(second_.active.Set(true));
    EXPECT_TRUE(Until([&] { return Input().FocusWindow() == Id(second_); }))
        << "the X focus did not come to the window made the active one";
    EXPECT_TRUE(Until([&] { return second_.active.Get() && !first_.foreground.Get(); }));
  }
}

// The player drags a window to a new place and, where it has a sizing frame, to a new size: the
// window hears it and its rectangle says where it is. A window without a sizing frame keeps its
// size where a window manager holds it to it; without one it has the size it was given.
TEST_F(DesktopWindowStateTest, AMoveOrResizeThroughTheDesktopComesBackToTheWindow) {
  Make(first_, 40, 40, ui::WS_THICKFRAME);
  Make(second_, 400, 40);
  Input().MoveResize(Id(first_), 200, 150, 500, 300);
  ASSERT_TRUE(Until([&] {
    const Rect rect = first_.rect.Get();
    const Rect client = first_.client.Get();
    return rect.left == 200 && rect.top == 150 && client.Width() == 500 && client.Height() == 300;
  })) << "the rectangle does not follow the window: "
      << first_.rect.Get().left << ", " << first_.rect.Get().top << ", "
      << first_.client.Get().Width() << " by " << first_.client.Get().Height();
  EXPECT_EQ(TopLevel(first_)->pos(), QPoint(200, 150));
  const auto heard = [&](uint32_t message, intptr_t lParam) {
    for (const ui::Msg& m : gMoves) {
      if (m.window == first_.GetHwnd() && m.message == message && m.lParam == lParam) return true;
    }
    return false;
  };
  EXPECT_TRUE(Until([&] { return heard(ui::WM_MOVE, ui::MakeLParam(200, 150)); }));
  EXPECT_TRUE(Until([&] { return heard(ui::WM_SIZE, ui::MakeLParam(500, 300)); }));

  Input().MoveResize(Id(second_), 420, 300, 500, 300);
  ASSERT_TRUE(
      Until([&] { return second_.rect.Get().left == 420 && second_.rect.Get().top == 300; }));
  const bool held = Input().WindowManagerRunning();
  EXPECT_TRUE(Until([&] { return second_.client.Get().Width() == (held ? 320 : 500); }));
  EXPECT_EQ(second_.client.Get().Height(), held ? 240 : 300);
}

}  // namespace

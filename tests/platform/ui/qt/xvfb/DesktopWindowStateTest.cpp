// A window's place among the desktop's windows, its activation, and its place and size, on a
// real X display (Xvfb in CI, with and without a window manager): what the window library sets is
// what the X server shows (the stacking of the windows, the input focus), and what the player or
// the window manager does to a window through X comes back to the window as WM_MOVE and WM_SIZE
// and into its rectangle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/WindowSystem.h"
#include "pmx47/base/Keyboard.h"
#include "pmx47/window/WindowControl.h"
#include "tests/support/QtTestHost.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"
#include "tests/support/XWindows.h"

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
    for (WindowControl* window : {&first_, &second_, &third_, &fourth_}) {
      if (system_ != nullptr && window->GetHwnd() != 0) system_->DestroyWindow(window->GetHwnd());
    }
    QApplication::processEvents();
    XDisplayTest::TearDown();
  }

  // A shown top-level window at (x, y) with a client area of 320 by 240.
  void Make(WindowControl& window, int32_t x, int32_t y, uint32_t style = 0) {
    ASSERT_TRUE(window.Create(0, Rect(x, y, x + 320, y + 240),
                              ui::WS_CAPTION | ui::WS_VISIBLE | style, 0, "plain", "window"));
    // Shown and placed as the player sees it: the X server shows the window, and its frame (a
    // window manager frames a window as it maps it) stands where the window's rectangle says.
    // The toolkit's idea of the place runs ahead of the manager's, which may map the frame
    // elsewhere first and move it afterwards: a click aimed at the window before then lands
    // beside it.
    ASSERT_TRUE(Until([&] {
      QWidget* top = TopLevel(window);
      if (top == nullptr || !top->isVisible() || !Input().Viewable(top->winId())) return false;
      const Rect rect = window.rect.Get();
      int x = 0, y = 0;
      return Input().FrameCorner(top->winId(), x, y) && x == rect.left && y == rect.top &&
             top->pos() == QPoint(rect.left, rect.top) &&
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
  // any other time. The click is made once, where the X server has the window: a window shown
  // stays where it is.
  bool ClickIn(WindowControl& window) {
    const size_t before = gMoves.size();
    // Placed through the X server, which knows where the window is now.
    Input().MoveTo(Id(window), 20, 60);
    Input().Click();
    return Until([&] {
      for (size_t i = before; i < gMoves.size(); ++i) {
        if (gMoves[i].window == window.GetHwnd() && gMoves[i].message == ui::WM_LBUTTONDOWN)
          return true;
      }
      return false;
    });
  }

  // One connection for all the tests: a server that loses its last client resets itself.
  static XInput& Input() {
    static XInput input;
    return input;
  }

  // Make, and then, under a window manager, waits until the manager has given the new window the
  // keyboard: it raises a window it activates, and a raise of another window asked before it has
  // done so (the toolkit asks it to activate each window it shows) would be undone.
  void MakeActive(WindowControl& window, int32_t x, int32_t y) {
    Make(window, x, y);
    if (!Input().WindowManagerRunning()) return;
    ASSERT_TRUE(Until([&] { return Input().FocusWindow() == Id(window); }));
  }
  // The windows made active one after another, each down and right of the one before.
  void MakeCascade(const std::vector<WindowControl*>& windows) {
    for (size_t i = 0; i < windows.size(); ++i) {
      const auto step = static_cast<int32_t>(i);
      MakeActive(*windows[i], 40 + 80 * step, 40 + 40 * step);
    }
  }
  // Whether the windows lie on the desktop in this order, bottom first, as X stacks them.
  bool StackedAs(const std::vector<WindowControl*>& order) {
    for (size_t i = 1; i < order.size(); ++i) {
      if (!Above(*order[i], *order[i - 1])) return false;
    }
    return true;
  }
  // What WinZOrder::Get says of each window of a stack (bottom first): the bottom one is at the
  // bottom, the top one on top, any other just under the next.
  void ExpectPlacesRead(const std::vector<WindowControl*>& order) {
    for (size_t i = 0; i < order.size(); ++i) {
      const intptr_t expected = i + 1 == order.size() ? WinZOrder::kTop
                                : i == 0              ? WinZOrder::kBottom
                                         : static_cast<intptr_t>(order[i + 1]->GetHwnd());
      EXPECT_EQ(order[i]->zOrder.Get(), expected) << "window " << i << " of the stack";
    }
  }

  // Another program's windows, made with a connection of their own.
  static XWindows& Others() {
    static XWindows others;
    return others;
  }

  WindowControl first_;
  WindowControl second_;
  WindowControl third_;
  WindowControl fourth_;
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
  // The second window has a fixed size: openbox holds it to it; icewm and fluxbox give it the
  // size asked, as the X server does without a manager. Either way the window says what it got.
  const QWidget* view = Host().Widget(second_.GetHwnd());
  EXPECT_TRUE(Until([&] {
    const Rect client = second_.client.Get();
    return (client.Width() == 320 || client.Width() == 500) && client.Width() == view->width() &&
           client.Height() == view->height();
  })) << second_.client.Get().Width()
      << " by " << second_.client.Get().Height();
  if (!Input().WindowManagerRunning()) {
    EXPECT_EQ(second_.client.Get().Width(), 500);
  }
}

// Four windows, named as a game's might be: C, the main window, B and A. Each move stacks one
// window just under another, and the desktop (X's own stacking, frames under a window manager)
// shows it there with the others in their order; WinZOrder::Get reads each place back.
TEST_F(DesktopWindowStateTest, StackingUnderANamedWindowPutsItJustUnderThatWindow) {
  WindowControl& c = first_;
  WindowControl& main = second_;
  WindowControl& b = third_;
  WindowControl& a = fourth_;
  MakeCascade({&c, &main, &b, &a});
  std::vector<WindowControl*> stack;
  for (WindowControl* window : {&c, &main, &b, &a}) {
    ASSERT_TRUE(window->zOrder.Set(WinZOrder::kTop));
    stack.push_back(window);
    // The raise is seen done (the window over all four) before the next: a manager that raises
    // through the window's activation (fluxbox) carries it out later.
    ASSERT_TRUE(Until([&] {
      for (WindowControl* other : {&c, &main, &b, &a}) {
        if (other != window && !Above(*window, *other)) return false;
      }
      return StackedAs(stack);
    })) << "raised one after another";
  }
  ExpectPlacesRead(stack);
  struct Move {
    WindowControl* window;
    WindowControl* under;
    std::vector<WindowControl*> after;
  };
  const Move moves[] = {
      {&a, &b, {&c, &main, &a, &b}},     // from the top to just under the one below it
      {&c, &b, {&main, &a, &c, &b}},     // from the bottom over two others
      {&b, &main, {&b, &main, &a, &c}},  // from the top to the bottom, under the bottom one
      {&main, &c, {&b, &a, &main, &c}},  // from the middle to just under the top
      {&c, &main, {&b, &a, &c, &main}},  // the top under the one just below it: the two trade
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(std::to_string(move.window->GetHwnd()) + " under " +
                 std::to_string(move.under->GetHwnd()));
    ASSERT_TRUE(move.window->zOrder.Set(static_cast<intptr_t>(move.under->GetHwnd())));
    ASSERT_TRUE(Until([&] { return StackedAs(move.after); })) << "not stacked as asked";
    ExpectPlacesRead(move.after);
  }
  // No window stacks under itself.
  EXPECT_FALSE(a.zOrder.Set(static_cast<intptr_t>(a.GetHwnd())));
}

// Another program's window lies among ours: at the bottom, between two of ours, or on top.
// Stacking one of ours under another of ours moves that window alone: it goes directly under the
// named window and every other window keeps its place, the other program's among them, as the
// window library's stacking with a window to go under does elsewhere. The order is read from the X
// server's stacking of the root's children (the frames under a window manager), bottom first.
TEST_F(DesktopWindowStateTest, StackingUnderANamedWindowLeavesAnotherProgramsWindowInItsPlace) {
  struct Case {
    const char* name;
    size_t otherShownAfter;  // how many of ours are shown before the other program's window
    const char* before;      // bottom first: F the other program's window, A, B and C ours
    const char* after;       // once B is stacked under A
  };
  const Case cases[] = {
      {"the other window at the bottom", 0, "F A C B", "F B A C"},
      {"the other window between two of ours", 1, "A F C B", "B A F C"},
      {"the other window on top", 3, "A C B F", "B A C F"},
  };
  WindowControl& a = first_;
  WindowControl& b = second_;
  WindowControl& c = third_;
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    struct OtherWindow {
      unsigned long id = 0;
      ~OtherWindow() {
        if (id != 0) Others().Destroy(id);
      }
    } other;
    WindowControl* const ours[] = {&a, &c, &b};
    for (size_t shown = 0; shown <= 3; ++shown) {
      if (shown == one.otherShownAfter) {
        other.id = Others().ShowOther(100, 60, 300, 200);
        // A window manager may map it under the window that has the keyboard: its program raises
        // it, as a program may.
        Others().Raise(other.id);
      }
      if (shown < 3) MakeActive(*ours[shown], 40 + 80 * static_cast<int32_t>(shown), 40);
    }
    const auto order = [&] {
      const std::pair<unsigned long, char> letters[] = {
          {other.id, 'F'}, {Id(a), 'A'}, {Id(b), 'B'}, {Id(c), 'C'}};
      std::string read;
      for (const unsigned long window :
           Input().StackedBottomFirst({other.id, Id(a), Id(b), Id(c)})) {
        for (const auto& [id, letter] : letters) {
          if (id != window) continue;
          if (!read.empty()) read += ' ';
          read += letter;
        }
      }
      return read;
    };
    ASSERT_TRUE(Until([&] { return order() == one.before; })) << "stacked " << order();
    ASSERT_TRUE(b.zOrder.Set(static_cast<intptr_t>(a.GetHwnd())));
    EXPECT_TRUE(Until([&] { return order() == one.after; }))
        << "B under A: stacked " << order() << ", not " << one.after;
    ExpectPlacesRead({&b, &a, &c});
    for (WindowControl* window : ours) ASSERT_TRUE(system_->DestroyWindow(window->GetHwnd()));
  }
}

// A topmost window stays above the others however they come up: raised by the window library, by
// their program through X, or newly mapped by another program. Until it is let go: then a window
// raised comes over it. Each raise is seen done (the raised window over the third one) before
// the topmost window is looked at.
TEST_F(DesktopWindowStateTest, ATopmostWindowStaysAboveWindowsRaisedAfterIt) {
  WindowControl& topmost = first_;
  WindowControl& other = second_;
  WindowControl& third = third_;
  MakeCascade({&topmost, &other, &third});
  ASSERT_TRUE(Until([&] { return StackedAs({&topmost, &other, &third}); }));
  ASSERT_TRUE(topmost.zOrder.Set(WinZOrder::kTopMost));
  ASSERT_TRUE(Until([&] { return topmost.zOrder.Get() == WinZOrder::kTopMost; }))
      << "the desktop does not keep the window above";
  EXPECT_TRUE(Until([&] { return Above(topmost, other) && Above(topmost, third); }));
  // Other programs see it kept above (with a manager or without: a program that keeps its own
  // windows on top leaves such a window over them).
  EXPECT_TRUE(Until([&] { return Others().HasState(Id(topmost), "_NET_WM_STATE_ABOVE"); }));

  // Raised in turn, each over the other: by the window library, then through X.
  const std::function<void(WindowControl&)> raisers[] = {
      [](WindowControl& window) { ASSERT_TRUE(window.zOrder.Set(WinZOrder::kTop)); },
      [&](WindowControl& window) { Others().Raise(Id(window)); },
  };
  for (const auto& raise : raisers) {
    for (auto [raised, below] : {std::pair{&other, &third}, std::pair{&third, &other}}) {
      raise(*raised);
      ASSERT_TRUE(Until([&] { return Above(*raised, *below); })) << "the raise was not done";
      EXPECT_TRUE(Until([&] { return Above(topmost, *raised); }))
          << "a raised window stays over the topmost one";
    }
  }
  // Another program's window, mapped on top.
  const unsigned long foreign = Others().ShowOther(160, 100, 200, 150);
  EXPECT_TRUE(Until([&] {
    return Input().IsAbove(Id(topmost), foreign) && Input().IsAbove(foreign, Id(other));
  })) << "another program's new window stays over the topmost one";
  Others().Destroy(foreign);

  // Let go: it is a window like the others.
  ASSERT_TRUE(topmost.zOrder.Set(WinZOrder::kNoTopMost));
  EXPECT_TRUE(Until([&] { return topmost.zOrder.Get() != WinZOrder::kTopMost; }));
  EXPECT_TRUE(Until([&] { return !Others().HasState(Id(topmost), "_NET_WM_STATE_ABOVE"); }));
  ASSERT_TRUE(other.zOrder.Set(WinZOrder::kTop));
  EXPECT_TRUE(Until([&] { return Above(other, topmost); }));
  Others().Raise(Id(third));
  EXPECT_TRUE(Until([&] { return Above(third, topmost); }));
}

// The pointer goes over the window, out of it and on to other points outside (the window hears
// nothing of those moves): the window library reads where it is now, on the window thread and
// from another thread (as the script thread reads it); the key poller's rectangle test says
// whether it is inside; and a pop-up menu comes where the pointer is. The pointer is placed once
// in the window's coordinates as the X server has the window.
TEST_F(DesktopWindowStateTest, ThePointerIsReadWhereItIsNow) {
  Make(first_, 40, 40);
  Keyboard keys;
  keys.SetWindow(first_.GetHwnd());
  const Rect client(0, 0, 320, 240);
  const auto readElsewhere = [&] {
    Point read;
    std::thread script([&] { read = first_.mouse.GetPos(); });
    script.join();
    return read;
  };
  const Point places[] = {{100, 80}, {360, 30}, {450, 200}, {-30, 260}, {10, 10}};
  for (const Point& place : places) {
    SCOPED_TRACE(std::to_string(place.x) + ", " + std::to_string(place.y));
    Point read;
    Input().MoveTo(Id(first_), place.x, place.y);
    EXPECT_TRUE(Until([&] {
      read = first_.mouse.GetPos();
      return read == place && readElsewhere() == place &&
             keys.IsMouseInRect(client) == client.ContainsPoint(place);
    })) << "read at "
        << read.x << ", " << read.y;
  }

  const ui::Hmenu menu = system_->CreatePopupMenu();
  ASSERT_TRUE(system_->AppendMenu(menu, "item", 0x4001));
  first_.popupMenu.SetMenu(menu);
  QPoint shownAt;
  // Closes the menu once it is shown, noting where (the menu's own loop runs meanwhile).
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget();
        popup != nullptr && popup->isVisible()) {
      shownAt = popup->pos();
      popup->close();
    }
  });
  watch.start(0);
  EXPECT_FALSE(first_.popupMenu.Track()) << "nothing was chosen";
  watch.stop();
  QPoint pointer;
  Input().PointerAt(pointer.rx(), pointer.ry());
  EXPECT_EQ(shownAt, pointer);
  system_->DestroyMenu(menu);
}

}  // namespace

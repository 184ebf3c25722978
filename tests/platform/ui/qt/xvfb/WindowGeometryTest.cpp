// A top-level window's rectangle, size limits and state on a real X display (Xvfb in CI, with
// and without a window manager). The rectangle the window library reads and sets is the window
// as the screen shows it: the frame a window manager draws and the menu bar included. The size
// limits the window gives the window manager follow its style. What the window manager or
// another program does to the window's size and state comes back to it as WM_SIZE of its kind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/WindowSystem.h"
#include "pmx47/base/Point.h"
#include "pmx47/window/WindowControl.h"
#include "tests/support/QtTestHost.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"
#include "tests/support/XWindows.h"

namespace ui = kvr::ui;

namespace {

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 240;

std::vector<ui::Msg> gHeard;  // the WM_SIZE, WM_MOVE and WM_USER messages the window got

intptr_t RecordingProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::WM_SIZE || message == ui::WM_MOVE || message == ui::WM_USER)
    gHeard.push_back({window, message, wParam, lParam});
  return ui::WindowSystem::Current()->DefWindowProc(window, message, wParam, lParam);
}

class WindowGeometryTest : public XDisplayTest {
 protected:
  void SetUp() override {
    XDisplayTest::SetUp();
    if (IsSkipped()) return;
    if (!Input().Available()) GTEST_SKIP() << "the X server has no test extension";
    system_->RegisterClass("geometry", &RecordingProc);
    gHeard.clear();
  }
  void TearDown() override {
    if (system_ != nullptr && window_.GetHwnd() != 0) system_->DestroyWindow(window_.GetHwnd());
    QApplication::processEvents();
    XDisplayTest::TearDown();
  }

  // A shown top-level window with a menu bar, at (40, 40) with a client area of 320 by 240, once
  // its rectangle is the one the screen shows (a window manager frames a window as it maps it).
  void Make(uint32_t style = 0) {
    MakeHidden(style);
    Show();
  }
  // The same window before it is shown.
  void MakeHidden(uint32_t style = 0) {
    ASSERT_TRUE(window_.Create(0, Rect(40, 40, 40 + kClientWidth, 40 + kClientHeight),
                               ui::WS_CAPTION | style, 0, "geometry", "geometry"));
    const ui::Hmenu bar = system_->CreateMenu();
    const ui::Hmenu popup = system_->CreatePopupMenu();
    ASSERT_TRUE(system_->AppendMenu(popup, "Item", 1));
    ui::MenuItemInfo file;
    file.text = "File";
    file.subMenu = popup;
    ASSERT_TRUE(system_->InsertMenuItem(bar, 0, file));
    ASSERT_TRUE(system_->SetMenu(window_.GetHwnd(), bar));
  }
  void Show() {
    ASSERT_TRUE(window_.visible.Set(true));
    ASSERT_TRUE(Until([&] { return Shown() && RecordIsScreens(); })) << Describe();
  }

  // Shown, and active as a shown window becomes (the activation has come about: a window manager
  // would otherwise carry it out over what the test does next).
  bool Shown() {
    QWidget* view = Host().Widget(window_.GetHwnd());
    return view != nullptr && view->window()->isVisible() && view->window()->isActiveWindow() &&
           Windows().Viewable(view->window()->winId());
  }
  unsigned long Id() { return Host().Widget(window_.GetHwnd())->window()->winId(); }
  std::optional<XWindows::Geometry> Outer() { return Windows().Outer(Id()); }
  // The record's rectangle is the window as the screen shows it, and its client area the view's.
  bool RecordIsScreens() {
    const std::optional<XWindows::Geometry> outer = Outer();
    const Rect rect = window_.rect.Get();
    const Rect client = window_.client.Get();
    const QWidget* view = Host().Widget(window_.GetHwnd());
    return outer &&
           *outer == XWindows::Geometry{rect.left, rect.top, rect.Width(), rect.Height()} &&
           client.Width() == view->width() && client.Height() == view->height();
  }
  std::string Describe() {
    const std::optional<XWindows::Geometry> outer = Outer();
    const Rect rect = window_.rect.Get();
    const Rect client = window_.client.Get();
    std::string text = "record " + std::to_string(rect.left) + "," + std::to_string(rect.top) +
                       " " + std::to_string(rect.Width()) + "x" + std::to_string(rect.Height()) +
                       " client " + std::to_string(client.Width()) + "x" +
                       std::to_string(client.Height());
    if (outer) {
      text += "; screen " + std::to_string(outer->x) + "," + std::to_string(outer->y) + " " +
              std::to_string(outer->width) + "x" + std::to_string(outer->height);
    }
    return text;
  }
  // Whether the window heard WM_SIZE of the kind with this client size since `from`.
  bool HeardSize(size_t from, uint32_t kind, int width, int height) const {
    for (size_t i = from; i < gHeard.size(); ++i) {
      const ui::Msg& m = gHeard[i];
      if (m.window == window_.GetHwnd() && m.message == ui::WM_SIZE && m.wParam == kind &&
          m.lParam == ui::MakeLParam(width, height)) {
        return true;
      }
    }
    return false;
  }
  bool Heard(size_t from, uint32_t message) const {
    for (size_t i = from; i < gHeard.size(); ++i) {
      if (gHeard[i].window == window_.GetHwnd() && gHeard[i].message == message) return true;
    }
    return false;
  }
  // The menu bar's height: the client view lies under it.
  int MenuHeight() { return Host().Widget(window_.GetHwnd())->y(); }
  // Until what was asked so far has been served by the window thread and the server: a message
  // posted after it has reached the window.
  void Settle() {
    const size_t before = gHeard.size();
    ASSERT_TRUE(system_->PostMessage(window_.GetHwnd(), ui::WM_USER, 0, 0));
    ASSERT_TRUE(Until([&] { return Heard(before, ui::WM_USER); }));
    Input().Sync();
  }

  // One connection each for all the tests: a server that loses its last client resets itself.
  static XInput& Input() {
    static XInput input;
    return input;
  }
  static XWindows& Windows() {
    static XWindows windows;
    return windows;
  }

  WindowControl window_;
};

// What the window library reads is the window on the screen: its rectangle is the frame's (with
// the menu bar), its client area lies inside it where the view is, and centring, a whole size and
// a move are the frame's too.
TEST_F(WindowGeometryTest, TheRectangleIsTheWindowAsTheScreenShowsIt) {
  Make();
  const Rect rect = window_.rect.Get();
  EXPECT_EQ(window_.client.width.Get(), kClientWidth);
  EXPECT_EQ(window_.client.height.Get(), kClientHeight);
  EXPECT_GT(rect.Height(), kClientHeight) << "the menu bar lies outside the client area";
  if (Input().WindowManagerRunning()) {
    EXPECT_GT(rect.Width(), kClientWidth) << "the frame";
  }
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 40);
  // The toolkit learns where the manager put the view a moment after the display has it (fluxbox
  // frames the window after it is shown): the two agree once it has.
  Point origin(0, 0);
  QPoint view;
  EXPECT_TRUE(Until([&] {
    origin = Point(0, 0);
    view = Host().Widget(window_.GetHwnd())->mapToGlobal(QPoint(0, 0));
    return origin.ClientToScreen(window_.GetHwnd()) && origin.x == view.x() && origin.y == view.y();
  })) << "client origin "
      << origin.x << ", " << origin.y << "; the view at " << view.x() << ", " << view.y();

  // Centred on the screen as a whole.
  const XWindows::Geometry screen = Windows().Screen();
  window_.rect.Center(0);
  const int left = (screen.width >> 1) - (rect.Width() >> 1);
  const int top = (screen.height >> 1) - (rect.Height() >> 1);
  EXPECT_TRUE(Until([&] { return RecordIsScreens() && Outer()->x == left && Outer()->y == top; }))
      << Describe();

  // A whole size: the client area is what the frame and the menu bar leave of it.
  ASSERT_TRUE(window_.rect.Resize(500, 400));
  EXPECT_TRUE(Until([&] {
    return RecordIsScreens() && Outer()->width == 500 && Outer()->height == 400;
  })) << Describe();
  EXPECT_EQ(window_.client.width.Get(), 500 - (rect.Width() - kClientWidth));
  EXPECT_EQ(window_.client.height.Get(), 400 - (rect.Height() - kClientHeight));

  // Moved by its frame's corner.
  ASSERT_TRUE(window_.rect.Move(100, 80));
  EXPECT_TRUE(Until([&] { return RecordIsScreens() && Outer()->x == 100 && Outer()->y == 80; }))
      << Describe();
}

// The rectangle kept for good as the window goes (a debug game's for its next run) is the window
// as the screen shows it then, though the window thread has not yet heard the last move: the
// player dragged the window just before the end. Nothing of it is kept while the record is all
// that is known of the window.
TEST_F(WindowGeometryTest, TheRectangleKeptAtTheEndIsWhereTheScreenShowsTheWindowNow) {
  Make();
  const Rect before = window_.rect.Get();
  // The player drags the window; the window thread does not turn meanwhile, so the record still
  // has it where it was.
  Input().Move(Id(), 200, 150);
  std::optional<XWindows::Geometry> moved;
  ASSERT_TRUE(WaitUntil(
      [&] {
        moved = Outer();
        return moved && moved->x == 200 && moved->y == 150;
      },
      std::chrono::seconds(20)))
      << Describe();
  const Rect record = window_.rect.Get();
  EXPECT_EQ(record.left, before.left) << "the record heard the move before the loop turned";
  const ui::WindowRect kept = system_->ShownWindowRect(window_.GetHwnd());
  EXPECT_EQ(kept.left, 200);
  EXPECT_EQ(kept.top, 150);
  EXPECT_EQ(kept.right - kept.left, moved->width);
  EXPECT_EQ(kept.bottom - kept.top, moved->height);
  // Once the loop turns, the record follows.
  EXPECT_TRUE(Until([&] { return RecordIsScreens(); })) << Describe();
}

// A window centred before it is first shown, as the game's window is at start, appears centred
// with its frame and menu bar (the bar is measured only as the window is shown), and the
// rectangle the game reads is the one the screen shows.
TEST_F(WindowGeometryTest, AWindowCentredBeforeItIsShownAppearsCentred) {
  MakeHidden();
  window_.rect.Center(0);
  Show();
  const XWindows::Geometry screen = Windows().Screen();
  const Rect rect = window_.rect.Get();
  EXPECT_GT(rect.Height(), kClientHeight) << "the menu bar lies outside the client area";
  EXPECT_EQ(rect.left, (screen.width >> 1) - (rect.Width() >> 1)) << Describe();
  EXPECT_EQ(rect.top, (screen.height >> 1) - (rect.Height() >> 1)) << Describe();
}

// A window's rectangle before it is first shown is already the one the screen shows once the
// window manager has framed it: the frame is the one the manager gives a window with the window's
// size and decoration hints, learnt before any window of the kind was framed (icewm frames a
// window whose size is fixed with its sizing frame when the decoration hints offer resizing, as
// the toolkit's do). Every manager tells the sizable kind's frame before the session's first
// window of the kind shows; a manager that tells it only about windows it manages (fluxbox) may
// leave the fixed kind's unknown until it frames a window of the kind, which then shows without
// a frame in its record until it is framed.
TEST_F(WindowGeometryTest, ARectangleBeforeTheFirstShowIsTheOneTheScreenShows) {
  struct Kind {
    const char* name;
    uint32_t style;
    bool frameKnown;  // the frame is known before the show under any manager
  };
  for (const Kind& kind :
       {Kind{"sizable", ui::WS_THICKFRAME, true}, Kind{"fixed size", 0, false}}) {
    SCOPED_TRACE(kind.name);
    WindowControl window;
    ASSERT_TRUE(window.Create(0, Rect(60, 50, 60 + kClientWidth, 50 + kClientHeight),
                              ui::WS_CAPTION | kind.style, 0, "geometry", "geometry"));
    const bool managed = Input().WindowManagerRunning();
    const auto framed = [&] { return window.rect.Get().Width() > kClientWidth; };
    // The manager answers about both kinds in the order asked, the fixed kind first.
    if (managed && kind.frameKnown) {
      ASSERT_TRUE(Until(framed)) << "no frame learnt for a window of the kind";
    }
    const Rect hidden = window.rect.Get();
    ASSERT_TRUE(window.visible.Set(true));
    std::optional<XWindows::Geometry> shown;
    // Framed as the manager frames it: the window's own corner lies inside the frame's.
    EXPECT_TRUE(Until([&] {
      QWidget* view = Host().Widget(window.GetHwnd());
      if (view == nullptr || !Windows().Viewable(view->window()->winId())) return false;
      shown = Windows().Outer(view->window()->winId());
      const std::optional<XWindows::Geometry> inner = Windows().Inner(view->window()->winId());
      return shown && inner && (!managed || inner->x > shown->x);
    }));
    ASSERT_TRUE(shown);
    if (!managed || hidden.Width() > kClientWidth) {
      EXPECT_EQ(shown->width, hidden.Width())
          << "before the show " << hidden.Width() << "x" << hidden.Height();
      EXPECT_EQ(shown->height, hidden.Height());
    }
    system_->DestroyWindow(window.GetHwnd());
  }
}

// A sizing frame given after the window was made lets the player resize it (the window's size
// limits open up); taken away, it fixes the window's size again.
TEST_F(WindowGeometryTest, ASizingFrameAddedAfterCreationCanBeUsed) {
  Make();
  const XWindows::Limits fixed = Windows().SizeLimits(Id());
  EXPECT_GT(fixed.minWidth, 0);
  EXPECT_EQ(fixed.minWidth, fixed.maxWidth);
  EXPECT_EQ(fixed.minHeight, fixed.maxHeight);
  ASSERT_TRUE(window_.style.Add(ui::WS_THICKFRAME));
  ASSERT_TRUE(Until([&] {
    const XWindows::Limits open = Windows().SizeLimits(Id());
    return open.maxWidth == 0 || open.maxWidth > 1000;
  }));
  const int menu = MenuHeight();
  const size_t before = gHeard.size();
  // The player drags the sizing frame: the window (menu bar and client area) becomes 500 by 300.
  Input().MoveResize(Id(), 60, 50, 500, 300);
  EXPECT_TRUE(Until([&] {
    return HeardSize(before, ui::SIZE_RESTORED, 500, 300 - menu) && RecordIsScreens();
  })) << Describe();
  EXPECT_EQ(window_.client.width.Get(), 500);
  EXPECT_EQ(window_.client.height.Get(), 300 - menu);

  ASSERT_TRUE(window_.style.Mask(~ui::WS_THICKFRAME));
  EXPECT_TRUE(Until([&] {
    const XWindows::Limits limits = Windows().SizeLimits(Id());
    return limits.minWidth == 500 && limits.maxWidth == 500 && limits.minHeight == 300 &&
           limits.maxHeight == 300;
  }));
}

// Another program gives the fixed-size window a new size through the X server. Without a window
// manager the server does it, and the window says so: its client area is what it got. A window
// manager holds the window to its size limits: the window keeps its size.
TEST_F(WindowGeometryTest, ASizeTheFixedWindowGetsIsReported) {
  Make();
  const int menu = MenuHeight();
  const size_t before = gHeard.size();
  Input().Configure(Id(), 120, 90, 500, 400);
  if (!Input().WindowManagerRunning()) {
    EXPECT_TRUE(Until([&] {
      return HeardSize(before, ui::SIZE_RESTORED, 500, 400 - menu) && RecordIsScreens();
    })) << Describe();
    EXPECT_EQ(window_.client.width.Get(), 500);
    EXPECT_EQ(window_.client.height.Get(), 400 - menu);
    return;
  }
  // The manager moves the window as asked. Most hold it to its size limits (openbox, fluxbox);
  // icewm gives it the size asked. Either way the window says what the screen shows.
  ASSERT_TRUE(Until([&] { return Heard(before, ui::WM_MOVE) && RecordIsScreens(); })) << Describe();
  if (window_.client.width.Get() != kClientWidth) {
    EXPECT_TRUE(Until([&] {
      return HeardSize(before, ui::SIZE_RESTORED, 500, 400 - menu) && RecordIsScreens();
    })) << Describe();
    return;
  }
  EXPECT_EQ(window_.client.height.Get(), kClientHeight);
}

// The player minimises the window with its title bar's button and brings it back from the task
// list: the window hears both as WM_SIZE of their kind, and its state says so; a change of the
// window afterwards leaves it shown. The program's own request goes the same way. Without a
// window manager nothing minimises a window: the request fails and changes nothing, and the
// window says so. The window offers minimising as the game's window does (a system menu and a
// minimise box): managers that honour the offers refuse to minimise a window that does not.
TEST_F(WindowGeometryTest, MinimizeAndRestoreByTheWindowManagerComeBack) {
  Make(ui::WS_SYSMENU | ui::WS_MINIMIZEBOX);
  const ui::Hwnd hwnd = window_.GetHwnd();
  if (!Input().WindowManagerRunning()) {
    EXPECT_FALSE(system_->Minimize(hwnd)) << "nothing minimises a window without a manager";
    Input().Minimize(Id());
    Settle();
    EXPECT_FALSE(system_->IsMinimized(hwnd));
    EXPECT_TRUE(Windows().Viewable(Id()));
    EXPECT_FALSE(HeardSize(0, ui::SIZE_MINIMIZED, 0, 0));
    return;
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the title bar's button" : "the program's request");
    size_t before = gHeard.size();
    if (round == 0) {
      Input().Minimize(Id());
    } else {
      ASSERT_TRUE(system_->Minimize(hwnd));
    }
    EXPECT_TRUE(Until(
        [&] { return system_->IsMinimized(hwnd) && HeardSize(before, ui::SIZE_MINIMIZED, 0, 0); }));
    EXPECT_TRUE(Windows().Iconic(Id()));
    before = gHeard.size();
    Input().Restore(Id());
    EXPECT_TRUE(Until([&] {
      return !system_->IsMinimized(hwnd) &&
             HeardSize(before, ui::SIZE_RESTORED, kClientWidth, kClientHeight);
    }));
    EXPECT_TRUE(Until([&] { return Windows().Viewable(Id()); }));
    // The window's record no longer says minimised: showing a change minimises nothing.
    ASSERT_TRUE(window_.caption.Set(round == 0 ? "changed" : "changed again"));
    EXPECT_TRUE(Until([&] { return Windows().Shown(round == 0 ? "changed" : "changed again"); }));
    EXPECT_FALSE(Windows().Iconic(Id()));
    EXPECT_FALSE(system_->IsMinimized(hwnd));
  }
}

// A desktop restarts its window manager while the game runs: the manager that ends leaves its
// word on the root window (naming a window of its own that is gone) and its frame's size on the
// window. The window is then framed by nobody: its rectangle is its own again, and a request to
// minimise it is refused, as without a manager. (The test starts and kills a manager of its own,
// so it runs where none runs.)
TEST_F(WindowGeometryTest, AWindowManagerThatEndsLeavesTheWindowUnframed) {
  if (Input().WindowManagerRunning()) GTEST_SKIP() << "starts a window manager of its own";
  Make();
  const ui::Hwnd hwnd = window_.GetHwnd();
  const int menu = MenuHeight();
  TempFolder folder;
  program::Running manager = program::Start(folder.Path(), {"openbox", "--sm-disable"});
  ASSERT_GT(manager.pid, 0);
  const bool framed = Until([&] {
    const Rect rect = window_.rect.Get();
    return RecordIsScreens() && rect.Width() > kClientWidth;
  });
  // Killed, as a manager that crashes: nothing of its word is taken back.
  ::kill(manager.pid, SIGKILL);
  (void)program::Wait(manager);
  ASSERT_TRUE(framed) << "the manager did not frame the window: " << Describe();
  ASSERT_TRUE(Input().WindowManagerNamed()) << "the root still names the manager's window";
  EXPECT_TRUE(Until([&] {
    const Rect rect = window_.rect.Get();
    return RecordIsScreens() && rect.Width() == kClientWidth &&
           rect.Height() == kClientHeight + menu;
  })) << Describe();
  EXPECT_FALSE(system_->Minimize(hwnd));
  Settle();
  EXPECT_FALSE(system_->IsMinimized(hwnd));
  EXPECT_TRUE(Windows().Viewable(Id()));
}

}  // namespace

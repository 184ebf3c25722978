#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/ui/WindowSystem.h"
#include "tests/engine/shell/xvfb/QtDesktop.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XInput.h"

// A player at the X display, on a thread of its own: keys and clicks through the X server's
// test extension, aimed at windows whose place on the screen is read on the window thread.
class XvfbPlayer {
 public:
  explicit XvfbPlayer(QtDesktop& desktop) : desktop_(desktop) {}

  kvr::ui::WindowSystem& Windows() { return desktop_.windows; }

  // Gives the keyboard to the top-level window that holds the window, and waits until it has it;
  // false when it did not get it.
  bool Focus(kvr::ui::Hwnd window) {
    const unsigned long id = TopLevelId(window);
    if (id == 0) return false;
    input_.Focus(id);
    return WaitUntil(
        [&] {
          return Windows().RunOnWindowThread([&] {
            QWidget* widget = desktop_.host.Widget(window);
            return intptr_t{widget != nullptr && widget->window()->isActiveWindow()};
          }) != 0;
        },
        std::chrono::seconds(20));
  }
  // Asks the top-level window that holds the window to close, as its close button would.
  void Close(kvr::ui::Hwnd window) {
    if (const unsigned long id = TopLevelId(window); id != 0) input_.Close(id);
  }
  void Tap(unsigned long keysym, uint32_t modifiers = 0) { input_.Tap(keysym, modifiers); }
  // Clicks a visible window: its middle, or `at` from its left end in its middle row (the box
  // of a check box or radio button); false when it is not on the screen.
  bool Click(kvr::ui::Hwnd window, std::optional<int> at = std::nullopt) {
    return ClickAt(OnWindowThread([&]() -> std::optional<QPoint> {
      QWidget* widget = desktop_.host.Widget(window);
      if (widget == nullptr || !widget->isVisible()) return std::nullopt;
      const QPoint middle = widget->rect().center();
      return widget->mapToGlobal(at ? QPoint(*at, middle.y()) : middle);
    }));
  }
  bool ClickAt(const std::optional<QPoint>& at) {
    if (!at) return false;
    input_.MoveTo(at->x(), at->y());
    input_.Click();
    return true;
  }
  // Window thread: the widget that shows the window.
  QWidget* WidgetOf(kvr::ui::Hwnd window) { return desktop_.host.Widget(window); }
  // A point on the screen, found on the window thread.
  std::optional<QPoint> OnWindowThread(const std::function<std::optional<QPoint>()>& find) {
    std::optional<QPoint> point;
    (void)Windows().RunOnWindowThread([&] {
      point = find();
      return intptr_t{0};
    });
    return point;
  }

 private:
  unsigned long TopLevelId(kvr::ui::Hwnd window) {
    return static_cast<unsigned long>(Windows().RunOnWindowThread([&] {
      QWidget* widget = desktop_.host.Widget(window);
      return widget != nullptr ? static_cast<intptr_t>(widget->window()->winId()) : intptr_t{0};
    }));
  }

  QtDesktop& desktop_;
  XInput input_;
};

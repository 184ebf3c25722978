#include "platform/ui/qt/QtStacking.h"

#include <xcb/xcb.h>

#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {

std::vector<QWidget*> StackedBottomFirst(const std::vector<QWidget*>& windows) {
  xcb_connection_t* connection = xcb::Connection();
  if (connection == nullptr) return {};
  std::map<xcb_window_t, QWidget*> byRootChild;
  for (QWidget* window : windows) {
    if (window == nullptr || !window->isVisible()) continue;
    const xcb_window_t child =
        xcb::RootChild(connection, static_cast<xcb_window_t>(window->winId()));
    if (child != XCB_WINDOW_NONE) byRootChild[child] = window;
  }
  std::vector<QWidget*> stacked;
  for (const xcb_window_t child : xcb::RootChildren(connection)) {
    const auto found = byRootChild.find(child);
    if (found != byRootChild.end()) stacked.push_back(found->second);
  }
  return stacked;
}

namespace {

// Asks for the window to go to the top or the bottom of the desktop (of its layer, under a window
// manager). With neither a sibling nor a source, any window manager takes it as the window's own
// wish.
void Stack(xcb_connection_t* connection, const QWidget& window, uint32_t mode) {
  const uint32_t values[] = {mode};
  xcb::Send(connection,
            xcb_configure_window_checked(connection, static_cast<xcb_window_t>(window.winId()),
                                         XCB_CONFIG_WINDOW_STACK_MODE, values));
}

// Whether a shown window of another program lies over (else under) the window on the desktop
// (menus and tips, which come and go over everything, aside). `ours`: the shown windows of the
// process.
bool OthersBeside(xcb_connection_t* connection, const QWidget& window,
                  const std::vector<QWidget*>& ours, bool over) {
  std::vector<xcb_window_t> frames;
  for (const QWidget* one : ours)
    frames.push_back(xcb::RootChild(connection, static_cast<xcb_window_t>(one->winId())));
  const xcb_window_t frame = xcb::RootChild(connection, static_cast<xcb_window_t>(window.winId()));
  const std::vector<xcb_window_t> children = xcb::RootChildren(connection);
  const auto at = std::find(children.begin(), children.end(), frame);
  if (at == children.end()) return false;
  const auto others = [&](auto from, auto to) {
    return std::any_of(from, to, [&](xcb_window_t child) {
      return std::find(frames.begin(), frames.end(), child) == frames.end() &&
             xcb::Shown(connection, child);
    });
  };
  return over ? others(std::next(at), children.end()) : others(children.begin(), at);
}

}  // namespace

bool StackWindowUnder(QWidget& window, QWidget& above, const std::vector<QWidget*>& ours) {
  xcb_connection_t* connection = xcb::Connection();
  if (connection == nullptr) {
    window.raise();
    above.raise();
    return true;
  }
  if (!xcb::WindowManagerRuns()) {
    // The two windows are siblings on the root, which the server stacks as asked.
    const uint32_t values[] = {static_cast<uint32_t>(above.winId()), XCB_STACK_MODE_BELOW};
    xcb::Send(connection, xcb_configure_window_checked(
                              connection, static_cast<xcb_window_t>(window.winId()),
                              XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values));
    xcb_flush(connection);
    return true;
  }
  // A window manager stacks the frames, and takes a request to go under a sibling as one to go
  // to the bottom (openbox does so with the desktop conventions' restack request too). Raising and
  // lowering are what every manager grants. The window is lowered, then each of ours that lay
  // under the other window, nearest it first: nothing over the other window moves, and ours keep
  // their order with the window just under the other. Where other programs' windows lie under
  // the other window and none over it, ours are raised instead (the window, the other, then each
  // of ours that lay over it), so that the other programs' windows stay under.
  const std::vector<QWidget*> stacked = StackedBottomFirst(ours);
  const auto at = std::find(stacked.begin(), stacked.end(), &above);
  if (at == stacked.end()) return false;
  if (at != stacked.begin() && *std::prev(at) == &window) return true;
  if (OthersBeside(connection, above, stacked, /*over=*/false) &&
      !OthersBeside(connection, above, stacked, /*over=*/true)) {
    Stack(connection, window, XCB_STACK_MODE_ABOVE);
    for (auto over = at; over != stacked.end(); ++over) {
      if (*over != &window) Stack(connection, **over, XCB_STACK_MODE_ABOVE);
    }
    xcb_flush(connection);
    return true;
  }
  Stack(connection, window, XCB_STACK_MODE_BELOW);
  for (auto below = std::make_reverse_iterator(at); below != stacked.rend(); ++below) {
    if (*below != &window) Stack(connection, **below, XCB_STACK_MODE_BELOW);
  }
  xcb_flush(connection);
  return true;
}

}  // namespace kvr::ui

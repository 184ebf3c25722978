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
  // A window manager stacks the frames. Each step below is a restack request relative to one of
  // ours, chosen so that it does the whole move under a manager that honours the sibling, where
  // every step after the first finds its window already in place; and under one that takes the
  // sibling as absent (raising or lowering the window through its layer), the steps raise or
  // lower ours in an order that ends the same. Where other programs' windows lie under the other
  // window and none over it, the steps raise: the window over the other, the other over the
  // window, then each of ours that lay over it. Else the window goes under the other and, where
  // no other program's window lies under the other, each of ours that lay under it follows,
  // nearest first. (With other programs' windows on both sides, raising and lowering alone cannot
  // keep them in place: the one request is all.)
  const std::vector<QWidget*> stacked = StackedBottomFirst(ours);
  const auto at = std::find(stacked.begin(), stacked.end(), &above);
  if (at == stacked.end()) return false;
  const bool othersUnder = OthersBeside(connection, above, stacked, /*over=*/false);
  const bool othersOver = OthersBeside(connection, above, stacked, /*over=*/true);
  if (othersUnder && !othersOver) {
    xcb::Restack(window, above, XCB_STACK_MODE_ABOVE);
    xcb::Restack(above, window, XCB_STACK_MODE_ABOVE);
    const QWidget* under = &above;
    for (auto over = std::next(at); over != stacked.end(); ++over) {
      if (*over == &window) continue;
      xcb::Restack(**over, *under, XCB_STACK_MODE_ABOVE);
      under = *over;
    }
    return true;
  }
  xcb::Restack(window, above, XCB_STACK_MODE_BELOW);
  if (othersUnder) return true;
  const QWidget* over = &window;
  for (auto below = std::make_reverse_iterator(at); below != stacked.rend(); ++below) {
    if (*below == &window) continue;
    xcb::Restack(**below, *over, XCB_STACK_MODE_BELOW);
    over = *below;
  }
  return true;
}

}  // namespace kvr::ui

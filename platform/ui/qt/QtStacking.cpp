#include "platform/ui/qt/QtStacking.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QMoveEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {

namespace {

// The widget keeps the frame its window had at the window's last move, and a manager may frame
// the window after that: a move to where the window is makes the widget take the frame it has now.
// Then the widget hears that its frame changed.
void TakeFrame(QWidget& widget) {
  if (QWindow* window = widget.windowHandle()) {
    QMoveEvent move(window->position(), window->position());
    QCoreApplication::sendEvent(window, &move);
  }
  QEvent changed(static_cast<QEvent::Type>(kFrameChanged));
  QCoreApplication::sendEvent(&widget, &changed);
}

// Hears the window manager set a window's frame extents, which it does as it frames the window
// and whenever the frame changes, and tells the window's widget once the toolkit has taken it.
class FrameWatch : public QAbstractNativeEventFilter {
 public:
  explicit FrameWatch(xcb_atom_t extents) : extents_(extents) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
    if (property->atom != extents_) return false;
    // Queued: the toolkit takes the new extents after this filter has seen them.
    if (QWidget* widget = QWidget::find(property->window); widget != nullptr)
      QMetaObject::invokeMethod(
          widget, [widget] { TakeFrame(*widget); }, Qt::QueuedConnection);
    return false;
  }

 private:
  xcb_atom_t extents_;
};

}  // namespace

void WatchWindowFrames() {
  xcb_connection_t* connection = xcb::Connection();
  if (connection == nullptr) return;
  const xcb_atom_t extents = xcb::Atom(connection, "_NET_FRAME_EXTENTS");
  if (extents == XCB_ATOM_NONE) return;
  static FrameWatch watch(extents);
  QCoreApplication::instance()->installNativeEventFilter(&watch);
}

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

// Asks for the window to go to the bottom of the desktop (of its layer, under a window manager).
// With neither a sibling nor a source, any window manager takes it as the window's own wish.
void Lower(xcb_connection_t* connection, const QWidget& window) {
  const uint32_t values[] = {XCB_STACK_MODE_BELOW};
  xcb_configure_window(connection, static_cast<xcb_window_t>(window.winId()),
                       XCB_CONFIG_WINDOW_STACK_MODE, values);
}

}  // namespace

bool StackWindowUnder(QWidget& window, QWidget& above, const std::vector<QWidget*>& ours) {
  xcb_connection_t* connection = xcb::Connection();
  if (connection == nullptr) {
    window.raise();
    above.raise();
    return true;
  }
  if (!xcb::WindowManagerRuns(connection)) {
    // The two windows are siblings on the root, which the server stacks as asked.
    const uint32_t values[] = {static_cast<uint32_t>(above.winId()), XCB_STACK_MODE_BELOW};
    xcb_configure_window(connection, static_cast<xcb_window_t>(window.winId()),
                         XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(connection);
    return true;
  }
  // A window manager stacks the frames, and some take a request to go under a sibling as one to
  // go to the bottom. Lowering is what every manager grants: the window goes to the bottom, then
  // each of ours that lay under the other window follows it down, nearest that window first.
  // They keep their order and the window ends just under the other among our windows.
  const std::vector<QWidget*> stacked = StackedBottomFirst(ours);
  const auto at = std::find(stacked.begin(), stacked.end(), &above);
  if (at == stacked.end()) return false;
  if (at != stacked.begin() && *std::prev(at) == &window) return true;
  Lower(connection, window);
  for (auto below = std::make_reverse_iterator(at); below != stacked.rend(); ++below) {
    if (*below != &window) Lower(connection, **below);
  }
  xcb_flush(connection);
  return true;
}

}  // namespace kvr::ui

#include "platform/ui/qt/QtStacking.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kvr::ui {

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Whether a window manager that takes restacking requests runs: it lists them on the root.
bool ManagerRestacks(xcb_connection_t* connection, xcb_window_t root) {
  const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
  const xcb_atom_t restack = Atom(connection, "_NET_RESTACK_WINDOW");
  if (supported == XCB_ATOM_NONE || restack == XCB_ATOM_NONE) return false;
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection, cookie, nullptr), &std::free);
  if (reply == nullptr) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count =
      xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_atom_t));
  for (int i = 0; i < count; ++i) {
    if (atoms[i] == restack) return true;
  }
  return false;
}

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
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
    // Posted: the toolkit takes the new extents after this filter has seen them.
    if (QWidget* widget = QWidget::find(property->window); widget != nullptr)
      QCoreApplication::postEvent(widget, new QEvent(static_cast<QEvent::Type>(kFrameChanged)));
    return false;
  }

 private:
  xcb_atom_t extents_;
};

}  // namespace

void WatchWindowFrames() {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
  if (extents == XCB_ATOM_NONE) return;
  static FrameWatch watch(extents);
  QCoreApplication::instance()->installNativeEventFilter(&watch);
}

void StackWindowUnder(QWidget& window, QWidget& above) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) {
    window.raise();
    above.raise();
    return;
  }
  const auto id = static_cast<xcb_window_t>(window.winId());
  const auto sibling = static_cast<xcb_window_t>(above.winId());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  if (ManagerRestacks(connection, root)) {
    // The window manager stacks the frames it put the windows in: it is asked, as the desktop's
    // conventions say, with the window, the sibling and "below".
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = Atom(connection, "_NET_RESTACK_WINDOW");
    event.data.data32[0] = 2;  // the source: a request on the user's behalf
    event.data.data32[1] = sibling;
    event.data.data32[2] = XCB_STACK_MODE_BELOW;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  } else {
    // Without a manager the two windows are siblings on the root, which the server stacks.
    const uint32_t values[] = {sibling, XCB_STACK_MODE_BELOW};
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
  }
  xcb_flush(connection);
}

}  // namespace kvr::ui

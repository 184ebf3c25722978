#include "platform/ui/qt/QtWindowFrame.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace kvr::ui {

namespace {

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// How long a window not shown yet waits for the window manager to tell its frame.
constexpr auto kFrameAnswerWait = std::chrono::milliseconds(250);

// ICCCM's WM_STATE values.
constexpr uint32_t kNormalState = 1;
constexpr uint32_t kIconicState = 3;

xcb_connection_t* Connection() {
  if (qGuiApp == nullptr) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Atoms are interned once: each asking is a round trip to the server.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  static std::map<std::string, xcb_atom_t> known;
  const auto found = known.find(name);
  if (found != known.end()) return found->second;
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  if (atom != XCB_ATOM_NONE) known[name] = atom;
  return atom;
}

// The 32-bit values of a window's property; empty when it has none of that type.
std::vector<uint32_t> Values(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                             xcb_atom_t type) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, window, property, type, 0, 64);
  PropertyReply reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
  if (reply == nullptr || reply->format != 32 || reply->type != type) return {};
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<uint32_t>(data, data + count);
}

// The X window of a widget that has one; 0 before the toolkit made it.
xcb_window_t WindowOf(QWidget& window) {
  if (!window.testAttribute(Qt::WA_WState_Created)) return 0;
  return static_cast<xcb_window_t>(window.winId());
}

// The extents as _NET_FRAME_EXTENTS holds them (left, right, top, bottom); nothing when unset.
std::optional<QMargins> ReadExtents(xcb_connection_t* connection, xcb_window_t window) {
  const std::vector<uint32_t> values =
      Values(connection, window, Atom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
  if (values.size() != 4) return std::nullopt;
  return QMargins(static_cast<int>(values[0]), static_cast<int>(values[2]),
                  static_cast<int>(values[1]), static_cast<int>(values[3]));
}

// Hears the window manager change a window's state (ICCCM's or the desktop conventions') and
// tells the window's widget once the toolkit has seen it too.
class StateWatch : public QAbstractNativeEventFilter {
 public:
  StateWatch(xcb_atom_t wmState, xcb_atom_t netState) : wmState_(wmState), netState_(netState) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
    if (property->atom != wmState_ && property->atom != netState_) return false;
    if (QWidget* widget = QWidget::find(property->window); widget != nullptr)
      QCoreApplication::postEvent(widget, new QEvent(static_cast<QEvent::Type>(kStateChanged)));
    return false;
  }

 private:
  xcb_atom_t wmState_;
  xcb_atom_t netState_;
};

// The states the window manager keeps of a window after the desktop conventions.
std::vector<uint32_t> NetStates(xcb_connection_t* connection, xcb_window_t window) {
  return Values(connection, window, Atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM);
}

bool Holds(xcb_connection_t* connection, const std::vector<uint32_t>& states, const char* name) {
  const xcb_atom_t atom = Atom(connection, name);
  return std::find(states.begin(), states.end(), atom) != states.end();
}

// Gives a window one size only in its WM_NORMAL_HINTS (the ICCCM's layout: flags, four unused
// values, then the minimum and maximum sizes).
void FixSize(xcb_connection_t* connection, xcb_window_t window) {
  constexpr uint32_t kMinSize = 1u << 4;
  constexpr uint32_t kMaxSize = 1u << 5;
  std::array<uint32_t, 18> hints{};
  hints[0] = kMinSize | kMaxSize;
  hints[5] = hints[6] = hints[7] = hints[8] = 1;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, static_cast<uint32_t>(hints.size()),
                      hints.data());
}

}  // namespace

bool WindowManagerRuns() {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return false;
  return !Values(connection, Root(connection), Atom(connection, "_NET_SUPPORTING_WM_CHECK"),
                 XCB_ATOM_WINDOW)
              .empty();
}

QMargins FrameExtents(QWidget& window) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = WindowOf(window);
  if (connection == nullptr || id == 0) return {};
  return ReadExtents(connection, id).value_or(QMargins());
}

QMargins RequestFrameExtents(bool sizable) {
  // The manager draws the same frame around every titled window of a kind; its answer is kept.
  static std::array<std::optional<QMargins>, 2> learntOf;
  std::optional<QMargins>& learnt = learntOf[sizable ? 1 : 0];
  if (learnt) return *learnt;
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || !WindowManagerRuns()) return {};
  // Asked with a window of our own that is never shown: the manager answers by framing the
  // window it is asked about for a moment, which the toolkit's own window would hear as a
  // placement of its own.
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t probe = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  if (!sizable) FixSize(connection, probe);
  // The desktop conventions' request: the manager sets the window's extents to the frame it
  // would draw, before the window is shown.
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = probe;
  event.type = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  xcb_send_event(connection, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
  const auto end = std::chrono::steady_clock::now() + kFrameAnswerWait;
  do {
    learnt = ReadExtents(connection, probe);
    if (!learnt) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (!learnt && std::chrono::steady_clock::now() < end);
  xcb_destroy_window(connection, probe);
  xcb_flush(connection);
  return learnt.value_or(QMargins());
}

std::optional<uint32_t> ManagedState(QWidget& window) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = WindowOf(window);
  if (connection == nullptr || id == 0) return std::nullopt;
  const xcb_atom_t wmState = Atom(connection, "WM_STATE");
  const std::vector<uint32_t> state = Values(connection, id, wmState, wmState);
  if (state.empty()) return std::nullopt;
  if (state[0] == kIconicState) return SIZE_MINIMIZED;
  if (state[0] != kNormalState) return std::nullopt;
  const std::vector<uint32_t> states = NetStates(connection, id);
  if (Holds(connection, states, "_NET_WM_STATE_MAXIMIZED_VERT") &&
      Holds(connection, states, "_NET_WM_STATE_MAXIMIZED_HORZ")) {
    return SIZE_MAXIMIZED;
  }
  return SIZE_RESTORED;
}

bool ManagedFullScreen(QWidget& window) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = WindowOf(window);
  if (connection == nullptr || id == 0) return false;
  return Holds(connection, NetStates(connection, id), "_NET_WM_STATE_FULLSCREEN");
}

bool MoveWindow(QWidget& window, QPoint at) {
  xcb_connection_t* connection = Connection();
  const xcb_window_t id = WindowOf(window);
  if (connection == nullptr || id == 0) return false;
  const auto values = std::array{static_cast<uint32_t>(at.x()), static_cast<uint32_t>(at.y())};
  xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values.data());
  xcb_flush(connection);
  return true;
}

bool AskMinimize(QWidget& window) {
  if (!WindowManagerRuns()) return false;
  window.showMinimized();
  return true;
}

void WatchWindowStates() {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  static StateWatch watch(Atom(connection, "WM_STATE"), Atom(connection, "_NET_WM_STATE"));
  QCoreApplication::instance()->installNativeEventFilter(&watch);
}

}  // namespace kvr::ui

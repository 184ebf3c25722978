#include "platform/ui/qt/QtXcb.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "platform/ui/UiTypes.h"

namespace kvr::ui::xcb {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A reply, or null when the request failed (the window is gone): the error is dropped here.
template <typename T>
Reply<T> Take(T* reply, xcb_generic_error_t* error) {
  std::free(error);
  return Reply<T>(reply, &std::free);
}

// The atoms the desktop conventions' library does not intern.
constexpr std::array<const char*, 2> kOwnAtomNames = {"WM_STATE", "_MOTIF_WM_HINTS"};

// ICCCM's WM_STATE values.
constexpr uint32_t kNormalState = 1;
constexpr uint32_t kIconicState = 3;

// The module's knowledge of the display, kept from the server's events (window thread).
struct Display {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  int screen = 0;
  // The desktop conventions' atoms and requests (the library's hold on the connection), once
  // interned; and the atoms it does not know.
  xcb_ewmh_connection_t ewmh{};
  bool ewmhReady = false;
  std::array<xcb_atom_t, kOwnAtomNames.size()> ownAtoms{};
  // The properties of the toolkit's windows read so far, until the server says they changed.
  std::map<std::pair<xcb_window_t, xcb_atom_t>, std::vector<uint32_t>> kept;
  // The window manager's own window (it names itself), or none; learnt again when the root's
  // word changes or the window is destroyed.
  bool managerKnown = false;
  xcb_window_t manager = XCB_WINDOW_NONE;
  // The frame of each kind of window (fixed size, sizable) as learnt under the running manager,
  // and the windows that ask the manager for it until it answers.
  std::array<std::optional<QMargins>, 2> frames;
  std::array<xcb_window_t, 2> probes{XCB_WINDOW_NONE, XCB_WINDOW_NONE};
  // The decoration hints (_MOTIF_WM_HINTS) the toolkit gives its top-level windows, which the
  // probes carry too; learnt once for the session.
  std::optional<std::vector<uint32_t>> decorationHints;
};

// Read by any thread; written on the window thread as the manager is learnt, and cleared as the
// session ends.
std::atomic<bool> gManagerRuns{false};

// The running session's knowledge of the display; null between sessions. Window thread.
Display* gDisplay = nullptr;

// What the module knows without a session: no connection, no atoms, nothing kept.
Display& NoDisplay() {
  static Display none;
  return none;
}

Display* TheDisplay() {
  return gDisplay != nullptr ? gDisplay : &NoDisplay();
}

// Every name asked at once, then every answer taken: one round trip.
void InternAtoms(Display& display) {
  std::array<xcb_intern_atom_cookie_t, kOwnAtomNames.size()> cookies{};
  for (size_t i = 0; i < kOwnAtomNames.size(); ++i) {
    cookies[i] =
        xcb_intern_atom(display.connection, 0, static_cast<uint16_t>(std::strlen(kOwnAtomNames[i])),
                        kOwnAtomNames[i]);
  }
  xcb_intern_atom_cookie_t* conventions = xcb_ewmh_init_atoms(display.connection, &display.ewmh);
  for (size_t i = 0; i < kOwnAtomNames.size(); ++i) {
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_intern_atom_reply_t> reply =
        Take(xcb_intern_atom_reply(display.connection, cookies[i], &error), error);
    display.ownAtoms[i] = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  xcb_generic_error_t* error = nullptr;
  display.ewmhReady = xcb_ewmh_init_atoms_replies(&display.ewmh, conventions, &error) != 0;
  std::free(error);
  // The screen the toolkit's windows are on: the connection's first (the root this module uses).
  display.screen = 0;
}

xcb_window_t WindowOf(const QWidget& window) {
  if (!window.testAttribute(Qt::WA_WState_Created)) return XCB_WINDOW_NONE;
  return static_cast<xcb_window_t>(window.internalWinId());
}

// A property of one of the toolkit's windows (or of the root): read once, kept until it changes.
// The toolkit selects property changes on its top-level windows and on the root, so the server
// tells of every change.
const std::vector<uint32_t>& KeptProperty(xcb_window_t window, Name property, xcb_atom_t type) {
  Display& display = *TheDisplay();
  static const std::vector<uint32_t> kNone;
  if (display.connection == nullptr) return kNone;
  const xcb_atom_t atom = Atom(property);
  const auto key = std::make_pair(window, atom);
  auto found = display.kept.find(key);
  if (found == display.kept.end()) {
    found = display.kept.emplace(key, Property32(display.connection, window, atom, type)).first;
  }
  return found->second;
}

bool Holds(const std::vector<uint32_t>& items, Name name) {
  const xcb_atom_t atom = Atom(name);
  return atom != XCB_ATOM_NONE && std::find(items.begin(), items.end(), atom) != items.end();
}

std::optional<QMargins> Extents(const std::vector<uint32_t>& values) {
  if (values.size() != 4) return std::nullopt;
  // _NET_FRAME_EXTENTS: left, right, top, bottom.
  return QMargins(static_cast<int>(values[0]), static_cast<int>(values[2]),
                  static_cast<int>(values[1]), static_cast<int>(values[3]));
}

// Learns which window manager runs: the root names its window, and the window names itself.
// The manager's window is watched, so that its end is heard.
void LearnManager(Display& display) {
  display.managerKnown = true;
  const xcb_atom_t check = Atom(Name::kNetSupportingWmCheck);
  const std::vector<uint32_t> named =
      Property32(display.connection, display.root, check, XCB_ATOM_WINDOW);
  xcb_window_t manager = XCB_WINDOW_NONE;
  if (named.size() == 1 && named[0] != XCB_WINDOW_NONE) {
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    Send(display.connection, xcb_change_window_attributes_checked(display.connection, named[0],
                                                                  XCB_CW_EVENT_MASK, &mask));
    // Asked after the watch: a window destroyed in between answers as gone.
    const std::vector<uint32_t> own =
        Property32(display.connection, named[0], check, XCB_ATOM_WINDOW);
    if (own.size() == 1 && own[0] == named[0]) manager = named[0];
  }
  if (manager != display.manager) {
    // Another manager (or none): its frames are learnt afresh.
    display.frames = {};
    for (xcb_window_t& probe : display.probes) {
      if (probe != XCB_WINDOW_NONE)
        Send(display.connection, xcb_destroy_window_checked(display.connection, probe));
      probe = XCB_WINDOW_NONE;
    }
  }
  display.manager = manager;
  gManagerRuns = manager != XCB_WINDOW_NONE;
}

bool ManagerRuns() {
  Display& display = *TheDisplay();
  if (display.connection == nullptr) return false;
  if (!display.managerKnown) LearnManager(display);
  return display.manager != XCB_WINDOW_NONE;
}

// _MOTIF_WM_HINTS, which managers read for the functions and decorations of a window's frame: the
// flags (functions and decorations given), the functions, the decorations, the input mode, the
// status.
std::array<uint32_t, 5> MotifHints(Offers offers) {
  constexpr uint32_t kFunctionsGiven = 1u << 0;
  constexpr uint32_t kDecorationsGiven = 1u << 1;
  constexpr uint32_t kResize = 1u << 1;
  constexpr uint32_t kMove = 1u << 2;
  constexpr uint32_t kMinimize = 1u << 3;
  constexpr uint32_t kMaximize = 1u << 4;
  constexpr uint32_t kClose = 1u << 5;
  constexpr uint32_t kBorder = 1u << 1;
  constexpr uint32_t kResizeHandles = 1u << 2;
  constexpr uint32_t kTitle = 1u << 3;
  constexpr uint32_t kMenu = 1u << 4;
  constexpr uint32_t kMinimizeButton = 1u << 5;
  constexpr uint32_t kMaximizeButton = 1u << 6;
  uint32_t functions = kMove;
  uint32_t decorations = kBorder;
  if (offers.title) decorations |= kTitle;
  if (offers.menu) {
    functions |= kClose;
    decorations |= kMenu;
  }
  if (offers.minimize) {
    functions |= kMinimize;
    decorations |= kMinimizeButton;
  }
  if (offers.maximize) {
    functions |= kMaximize;
    decorations |= kMaximizeButton;
  }
  if (offers.resize) {
    functions |= kResize;
    decorations |= kResizeHandles;
  }
  return {kFunctionsGiven | kDecorationsGiven, functions, decorations, 0, 0};
}

void WriteMotifHints(const Display& display, xcb_window_t window, std::span<const uint32_t> hints) {
  const xcb_atom_t atom = Atom(Name::kMotifWmHints);
  if (atom == XCB_ATOM_NONE) return;
  Send(display.connection,
       xcb_change_property_checked(display.connection, XCB_PROP_MODE_REPLACE, window, atom, atom,
                                   32, static_cast<uint32_t>(hints.size()), hints.data()));
}

// Gives a window one size only in its WM_NORMAL_HINTS.
void FixSize(xcb_connection_t* connection, xcb_window_t window) {
  xcb_size_hints_t hints{};
  xcb_icccm_size_hints_set_min_size(&hints, 1, 1);
  xcb_icccm_size_hints_set_max_size(&hints, 1, 1);
  Send(connection, xcb_icccm_set_wm_normal_hints_checked(connection, window, &hints));
}

// Some managers answer the request only about windows they manage (fluxbox): the sizable probe is
// also given to the manager to manage, mapped minimised and kept out of task lists and pagers, so
// that the manager sets its frame as it frames it. Nothing of it reaches the screen, and it goes
// with the first answer. (The first sizable window is most often a dialog shown as the game
// starts, before any window of its kind was framed; the fixed kind is learnt from the game's own
// window, which its manager frames first. A fixed-size probe managed so leaves fluxbox placing the
// window shown next without telling the toolkit where.)
void MapProbe(Display& display, xcb_window_t probe) {
  xcb_icccm_wm_hints_t hints{};
  xcb_icccm_wm_hints_set_input(&hints, 0);
  xcb_icccm_wm_hints_set_iconic(&hints);
  Send(display.connection, xcb_icccm_set_wm_hints_checked(display.connection, probe, &hints));
  std::array<xcb_atom_t, 2> states{Atom(Name::kNetWmStateSkipTaskbar),
                                   Atom(Name::kNetWmStateSkipPager)};
  Send(display.connection,
       xcb_ewmh_set_wm_state_checked(&display.ewmh, probe, static_cast<uint32_t>(states.size()),
                                     states.data()));
  Send(display.connection, xcb_map_window_checked(display.connection, probe));
}

// The decoration hints the toolkit gives a top-level window of the desktop's usual kind (title,
// menu, minimise, maximise and close buttons), read from a native window made for the purpose and
// never shown. A manager judges a window's frame by them as well as by its size hints: icewm gives
// a window whose size is fixed the sizing frame all the same when they offer resizing, as the
// toolkit's do.
const std::vector<uint32_t>& DecorationHints(Display& display) {
  if (!display.decorationHints) {
    QWindow window;
    window.setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                    Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    window.create();
    const xcb_atom_t hints = Atom(Name::kMotifWmHints);
    display.decorationHints =
        Property32(display.connection, static_cast<xcb_window_t>(window.winId()), hints, hints);
  }
  return *display.decorationHints;
}

// Asks the manager, once, for the frame it would draw around each kind of window, with windows of
// our own that never reach the screen, given the size and decoration hints our own windows of the
// kind have: a window of fixed size offers what the game's window offers (a caption, its menu and
// minimising), a sizable one what the toolkit's windows offer. (The manager answers by framing the
// window it is asked about for a moment, which the toolkit's own window would hear as a placement
// of its own.) The answer comes as a property change of the window, heard by the watch; nothing
// waits for it.
void AskFrames(Display& display) {
  if (!ManagerRuns()) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(display.connection)).data;
  for (size_t sizable = 0; sizable < 2; ++sizable) {
    if (display.frames[sizable] || display.probes[sizable] != XCB_WINDOW_NONE) continue;
    const xcb_window_t probe = xcb_generate_id(display.connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    Send(display.connection,
         xcb_create_window_checked(display.connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0,
                                   0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                                   XCB_CW_EVENT_MASK, &mask));
    if (sizable == 0) {
      FixSize(display.connection, probe);
      WriteMotifHints(display, probe,
                      MotifHints(OffersOf(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)));
    } else if (const std::vector<uint32_t>& decoration = DecorationHints(display);
               !decoration.empty()) {
      WriteMotifHints(display, probe, decoration);
    }
    display.probes[sizable] = probe;
    xcb_ewmh_request_frame_extents(&display.ewmh, display.screen, probe);
    if (sizable == 1) MapProbe(display, probe);
  }
  xcb_flush(display.connection);
}

// A probe's answer: the frame is kept and the probe goes.
void TakeProbeAnswer(Display& display, size_t sizable) {
  const xcb_window_t probe = display.probes[sizable];
  if (probe == XCB_WINDOW_NONE) return;
  xcb_ewmh_get_extents_reply_t extents{};
  xcb_generic_error_t* error = nullptr;
  const bool answered =
      xcb_ewmh_get_frame_extents_reply(
          &display.ewmh, xcb_ewmh_get_frame_extents(&display.ewmh, probe), &extents, &error) != 0;
  std::free(error);
  if (!answered) return;
  if (!display.frames[sizable]) {
    display.frames[sizable] =
        QMargins(static_cast<int>(extents.left), static_cast<int>(extents.top),
                 static_cast<int>(extents.right), static_cast<int>(extents.bottom));
  }
  Send(display.connection, xcb_destroy_window_checked(display.connection, probe));
  display.probes[sizable] = XCB_WINDOW_NONE;
}

void PostToAll(int type) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    QCoreApplication::postEvent(widget, new QEvent(static_cast<QEvent::Type>(type)));
}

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

// Hears what the server says of the windows the module knows: their properties, the manager's
// coming and going, the probes' answers. Tells the widgets once the toolkit has seen it too.
class Watcher : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY:
        Property(*static_cast<const xcb_property_notify_event_t*>(message));
        break;
      case XCB_REPARENT_NOTIFY:
        // Framed by a manager, or put back on the desktop by the server as its manager ended.
        Tell(static_cast<const xcb_reparent_notify_event_t*>(message)->window, kFrameChanged);
        break;
      case XCB_MAP_NOTIFY:
      case XCB_UNMAP_NOTIFY:
        // (The window field of both events lies at the same place.)
        Tell(static_cast<const xcb_map_notify_event_t*>(message)->window, kStateChanged);
        break;
      case XCB_DESTROY_NOTIFY:
        Destroyed(static_cast<const xcb_destroy_notify_event_t*>(message)->window);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static void Property(const xcb_property_notify_event_t& event) {
    Display& display = *TheDisplay();
    display.kept.erase({event.window, event.atom});
    if (event.window == display.root) {
      if (event.atom == Atom(Name::kNetSupportingWmCheck)) ManagerChanged(display);
      return;
    }
    for (size_t sizable = 0; sizable < 2; ++sizable) {
      if (event.window == display.probes[sizable] && event.atom == Atom(Name::kNetFrameExtents)) {
        TakeProbeAnswer(display, sizable);
        // Windows made before the answer take the frame of their kind now.
        PostToAll(kFrameChanged);
        return;
      }
    }
    QWidget* widget = QWidget::find(event.window);
    if (widget == nullptr) return;
    if (event.atom == Atom(Name::kWmState) || event.atom == Atom(Name::kNetWmState)) {
      QCoreApplication::postEvent(widget, new QEvent(static_cast<QEvent::Type>(kStateChanged)));
    } else if (event.atom == Atom(Name::kNetFrameExtents)) {
      // Queued: the toolkit takes the new extents after this filter has seen them.
      QMetaObject::invokeMethod(
          widget, [widget] { TakeFrame(*widget); }, Qt::QueuedConnection);
    }
  }

  // A top-level window of the toolkit's hears of it (as an event of that type) once the toolkit
  // has seen it too.
  static void Tell(xcb_window_t window, int type) {
    QWidget* widget = QWidget::find(window);
    if (widget != nullptr && widget->isWindow())
      QCoreApplication::postEvent(widget, new QEvent(static_cast<QEvent::Type>(type)));
  }

  static void Destroyed(xcb_window_t window) {
    Display& display = *TheDisplay();
    std::erase_if(display.kept, [window](const auto& item) { return item.first.first == window; });
    if (window == display.manager && window != XCB_WINDOW_NONE) ManagerChanged(display);
  }

  // The manager ended or another took the screen: every window's frame and state are what the
  // new one (or none) says; the frame is asked of it again.
  static void ManagerChanged(Display& display) {
    const xcb_window_t before = display.manager;
    LearnManager(display);
    if (display.manager == before) return;
    display.kept.clear();
    AskFrames(display);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      QMetaObject::invokeMethod(
          widget, [widget] { TakeFrame(*widget); }, Qt::QueuedConnection);
    }
    PostToAll(kStateChanged);
  }
};

}  // namespace

xcb_connection_t* Connection() {
  return TheDisplay()->connection;
}

void Flush() {
  if (xcb_connection_t* connection = Connection()) xcb_flush(connection);
}

xcb_window_t Root(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t Atom(Name name) {
  const Display& display = *TheDisplay();
  if (!display.ewmhReady) return XCB_ATOM_NONE;
  const xcb_ewmh_connection_t& conventions = display.ewmh;
  switch (name) {
    case Name::kWmState:
      return display.ownAtoms[0];
    case Name::kMotifWmHints:
      return display.ownAtoms[1];
    case Name::kNetWmState:
      return conventions._NET_WM_STATE;
    case Name::kNetWmStateAbove:
      return conventions._NET_WM_STATE_ABOVE;
    case Name::kNetWmStateFullScreen:
      return conventions._NET_WM_STATE_FULLSCREEN;
    case Name::kNetWmStateMaximizedVert:
      return conventions._NET_WM_STATE_MAXIMIZED_VERT;
    case Name::kNetWmStateMaximizedHorz:
      return conventions._NET_WM_STATE_MAXIMIZED_HORZ;
    case Name::kNetFrameExtents:
      return conventions._NET_FRAME_EXTENTS;
    case Name::kNetSupportingWmCheck:
      return conventions._NET_SUPPORTING_WM_CHECK;
    case Name::kNetWmStateSkipTaskbar:
      return conventions._NET_WM_STATE_SKIP_TASKBAR;
    case Name::kNetWmStateSkipPager:
      return conventions._NET_WM_STATE_SKIP_PAGER;
  }
  return XCB_ATOM_NONE;
}

std::vector<uint32_t> Property32(xcb_connection_t* connection, xcb_window_t window,
                                 xcb_atom_t property, xcb_atom_t type) {
  if (connection == nullptr || property == XCB_ATOM_NONE || window == XCB_WINDOW_NONE) return {};
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_get_property_reply_t> reply = Take(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), &error),
      error);
  if (reply == nullptr || reply->format != 32 || reply->type != type) return {};
  const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<uint32_t>(items, items + std::max(0, count));
}

void Send(xcb_connection_t* connection, xcb_void_cookie_t checked) {
  xcb_discard_reply(connection, checked.sequence);
}

bool WindowManagerRuns() {
  return gManagerRuns;
}

bool Shown(xcb_connection_t* connection, xcb_window_t window) {
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_get_window_attributes_reply_t> attributes =
      Take(xcb_get_window_attributes_reply(connection,
                                           xcb_get_window_attributes(connection, window), &error),
           error);
  return attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
         attributes->override_redirect == 0;
}

std::optional<std::bitset<256>> KeysHeld(xcb_connection_t* connection) {
  if (connection == nullptr) return std::nullopt;
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_query_keymap_reply_t> keymap =
      Take(xcb_query_keymap_reply(connection, xcb_query_keymap(connection), &error), error);
  if (keymap == nullptr) return std::nullopt;
  std::bitset<256> held;
  for (size_t code = 0; code < held.size(); ++code) {
    held[code] = (keymap->keys[code / 8] >> (code % 8)) & 1;
  }
  return held;
}

std::vector<xcb_window_t> RootChildren(xcb_connection_t* connection) {
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_query_tree_reply_t> tree =
      Take(xcb_query_tree_reply(connection, xcb_query_tree(connection, Root(connection)), &error),
           error);
  if (tree == nullptr) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

xcb_window_t RootChild(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_window_t root = Root(connection);
  // Frames nest a few windows deep; the bound only guards against a server that answers nonsense.
  for (int depth = 0; window != XCB_WINDOW_NONE && depth < 16; ++depth) {
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_query_tree_reply_t> tree =
        Take(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error), error);
    if (tree == nullptr) return XCB_WINDOW_NONE;
    if (tree->parent == root) return window;
    window = tree->parent;
  }
  return XCB_WINDOW_NONE;
}

bool HasNetState(xcb_connection_t* connection, xcb_window_t window, Name state) {
  if (connection == Connection() && QWidget::find(window) != nullptr)
    return Holds(KeptProperty(window, Name::kNetWmState, XCB_ATOM_ATOM), state);
  return Holds(Property32(connection, window, Atom(Name::kNetWmState), XCB_ATOM_ATOM), state);
}

std::optional<QMargins> FrameExtents(QWidget& window) {
  const xcb_window_t id = WindowOf(window);
  if (Connection() == nullptr || id == XCB_WINDOW_NONE || !ManagerRuns()) return QMargins();
  return Extents(KeptProperty(id, Name::kNetFrameExtents, XCB_ATOM_CARDINAL));
}

std::optional<QMargins> LearntFrame(bool sizable) {
  Display& display = *TheDisplay();
  if (display.connection == nullptr || !ManagerRuns()) return QMargins();
  const size_t kind = sizable ? 1 : 0;
  // The answer may have come without the loop having turned since: one look, no wait.
  if (!display.frames[kind]) TakeProbeAnswer(display, kind);
  if (display.frames[kind] || sizable) return display.frames[kind];
  // A manager that tells the frame only of windows it manages (fluxbox) has not told the fixed
  // kind's before it frames the game's window. The sizable kind's frame less its sizing edge
  // (the bottom as thin as the sides) is the one it draws around a window of fixed size: a window
  // centred with it is framed where it was centred, instead of moved once the manager has framed
  // it. (Where the guess is wrong, the frame the manager gives is taken as it comes.)
  if (!display.frames[1]) TakeProbeAnswer(display, 1);
  if (!display.frames[1]) return std::nullopt;
  QMargins guess = *display.frames[1];
  guess.setBottom(guess.left());
  return guess;
}

void NoteFrame(bool sizable, QMargins frame) {
  Display& display = *TheDisplay();
  if (display.connection == nullptr || !ManagerRuns() || frame.isNull()) return;
  display.frames[sizable ? 1 : 0] = frame;
}

bool ManagedFullScreen(QWidget& window) {
  const xcb_window_t id = WindowOf(window);
  // Without a manager nobody keeps the state: what the toolkit wrote on the window stays there.
  if (Connection() == nullptr || id == XCB_WINDOW_NONE || !ManagerRuns()) return false;
  return HasNetState(Connection(), id, Name::kNetWmStateFullScreen);
}

std::optional<uint32_t> ManagedState(QWidget& window) {
  const xcb_window_t id = WindowOf(window);
  if (Connection() == nullptr || id == XCB_WINDOW_NONE || !ManagerRuns()) return std::nullopt;
  const xcb_atom_t wmState = Atom(Name::kWmState);
  const std::vector<uint32_t>& state = KeptProperty(id, Name::kWmState, wmState);
  if (state.empty()) return std::nullopt;
  if (state[0] == kIconicState) return SIZE_MINIMIZED;
  if (state[0] != kNormalState) return std::nullopt;
  const std::vector<uint32_t>& states = KeptProperty(id, Name::kNetWmState, XCB_ATOM_ATOM);
  if (Holds(states, Name::kNetWmStateMaximizedVert) &&
      Holds(states, Name::kNetWmStateMaximizedHorz)) {
    return SIZE_MAXIMIZED;
  }
  return SIZE_RESTORED;
}

bool ManagedAbove(const QWidget& window) {
  const xcb_window_t id = WindowOf(window);
  if (Connection() == nullptr || id == XCB_WINDOW_NONE) return false;
  return Holds(KeptProperty(id, Name::kNetWmState, XCB_ATOM_ATOM), Name::kNetWmStateAbove);
}

bool AskFullScreen(const QWidget& window, bool cover) {
  Display& display = *TheDisplay();
  const xcb_window_t id = WindowOf(window);
  if (display.connection == nullptr || id == XCB_WINDOW_NONE || !ManagerRuns()) return false;
  xcb_ewmh_request_change_wm_state(
      &display.ewmh, display.screen, id, cover ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
      Atom(Name::kNetWmStateFullScreen), XCB_ATOM_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
  xcb_flush(display.connection);
  return true;
}

bool AskGeometry(const QWidget& window, QRect place) {
  Display& display = *TheDisplay();
  const xcb_window_t id = WindowOf(window);
  if (display.connection == nullptr || id == XCB_WINDOW_NONE) return false;
  const auto x = static_cast<uint32_t>(place.x());
  const auto y = static_cast<uint32_t>(place.y());
  const auto width = static_cast<uint32_t>(std::max(1, place.width()));
  const auto height = static_cast<uint32_t>(std::max(1, place.height()));
  if (!ManagerRuns()) {
    // Nobody frames the window: its own corner is the corner.
    const auto values = std::array{x, y, width, height};
    Send(display.connection,
         xcb_configure_window_checked(display.connection, id,
                                      XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                          XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                      values.data()));
  } else {
    // The gravity named in the request, not the one in the window's size hints (which the toolkit
    // rewrites as it likes): north-west, asked by the application. The size always goes with the
    // place: a manager may otherwise make one up (fluxbox counts its title bar into the height).
    const auto given = static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(
        XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y |
        XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT);
    xcb_ewmh_request_moveresize_window(&display.ewmh, display.screen, id, XCB_GRAVITY_NORTH_WEST,
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL, given, x, y, width,
                                       height);
  }
  xcb_flush(display.connection);
  return true;
}

void RaiseUnmanaged(const QWidget& window) {
  Display& display = *TheDisplay();
  const xcb_window_t id = WindowOf(window);
  if (display.connection == nullptr || id == XCB_WINDOW_NONE || ManagerRuns()) return;
  const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
  Send(display.connection,
       xcb_configure_window_checked(display.connection, id, XCB_CONFIG_WINDOW_STACK_MODE, values));
  xcb_flush(display.connection);
}

void WriteSizeHints(const QWidget& window, QRect geometry, std::optional<QSize> fixed) {
  Display& display = *TheDisplay();
  const xcb_window_t id = WindowOf(window);
  if (display.connection == nullptr || id == XCB_WINDOW_NONE) return;
  // The place and size are kept for old managers; the corner is the frame's.
  xcb_size_hints_t hints{};
  xcb_icccm_size_hints_set_position(&hints, /*user_specified=*/1, geometry.x(), geometry.y());
  xcb_icccm_size_hints_set_size(&hints, /*user_specified=*/1, geometry.width(), geometry.height());
  if (fixed) {
    xcb_icccm_size_hints_set_min_size(&hints, fixed->width(), fixed->height());
    xcb_icccm_size_hints_set_max_size(&hints, fixed->width(), fixed->height());
  }
  xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_NORTH_WEST);
  Send(display.connection, xcb_icccm_set_wm_normal_hints_checked(display.connection, id, &hints));
  xcb_flush(display.connection);
}

Offers OffersOf(uint32_t style) {
  Offers offers;
  offers.title = (style & WS_CAPTION) == WS_CAPTION;
  offers.menu = (style & WS_SYSMENU) != 0;
  offers.minimize = (style & WS_MINIMIZEBOX) != 0;
  offers.maximize = (style & WS_MAXIMIZEBOX) != 0;
  offers.resize = (style & WS_THICKFRAME) != 0;
  return offers;
}

void WriteOffers(const QWidget& window, Offers offers) {
  const Display& display = *TheDisplay();
  const xcb_window_t id = WindowOf(window);
  if (display.connection == nullptr || id == XCB_WINDOW_NONE) return;
  WriteMotifHints(display, id, MotifHints(offers));
  xcb_flush(display.connection);
}

void WriteNetState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t state, bool held) {
  const xcb_atom_t property = Atom(Name::kNetWmState);
  std::vector<uint32_t> states = Property32(connection, window, property, XCB_ATOM_ATOM);
  const bool holds = std::find(states.begin(), states.end(), state) != states.end();
  if (holds == held) return;
  if (held) {
    states.push_back(state);
  } else {
    std::erase(states, state);
  }
  Send(connection, xcb_change_property_checked(
                       connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                       static_cast<uint32_t>(states.size()), states.data()));
  xcb_flush(connection);
}

void WriteMappingState(const QWidget& window, bool fullScreen) {
  Display& display = *TheDisplay();
  const xcb_window_t id = WindowOf(window);
  if (display.connection == nullptr || id == XCB_WINDOW_NONE) return;
  WriteNetState(display.connection, id, Atom(Name::kNetWmStateFullScreen), fullScreen);
}

std::optional<Placement> Placed(const QWidget& window) {
  Display& display = *TheDisplay();
  const xcb_window_t id = WindowOf(window);
  if (display.connection == nullptr || id == XCB_WINDOW_NONE) return std::nullopt;
  const xcb_window_t top = RootChild(display.connection, id);
  if (top == XCB_WINDOW_NONE) return std::nullopt;
  const auto geometry = [&](xcb_window_t of) {
    xcb_generic_error_t* error = nullptr;
    return Take(xcb_get_geometry_reply(display.connection, xcb_get_geometry(display.connection, of),
                                       &error),
                error);
  };
  const Reply<xcb_get_geometry_reply_t> outer = geometry(top);
  const Reply<xcb_get_geometry_reply_t> own =
      top == id ? Reply<xcb_get_geometry_reply_t>(nullptr, &std::free) : geometry(id);
  if (outer == nullptr || (top != id && own == nullptr)) return std::nullopt;
  const int border = 2 * outer->border_width;
  Placement placed;
  placed.outer = QRect(outer->x, outer->y, outer->width + border, outer->height + border);
  placed.size = top == id ? QSize(outer->width, outer->height) : QSize(own->width, own->height);
  placed.inFrame = top != id;
  return placed;
}

void Restack(const QWidget& window, const QWidget& sibling, uint32_t mode) {
  Display& display = *TheDisplay();
  const xcb_window_t id = WindowOf(window);
  const xcb_window_t next = WindowOf(sibling);
  if (display.connection == nullptr || !ManagerRuns() || id == XCB_WINDOW_NONE ||
      next == XCB_WINDOW_NONE) {
    return;
  }
  // (Asked as a pager asks it.)
  xcb_ewmh_request_restack_window(&display.ewmh, display.screen, id, next,
                                  static_cast<xcb_stack_mode_t>(mode));
  xcb_flush(display.connection);
}

struct Session::Parts {
  Display display;
  Watcher watcher;
};

Session::Session() : parts_(std::make_unique<Parts>()) {
  assert(gDisplay == nullptr && "one session at a time");
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return;
  Display& display = parts_->display;
  display.connection = x11->connection();
  display.root = Root(display.connection);
  InternAtoms(display);
  gDisplay = &display;
  QCoreApplication::instance()->installNativeEventFilter(&parts_->watcher);
  LearnManager(display);
  AskFrames(display);
}

Session::~Session() {
  Display& display = parts_->display;
  if (gDisplay != &display) return;
  QCoreApplication::instance()->removeNativeEventFilter(&parts_->watcher);
  for (const xcb_window_t probe : display.probes) {
    if (probe != XCB_WINDOW_NONE)
      Send(display.connection, xcb_destroy_window_checked(display.connection, probe));
  }
  xcb_flush(display.connection);
  if (display.ewmhReady) xcb_ewmh_connection_wipe(&display.ewmh);
  gDisplay = nullptr;
  gManagerRuns = false;
}

}  // namespace kvr::ui::xcb

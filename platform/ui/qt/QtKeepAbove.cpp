#include "platform/ui/qt/QtKeepAbove.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {

namespace {

xcb_window_t NativeId(const QWidget& window) {
  return static_cast<xcb_window_t>(window.internalWinId());
}

// Watches the desktop for windows mapped or raised over the kept ones, where no window manager
// keeps them above: its own connection selects the root window's substructure events (the
// toolkit's connection keeps its own selection, and hears nothing of these).
class DesktopWatch {
 public:
  DesktopWatch() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) return;
    root_ = xcb::Root(connection_);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb::Send(connection_,
              xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask));
    xcb_flush(connection_);
  }
  ~DesktopWatch() { xcb_disconnect(connection_); }
  DesktopWatch(const DesktopWatch&) = delete;
  DesktopWatch& operator=(const DesktopWatch&) = delete;

  bool Working() const { return xcb_connection_has_error(connection_) == 0; }
  int Descriptor() const { return xcb_get_file_descriptor(connection_); }
  xcb_connection_t* Connection() const { return connection_; }

  // Takes the events read so far (from the socket as well when `read`): whether one of them maps
  // or restacks a window that is not kept.
  bool TakeEvents(const std::set<xcb_window_t>& kept, bool read) {
    bool concerns = false;
    while (xcb_generic_event_t* event =
               read ? xcb_poll_for_event(connection_) : xcb_poll_for_queued_event(connection_)) {
      concerns = concerns || Concerns(*event, kept);
      std::free(event);
    }
    return concerns;
  }

  // Whether a window lies over the kept ones that ought to lie under them: a mapped window of
  // another program that is not kept above itself (override-redirect ones, menus and tips, come
  // and go over everything), or one of ours that is not a kept window's own dialog.
  bool Covers(xcb_window_t window, const std::set<xcb_window_t>& kept) const {
    if (kept.count(window) != 0) return false;
    // (A window gone meanwhile answers no attributes; its error is dropped with the reply.)
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window),
                                        &error),
        &std::free);
    std::free(error);
    if (attributes == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->override_redirect != 0) {
      return false;
    }
    if (const QWidget* ours = QWidget::find(window); ours != nullptr)
      return !OwnedByKept(*ours, kept);
    return !xcb::HasNetState(connection_, window, xcb::Name::kNetWmStateAbove);
  }

  // Raises the kept windows, then the dialogs they own, each group in the order it had.
  void RaiseKept(const std::vector<xcb_window_t>& stacked, const std::set<xcb_window_t>& kept) {
    std::vector<xcb_window_t> owned;
    for (const xcb_window_t window : stacked) {
      if (kept.count(window) != 0) {
        Raise(window);
        continue;
      }
      const QWidget* ours = QWidget::find(window);
      if (ours != nullptr && ours->isVisible() && OwnedByKept(*ours, kept)) owned.push_back(window);
    }
    for (const xcb_window_t window : owned) Raise(window);
    xcb_flush(connection_);
  }

 private:
  bool Concerns(const xcb_generic_event_t& event, const std::set<xcb_window_t>& kept) const {
    xcb_window_t window = XCB_WINDOW_NONE;
    switch (event.response_type & 0x7f) {
      case XCB_MAP_NOTIFY:
        window = reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
        break;
      case XCB_CONFIGURE_NOTIFY:
        window = reinterpret_cast<const xcb_configure_notify_event_t&>(event).window;
        break;
      case XCB_CIRCULATE_NOTIFY:
        window = reinterpret_cast<const xcb_circulate_notify_event_t&>(event).window;
        break;
      default:
        return false;
    }
    return window != root_ && kept.count(window) == 0;
  }

  static bool OwnedByKept(const QWidget& window, const std::set<xcb_window_t>& kept) {
    for (const QWidget* owner = window.parentWidget(); owner != nullptr;
         owner = owner->parentWidget()) {
      if (kept.count(NativeId(*owner->window())) != 0) return true;
    }
    return false;
  }

  void Raise(xcb_window_t window) {
    const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
    xcb::Send(connection_, xcb_configure_window_checked(connection_, window,
                                                        XCB_CONFIG_WINDOW_STACK_MODE, values));
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
};

// The process's kept windows. Each carries the "above" state in _NET_WM_STATE, so that other
// programs see it kept above: under a window manager the manager is asked to set it, again after
// every show (the toolkit writes the window's states afresh as it maps it); without one the state
// is written on the window here, and the desktop is watched and the kept windows raised again.
//
// Another program may keep a window of its own on top without saying so, raising it whenever
// ours comes over it: each would raise its window over the other's without end. The fight is
// bounded: after kMaxRaisesOverOne raises in a row over the same window, each within
// kFightGap of the last, that window is left on top until ours is kept anew. (A player who brings
// the same window up now and then is no fight.)
class AboveKeeper : public QObject {
 public:
  static constexpr int kMaxRaisesOverOne = 8;
  static constexpr std::chrono::milliseconds kFightGap{1000};

  static AboveKeeper& Instance() {
    static QPointer<AboveKeeper> keeper;
    if (keeper == nullptr) keeper = new AboveKeeper(qApp);
    return *keeper;
  }

  void Keep(QWidget& window, bool above) {
    std::erase_if(kept_, [&](const QPointer<QWidget>& w) { return w == nullptr || w == &window; });
    if (above) {
      kept_.emplace_back(&window);
      window.installEventFilter(this);
    } else {
      window.removeEventFilter(this);
    }
    fightWith_ = XCB_WINDOW_NONE;
    fightRaises_ = 0;
    given_.clear();
    xcb_connection_t* connection = xcb::Connection();
    if (connection == nullptr) return;
    if (window.isVisible()) MarkAbove(connection, window, above);
    if (xcb::WindowManagerRuns()) return;
    if (above) WatchDesktop();
    CheckSoon();
  }

  bool Keeps(const QWidget& window) const {
    return std::any_of(kept_.begin(), kept_.end(),
                       [&](const QPointer<QWidget>& w) { return w == &window; });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    // The show event comes before the window is mapped: the state is set once it has been.
    QPointer<QWidget> window = qobject_cast<QWidget*>(watched);
    QMetaObject::invokeMethod(
        this,
        [this, window] {
          xcb_connection_t* connection = xcb::Connection();
          if (window == nullptr || !Keeps(*window) || connection == nullptr) return;
          MarkAbove(connection, *window, true);
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  explicit AboveKeeper(QObject* parent) : QObject(parent) {}
  // The notifier goes before the connection whose socket it watches.
  ~AboveKeeper() override { delete notifier_; }

  // Sets or clears the window's "above" state: through the window manager under one (the
  // desktop's convention for a client's state: a message to the root window, which the manager
  // takes for a mapped window), on the window itself without one.
  static void MarkAbove(xcb_connection_t* connection, const QWidget& window, bool above) {
    const xcb_window_t id = NativeId(window);
    const xcb_atom_t state = xcb::Atom(xcb::Name::kNetWmState);
    const xcb_atom_t atom = xcb::Atom(xcb::Name::kNetWmStateAbove);
    if (id == XCB_WINDOW_NONE || state == XCB_ATOM_NONE || atom == XCB_ATOM_NONE) return;
    if (!xcb::WindowManagerRuns()) {
      xcb::WriteNetState(connection, id, atom, above);
      return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = state;
    event.data.data32[0] = above ? 1 : 0;  // add or remove
    event.data.data32[1] = atom;
    event.data.data32[3] = 1;  // the source: an application
    xcb::Send(connection, xcb_send_event_checked(connection, 0, xcb::Root(connection),
                                                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                     XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                                 reinterpret_cast<const char*>(&event)));
    xcb_flush(connection);
  }

  void WatchDesktop() {
    if (watch_ != nullptr) return;
    watch_ = std::make_unique<DesktopWatch>();
    if (!watch_->Working()) return;
    notifier_ = new QSocketNotifier(watch_->Descriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
      if (watch_->TakeEvents(KeptIds(), /*read=*/true)) CheckSoon();
    });
  }

  // The native windows of the kept windows that are shown.
  std::set<xcb_window_t> KeptIds() const {
    std::set<xcb_window_t> ids;
    for (const QPointer<QWidget>& window : kept_) {
      if (window != nullptr && window->isVisible() && NativeId(*window) != 0)
        ids.insert(NativeId(*window));
    }
    return ids;
  }

  // Once for any number of events: a raise of several windows comes as several events.
  void CheckSoon() {
    if (checkPending_ || watch_ == nullptr || !watch_->Working()) return;
    checkPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          checkPending_ = false;
          Check();
        },
        Qt::QueuedConnection);
  }

  void Check() {
    const std::set<xcb_window_t> kept = KeptIds();
    if (kept.empty() || xcb::WindowManagerRuns()) return;
    const std::vector<xcb_window_t> stacked = xcb::RootChildren(watch_->Connection());
    const auto lowest = std::find_if(stacked.begin(), stacked.end(),
                                     [&](xcb_window_t w) { return kept.count(w) != 0; });
    // The topmost window over ours that ought to lie under them, other than the ones given up to.
    xcb_window_t covering = XCB_WINDOW_NONE;
    for (auto at = lowest; at != stacked.end(); ++at) {
      if (given_.count(*at) == 0 && watch_->Covers(*at, kept)) covering = *at;
    }
    if (covering != XCB_WINDOW_NONE && Fight(covering)) watch_->RaiseKept(stacked, kept);
    // Events read while waiting for the answers above are in the queue already: the socket
    // tells nothing more of them.
    if (watch_->TakeEvents(kept, /*read=*/false)) CheckSoon();
  }

  // Whether to raise ours over the window again: not after kMaxRaisesOverOne raises in a row
  // over it (it is then given up to until ours is kept anew).
  bool Fight(xcb_window_t covering) {
    const auto now = std::chrono::steady_clock::now();
    if (covering != fightWith_ || now - lastRaise_ > kFightGap) {
      fightWith_ = covering;
      fightRaises_ = 0;
    }
    lastRaise_ = now;
    if (++fightRaises_ <= kMaxRaisesOverOne) return true;
    given_.insert(covering);
    return false;
  }

  std::vector<QPointer<QWidget>> kept_;
  std::unique_ptr<DesktopWatch> watch_;
  QSocketNotifier* notifier_ = nullptr;
  bool checkPending_ = false;
  xcb_window_t fightWith_ = XCB_WINDOW_NONE;  // the window last raised over
  int fightRaises_ = 0;                       // the raises over it in a row
  std::chrono::steady_clock::time_point lastRaise_;
  std::set<xcb_window_t> given_;  // the windows left on top of ours
};

}  // namespace

void KeepAbove(QWidget& window, bool above) {
  AboveKeeper& keeper = AboveKeeper::Instance();
  if (keeper.Keeps(window) == above) return;
  keeper.Keep(window, above);
}

bool KeptAbove(const QWidget& window) {
  const bool kept = AboveKeeper::Instance().Keeps(window);
  if (xcb::Connection() == nullptr || !xcb::WindowManagerRuns()) return kept;
  return window.isVisible() && xcb::ManagedAbove(window);
}

}  // namespace kvr::ui

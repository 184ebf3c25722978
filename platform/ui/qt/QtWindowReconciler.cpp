#include "platform/ui/qt/QtWindowReconciler.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <optional>
#include <string>
#include <utility>

#include "platform/os/LibraryMessages.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtKeepAbove.h"
#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {

static FILE* Tracing() { static FILE* out = [] { const char* v = std::getenv("KVR_TRACE_RECONCILER"); if (v == nullptr) return (FILE*)nullptr; if (v[0] == '/') return std::fopen(v, "a"); return stderr; }(); return out; }
#define TRACE(...) do { if (FILE* t = Tracing()) { std::fprintf(t, "rc %d %p: ", (int)getpid(), (void*)this); std::fprintf(t, __VA_ARGS__); std::fprintf(t, "\n"); std::fflush(t); } } while (0)

namespace {

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

}  // namespace

QtWindowReconciler::QtWindowReconciler(WindowSystem& system, Hwnd window, QWidget& widget,
                                       Owner owner)
    : system_(system), window_(window), widget_(widget), owner_(std::move(owner)) {
  due_.setSingleShot(true);
  due_.setInterval(kAnswerMs);
  due_.callOnTimeout([this] {
    // Nothing came: a request counts as answered, and a manager that has not framed the window
    // by now frames it with nothing.
    if (asked_ == 0) frameOverdue_ = true;
    Reconcile();
  });
}

void QtWindowReconciler::Wish() {
  Reconcile();
}

void QtWindowReconciler::Heard(const QEvent& event) {
  switch (static_cast<int>(event.type())) {
    case xcb::kStateChanged:
      if (const std::optional<uint32_t> state = xcb::ManagedState(widget_)) {
        TRACE("state %u", *state);
        system_.ReportShowState(window_, *state);
      }
      Reconcile();
      return;
    case QEvent::Show:
      // Sent once the native window is made and before the toolkit maps it. (A window restored
      // from its icon hears a show of the display's, which asks nothing.)
      if (!event.spontaneous()) Mapping(Want());
      Reconcile();
      return;
    case xcb::kFrameChanged:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      Reconcile();
      return;
    default:
      return;
  }
}

QtWindowReconciler::Wanted QtWindowReconciler::Want() const {
  Wanted wish;
  wish.shown = system_.IsVisible(window_);
  const WindowRect rect = system_.GetWindowRect(window_);
  wish.corner = QPoint(rect.left, rect.top);
  wish.fullScreen = owner_.fullScreen && owner_.fullScreen();
  wish.above = system_.IsTopMost(window_);
  if (owner_.sizes) {
    const WindowRect client = system_.GetClientRect(window_);
    wish.size = QSize(client.right, client.bottom).grownBy(Inside());
    wish.fixed = (system_.GetStyle(window_) & WS_THICKFRAME) == 0;
  } else {
    // The owner's size is what the display gives the window, not a wish.
    wish.fixed = widget_.minimumSize() == widget_.maximumSize();
  }
  return wish;
}

QMargins QtWindowReconciler::Inside() const {
  return owner_.inside ? owner_.inside() : QMargins();
}

QRect QtWindowReconciler::Screen() const {
  const QScreen* screen = widget_.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry() : QRect();
}

QtWindowReconciler::Seen QtWindowReconciler::Look() const {
  Seen seen;
  xcb_connection_t* connection = xcb::Connection();
  const auto id = static_cast<xcb_window_t>(widget_.internalWinId());
  const std::optional<QRect> outer = xcb::OuterGeometry(connection, id);
  const std::optional<QSize> size = xcb::WindowSize(widget_);
  if (!outer || !size) return seen;
  seen.known = true;
  seen.outer = *outer;
  seen.size = *size;
  seen.managed = xcb::WindowManagerRuns();
  // A frame counts while a live manager holds the window in it and says what it is.
  const std::optional<QMargins> extents = xcb::FrameExtents(widget_);
  const bool reparented = xcb::RootChild(connection, id) != id;
  seen.framed = !seen.managed || frameOverdue_ || (reparented && extents.has_value());
  seen.frame = seen.managed && reparented ? extents.value_or(QMargins()) : QMargins();
  seen.fullScreen = xcb::ManagedFullScreen(widget_);
  return seen;
}

void QtWindowReconciler::Reconcile() {
  if (busy_) {
    again_ = true;
    return;
  }
  busy_ = true;
  // A change the pass makes to the record (the frame it reports, the place it follows) is a new
  // wish, looked at in the next pass; a few passes settle any of them.
  for (int pass = 0; pass < 4; ++pass) {
    again_ = false;
    Step();
    if (!again_) break;
  }
  busy_ = false;
}


// A new wish is pursued afresh.
void QtWindowReconciler::Aim(const Wanted& wish) {
  if (wish == goal_) return;
  if (wish.fullScreen != goal_.fullScreen) raised_ = false;
  if (goal_.fullScreen && !wish.fullScreen) back_ = true;
  goal_ = wish;
  triesLeft_.fill(kTries);
  reached_ = false;
}

void QtWindowReconciler::Step() {
  const Wanted wish = Want();
  TRACE("step wish shown=%d corner=%d,%d size=%dx%d fixed=%d fs=%d | reached=%d tries=%d asked=%u heard=%u", wish.shown, wish.corner.x(), wish.corner.y(), wish.size.width(), wish.size.height(), wish.fixed, wish.fullScreen, reached_, triesLeft_[0] * 100 + triesLeft_[1] * 10 + triesLeft_[2], asked_, xcb::HeardAt(widget_, xcb::Answer::kGeometry));
  Aim(wish);
  KeepAbove(widget_, wish.above);
  if (xcb::Connection() == nullptr) {
    Offscreen(wish);
    return;
  }
  if (!wish.shown || !widget_.isVisible()) {
    Unshown(wish);
    return;
  }
  // A minimised window is the manager's to show as it likes (some animate its frame into the
  // icon): the record keeps the rectangle it comes back with.
  if (system_.IsMinimized(window_)) {
    settled_ = false;
    return;
  }
  const Seen seen = Look();
  TRACE("seen known=%d managed=%d framed=%d frame=%d,%d,%d,%d fs=%d outer=%s size=%dx%d", seen.known, seen.managed, seen.framed, seen.frame.left(), seen.frame.top(), seen.frame.right(), seen.frame.bottom(), seen.fullScreen, Text(seen.outer).c_str(), seen.size.width(), seen.size.height());
  if (!seen.known) return;
  settled_ = !wish.fullScreen && !seen.fullScreen && !back_;
  TakeFrame(wish, seen);
  if (again_ || Waiting()) return;
  // A live manager that has not framed the window yet is placing it: it is looked at once framed.
  if (!wish.fullScreen && !seen.fullScreen && !seen.framed) {
    if (!due_.isActive()) due_.start();
    return;
  }
  Ask ask = Ask::kPlace;
  if (!Differs(wish, seen, ask)) {
    Reached(wish, seen);
    return;
  }
  if (reached_ && ask == Ask::kPlace) {
    Follow(seen);
    return;
  }
  if (triesLeft_[static_cast<size_t>(ask)] == 0) {
    Refused(ask, wish, seen);
    return;
  }
  Send(ask, wish, seen);
}

// Off X the toolkit's own geometry is all there is.
void QtWindowReconciler::Offscreen(const Wanted& wish) {
  reached_ = true;
  settled_ = !wish.fullScreen;
  if (!owner_.sizes) {
    widget_.move(wish.corner);
    return;
  }
  Limit(wish, /*covering=*/true);
  widget_.setGeometry(wish.fullScreen ? Screen() : QRect(wish.corner, wish.size));
  Limit(wish, wish.fullScreen);
}

// Not shown: the record's frame is the one the manager gives a window of its kind (learnt once
// for the session; none without a manager), and the widget stands as it is to be mapped.
void QtWindowReconciler::Unshown(const Wanted& wish) {
  settled_ = !wish.fullScreen;
  back_ = false;
  reached_ = false;
  asked_ = 0;
  frameOverdue_ = false;
  due_.stop();
  if (ReportFrame(xcb::LearntFrame(!wish.fixed).value_or(QMargins()))) {
    again_ = true;
    return;
  }
  if (!owner_.sizes) {
    if (widget_.pos() != wish.corner) widget_.move(wish.corner);
    return;
  }
  const QRect geometry = wish.fullScreen && !xcb::WindowManagerRuns()
                             ? Screen()
                             : QRect(wish.corner, wish.size);
  if (widget_.geometry() != geometry) {
    Limit(wish, /*covering=*/true);
    widget_.setGeometry(geometry);
  }
}

// The window is about to be mapped: it is mapped as wished. Under a manager the corner is the
// frame's (north-west gravity): the frame lands there whatever it is, and no move is needed once
// it is shown; full screen is a state the manager reads as it takes the window, which then covers
// the screen from the start and has the wished rectangle to come back to.
void QtWindowReconciler::Mapping(const Wanted& wish) {
  QWindow* handle = widget_.windowHandle();
  if (xcb::Connection() == nullptr || handle == nullptr) return;
  Aim(wish);
  const bool managed = xcb::WindowManagerRuns();
  // The window is mapped as wished: where the server (or the manager, which places a window at
  // the frame's corner asked) then shows it is the display's word, which the record follows. A
  // frame that moves the record's corner as it comes (a window centred before its frame was
  // known) is a new wish; full screen is asked until the manager holds it.
  const QRect target = wish.fullScreen && !managed ? Screen() : QRect(wish.corner, wish.size);
  reached_ = owner_.sizes ? widget_.geometry() == target : widget_.pos() == wish.corner;
  // Under a manager the window keeps its own limits in full screen too: the manager covers the
  // screen whatever they say, and frames the window it lets go as a window of its kind (one that
  // saw other limits meanwhile may keep that kind's frame and size).
  if (owner_.sizes) Limit(wish, /*covering=*/wish.fullScreen && !managed);
  xcb::WriteMappingState(widget_, wish.fullScreen && managed);
  if (wish.fullScreen && !managed) return;
  if (widget_.pos() == wish.corner) handle->setFramePosition(wish.corner);
}

void QtWindowReconciler::TakeFrame(const Wanted& wish, const Seen& seen) {
  // While the window covers the screen (or is on its way in or out) the record keeps the frame it
  // has as a window.
  if (wish.fullScreen || seen.fullScreen || !seen.framed) return;
  if (ReportFrame(seen.frame)) again_ = true;
  system_.FrameFinal(window_);
  // Every window of the kind gets the same frame: the next one is sized with it before it shows.
  if (seen.managed) xcb::NoteFrame(!wish.fixed, seen.frame);
}

// Tells the record the frame around the client area (the manager's and the owner's parts inside
// the widget): true when the record's rectangle changed with it, which is a new wish (the client
// area kept its size, or the corner of a window centred before its frame was final moved).
bool QtWindowReconciler::ReportFrame(QMargins managers) {
  const WindowRect before = system_.GetWindowRect(window_);
  const QMargins frame = managers + Inside();
  const bool resized =
      system_.ReportFrame(window_, {frame.left(), frame.top(), frame.right(), frame.bottom()});
  if (resized && owner_.clientResized) owner_.clientResized();
  const WindowRect after = system_.GetWindowRect(window_);
  return resized || after.left != before.left || after.top != before.top ||
         after.right != before.right || after.bottom != before.bottom;
}

// A request awaits its answer: an event about the window that the server sent after it reached
// it, or the lapse of the deadline.
bool QtWindowReconciler::Waiting() {
  if (asked_ == 0) return false;
  if (due_.isActive() && !xcb::HeardSince(widget_, asked_, answer_)) return true;
  asked_ = 0;
  due_.stop();
  return false;
}

bool QtWindowReconciler::Differs(const Wanted& wish, const Seen& seen, Ask& ask) const {
  if (wish.fullScreen) {
    ask = Ask::kCover;
    // Without a manager nobody keeps a state: the window covers the screen itself.
    return seen.managed ? !seen.fullScreen : (seen.outer != Screen() || seen.size != Screen().size());
  }
  if (seen.fullScreen) {
    ask = Ask::kUncover;
    return true;
  }
  ask = Ask::kPlace;
  // A window its owner sizes has the size the display gives it (the toolkit hears it later).
  return seen.outer.topLeft() != wish.corner || (owner_.sizes && seen.size != wish.size);
}

void QtWindowReconciler::Reached(const Wanted& wish, const Seen& seen) {
  reached_ = true;
  if (!wish.fullScreen) back_ = false;
  settled_ = !wish.fullScreen;
  due_.stop();
  // Full screen covers the desktop: without a manager to raise it, the window raises itself.
  if (wish.fullScreen && !seen.managed && !raised_) {
    xcb::RaiseUnmanaged(widget_);
    raised_ = true;
  }
  // A manager that holds the window in full screen lets it take any size then (some keep a window
  // within its limits even there); until it does, the window keeps its own limits (with others a
  // manager would frame the window anew as another kind while it is still a window).
  if (owner_.sizes) Limit(wish, /*covering=*/wish.fullScreen);
}

// The wish was reached, and the display shows the window otherwise since: the player moved it,
// or the manager did (one that ended leaves the window where it stood inside its frame), or
// another program gave it a size. The record follows. A window of fixed size given another under
// a manager (which holds a window to its limits, yet fluxbox grows one moved for another program
// by its title bar) is asked back to its size, as the wish is, and has the size it gets after.
void QtWindowReconciler::Follow(const Seen& seen) {
  const WindowRect rect = system_.GetWindowRect(window_);
  if (seen.outer.topLeft() != QPoint(rect.left, rect.top)) {
    system_.ReportMoved(window_, seen.outer.x(), seen.outer.y());
    again_ = true;
  }
  if (!owner_.sizes || seen.size == goal_.size) return;
  if (goal_.fixed && seen.managed) {
    reached_ = false;
    again_ = true;
    return;
  }
  TakeSize(seen);
}

void QtWindowReconciler::TakeSize(const Seen& seen) {
  const QSize client = seen.size.shrunkBy(Inside());
  const WindowRect rect = system_.GetClientRect(window_);
  if (!client.isValid() || client == QSize(rect.right, rect.bottom)) return;
  system_.ReportResized(window_, client.width(), client.height());
  again_ = true;
}

void QtWindowReconciler::Send(Ask ask, const Wanted& wish, const Seen& seen) {
  --triesLeft_[static_cast<size_t>(ask)];
  // A manager answers about full screen with its state; the server, and a manager asked for a
  // place, with the window's geometry.
  answer_ = ask != Ask::kPlace && seen.managed ? xcb::Answer::kState : xcb::Answer::kGeometry;
  TRACE("send %d", static_cast<int>(ask));
  switch (ask) {
    case Ask::kCover:
      if (seen.managed) {
        asked_ = xcb::AskFullScreen(widget_, true);
        widget_.activateWindow();
      } else {
        asked_ = xcb::AskGeometry(widget_, Screen());
        xcb::RaiseUnmanaged(widget_);
        raised_ = true;
      }
      break;
    case Ask::kUncover:
      // The manager frames the window it lets go as a window of its kind: its limits first.
      if (owner_.sizes) Limit(wish, /*covering=*/false);
      asked_ = xcb::AskFullScreen(widget_, false);
      break;
    case Ask::kPlace:
      if (owner_.sizes) Limit(wish, /*covering=*/false);
      asked_ =
          xcb::AskGeometry(widget_, QRect(wish.corner, owner_.sizes ? wish.size : widget_.size()));
      break;
  }
  if (asked_ != 0) due_.start();
}

void QtWindowReconciler::Refused(Ask ask, const Wanted& wish, const Seen& seen) {
  reached_ = true;
  back_ = false;
  settled_ = !wish.fullScreen && !seen.fullScreen;
  if (os::LibraryMessagesShown()) {
    std::string what;
    switch (ask) {
      case Ask::kCover:
        what = "did not let the window cover the screen";
        break;
      case Ask::kUncover:
        what = "kept the window covering the screen";
        break;
      case Ask::kPlace:
        what = "put the window at " + Text(QRect(seen.outer.topLeft(), seen.size)) +
               ", not at " + Text(QRect(wish.corner, owner_.sizes ? wish.size : seen.size)) +
               " as asked";
        break;
    }
    std::fprintf(stderr, "kvr: the %s %s (asked %d times)\n",
                 seen.managed ? "window manager" : "X server", what.c_str(), kTries);
  }
  if (ask != Ask::kPlace) return;
  // The display's word: the record takes the window as it stands.
  const WindowRect rect = system_.GetWindowRect(window_);
  if (seen.outer.topLeft() != QPoint(rect.left, rect.top)) {
    system_.ReportMoved(window_, seen.outer.x(), seen.outer.y());
    again_ = true;
  }
  if (owner_.sizes) TakeSize(seen);
}

// The size limits a manager reads: open while the window covers the screen or may take any size,
// else its one size. The toolkit writes them when the window's size lies within them already (it
// would resize the window to fit them, with a place of its own); else they are written directly,
// and the toolkit takes them once the window has the size.
void QtWindowReconciler::Limit(const Wanted& wish, bool covering) {
  const QMargins inside = Inside();
  const bool open = covering || !wish.fixed;
  const QSize minimum = open ? QSize(inside.left() + inside.right() + 1,
                                     inside.top() + inside.bottom() + 1)
                             : wish.size;
  const QSize maximum = open ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : wish.size;
  if (widget_.minimumSize() == minimum && widget_.maximumSize() == maximum) return;
  const QSize now = widget_.size();
  const bool fits = now.width() >= minimum.width() && now.height() >= minimum.height() &&
                    now.width() <= maximum.width() && now.height() <= maximum.height();
  if (!fits && widget_.isVisible()) {
    xcb::WriteSizeHints(widget_, QRect(wish.corner, wish.size),
                        open ? std::nullopt : std::optional<QSize>(wish.size));
    return;
  }
  widget_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  widget_.setMinimumSize(minimum);
  widget_.setMaximumSize(maximum);
}

}  // namespace kvr::ui

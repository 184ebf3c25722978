#include "platform/ui/qt/QtWindowReconciler.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "platform/os/LibraryMessages.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtKeepAbove.h"
#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {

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
      if (const std::optional<uint32_t> state = xcb::ManagedState(widget_))
        system_.ReportShowState(window_, *state);
      Reconcile();
      return;
    case QEvent::Show:
      // Sent once the native window is made and before the toolkit maps it. (A window restored
      // from its icon hears a show of the display's.)
      if (event.spontaneous()) {
        Reconcile();
      } else {
        Mapping(Want());
      }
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
  const std::optional<xcb::Placement> placed = xcb::Placed(widget_);
  if (!placed) return seen;
  seen.known = true;
  seen.outer = placed->outer;
  seen.size = placed->size;
  seen.managed = xcb::WindowManagerRuns();
  // A frame counts while a live manager holds the window in it and says what it is.
  const std::optional<QMargins> extents = xcb::FrameExtents(widget_);
  seen.framed = seen.managed && placed->inFrame && extents.has_value();
  if (seen.framed) seen.frame = *extents;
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
  goal_ = wish;
  triesLeft_.fill(kTries);
  reached_ = false;
}

void QtWindowReconciler::Step() {
  const Wanted wish = Want();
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
  if (system_.IsMinimized(window_)) return;
  const Seen seen = Look();
  if (!seen.known) return;
  // A manager builds its frame around the window before it places the frame (openbox makes it
  // 1 by 1 at the screen's corner first): a frame smaller than the window it holds stands nowhere
  // yet, and the window is looked at again once the manager has placed it.
  if (seen.framed && (seen.outer.width() < seen.size.width() ||
                      seen.outer.height() < seen.size.height())) {
    if (!due_.isActive()) due_.start();
    return;
  }
  TakeFrame(wish, seen);
  if (again_ || Waiting()) return;
  // A live manager that has not framed the window yet is placing it: it is looked at once framed.
  if (!wish.fullScreen && !seen.fullScreen && !FrameKnown(seen)) {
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
    // Given up once for the wish: the display has its way until the wish changes.
    if (!reached_) Refused(ask, wish, seen);
    return;
  }
  Send(ask, wish, seen);
}

// Off X the toolkit's own geometry is all there is.
void QtWindowReconciler::Offscreen(const Wanted& wish) {
  reached_ = true;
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
  const QRect geometry =
      wish.fullScreen && !xcb::WindowManagerRuns() ? Screen() : QRect(wish.corner, wish.size);
  if (widget_.geometry() != geometry) {
    Limit(wish, /*covering=*/true);
    widget_.setGeometry(geometry);
  }
}

// The window is about to be mapped, as wished: under a manager with its frame's corner at the
// wished place (north-west gravity: the frame lands there whatever it is), and with full screen
// as a state the manager reads as it takes the window (which then covers the screen from the
// start and keeps the wished rectangle to come back to); without one, covering the screen itself.
// Where the display then shows a window is its word, which the record follows (a frame that moves
// the record's corner as it comes, for a window centred before its frame was known, is a new
// wish); full screen is asked for until the manager holds it. Under a manager the window keeps its
// own limits in full screen too: see Reached.
void QtWindowReconciler::Mapping(const Wanted& wish) {
  QWindow* handle = widget_.windowHandle();
  if (xcb::Connection() == nullptr || handle == nullptr) return;
  Aim(wish);
  const bool managed = xcb::WindowManagerRuns();
  reached_ = !wish.fullScreen && (owner_.sizes ? widget_.geometry() == QRect(wish.corner, wish.size)
                                               : widget_.pos() == wish.corner);
  if (owner_.sizes) Limit(wish, /*covering=*/wish.fullScreen && !managed);
  xcb::WriteMappingState(widget_, wish.fullScreen && managed);
  if (wish.fullScreen && !managed) return;
  if (widget_.pos() == wish.corner) handle->setFramePosition(wish.corner);
}

// The display's frame of the window is known: none without a live manager; under one, once it
// holds the window in its frame (or has not for so long that it never will).
bool QtWindowReconciler::FrameKnown(const Seen& seen) const {
  return !seen.managed || seen.framed || frameOverdue_;
}

void QtWindowReconciler::TakeFrame(const Wanted& wish, const Seen& seen) {
  // While the window covers the screen (or is on its way in or out) the record keeps the frame it
  // has as a window.
  if (wish.fullScreen || seen.fullScreen || !FrameKnown(seen)) return;
  if (seen.framed) frameOverdue_ = false;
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
    return seen.managed ? !seen.fullScreen
                        : (seen.outer != Screen() || seen.size != Screen().size());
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
  due_.stop();
  // A manager that holds the window in full screen lets it take any size then (some keep a window
  // within its limits even there); until it does, the window keeps its own limits (with others a
  // manager would frame the window anew as another kind while it is still a window).
  if (owner_.sizes) Limit(wish, /*covering=*/wish.fullScreen);
  if (std::exchange(reached_, true)) return;
  // Full screen covers the desktop: without a manager to raise it, the window raises itself.
  if (wish.fullScreen && !seen.managed) xcb::RaiseUnmanaged(widget_);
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
  if (owner_.sizes && seen.size != goal_.size) {
    if (goal_.fixed && seen.managed) {
      reached_ = false;
      again_ = true;
      return;
    }
    TakeSize(seen);
  }
  // The record says what the display shows: a wish reached, not a new one to pursue. (A manager
  // may move a frame the player drags bigger before it gives the window its new size: that size,
  // heard next, is followed as well, not asked back.)
  goal_ = Want();
}

void QtWindowReconciler::TakeSize(const Seen& seen) {
  const QSize client = seen.size.shrunkBy(Inside());
  const WindowRect rect = system_.GetClientRect(window_);
  if (!client.isValid() || client == QSize(rect.right, rect.bottom)) return;
  system_.ReportResized(window_, client.width(), client.height());
  again_ = true;
}

void QtWindowReconciler::Send(Ask ask, const Wanted& wish, const Seen& seen) {
  reached_ = false;
  --triesLeft_[static_cast<size_t>(ask)];
  // A manager answers about full screen with its state; the server, and a manager asked for a
  // place, with the window's geometry.
  answer_ = ask != Ask::kPlace && seen.managed ? xcb::Answer::kState : xcb::Answer::kGeometry;
  switch (ask) {
    case Ask::kCover:
      if (seen.managed) {
        asked_ = xcb::AskFullScreen(widget_, true);
        widget_.activateWindow();
      } else {
        asked_ = xcb::AskGeometry(widget_, Screen());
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
        what = "put the window at " + Text(QRect(seen.outer.topLeft(), seen.size)) + ", not at " +
               Text(QRect(wish.corner, owner_.sizes ? wish.size : seen.size)) + " as asked";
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
  const QSize minimum =
      open ? QSize(inside.left() + inside.right() + 1, inside.top() + inside.bottom() + 1)
           : wish.size;
  const QSize maximum = open ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : wish.size;
  const bool toolkitHas = widget_.minimumSize() == minimum && widget_.maximumSize() == maximum;
  if (toolkitHas && !hintsAside_) return;
  const QSize now = widget_.size();
  const bool fits = now.width() >= minimum.width() && now.height() >= minimum.height() &&
                    now.width() <= maximum.width() && now.height() <= maximum.height();
  if ((!fits && widget_.isVisible()) || toolkitHas) {
    // Written directly. (The toolkit, whose limits are these already, writes nothing: limits
    // written aside before, which it does not know of, would stay on the window, and a manager
    // would hold the window to them, in full screen too.)
    xcb::WriteSizeHints(widget_, QRect(wish.corner, wish.size),
                        open ? std::nullopt : std::optional<QSize>(wish.size));
    hintsAside_ = !toolkitHas;
    return;
  }
  widget_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  widget_.setMinimumSize(minimum);
  widget_.setMaximumSize(maximum);
  hintsAside_ = false;
}

}  // namespace kvr::ui

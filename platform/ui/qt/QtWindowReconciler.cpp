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

QtWindowReconciler::QtWindowReconciler(WindowSystem& system, Hwnd window, QWidget& widget,
                                       Owner owner)
    : system_(system),
      window_(window),
      widget_(widget),
      owner_(std::move(owner)),
      reconciler_(*this, owner_.sizes) {
  due_.setSingleShot(true);
  due_.callOnTimeout([this] { reconciler_.Due(); });
}

void QtWindowReconciler::Heard(const QEvent& event) {
  switch (static_cast<int>(event.type())) {
    case xcb::kStateChanged:
      if (const std::optional<uint32_t> state = xcb::ManagedState(widget_))
        system_.ReportShowState(window_, *state);
      reconciler_.Heard();
      return;
    case QEvent::Show:
      // Sent once the native window is made and before the toolkit maps it. (A window restored
      // from its icon hears a show of the display's.)
      if (event.spontaneous()) {
        reconciler_.Heard();
      } else if (widget_.windowHandle() != nullptr) {
        reconciler_.Mapping();
      }
      return;
    case xcb::kFrameChanged:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      reconciler_.Heard();
      return;
    default:
      return;
  }
}

QtWindowReconciler::Wanted QtWindowReconciler::Want() {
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

bool QtWindowReconciler::Minimized() {
  return system_.IsMinimized(window_);
}

QMargins QtWindowReconciler::Inside() const {
  return owner_.inside ? owner_.inside() : QMargins();
}

// Tells the record the frame around the client area (the manager's and the owner's parts inside
// the widget): true when the record's rectangle changed with it (the client area kept its size, or
// the corner of a window centred before its frame was final moved).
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

void QtWindowReconciler::FrameFinal() {
  system_.FrameFinal(window_);
}

bool QtWindowReconciler::ReportMoved(QPoint corner) {
  const WindowRect rect = system_.GetWindowRect(window_);
  if (corner == QPoint(rect.left, rect.top)) return false;
  system_.ReportMoved(window_, corner.x(), corner.y());
  return true;
}

bool QtWindowReconciler::ReportSize(QSize own) {
  const QSize client = own.shrunkBy(Inside());
  const WindowRect rect = system_.GetClientRect(window_);
  if (!client.isValid() || client == QSize(rect.right, rect.bottom)) return false;
  system_.ReportResized(window_, client.width(), client.height());
  return true;
}

bool QtWindowReconciler::OnDisplay() {
  return xcb::Connection() != nullptr;
}

bool QtWindowReconciler::Made() {
  return widget_.isVisible();
}

QtWindowReconciler::Seen QtWindowReconciler::Look() {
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

bool QtWindowReconciler::ManagerRuns() {
  return xcb::WindowManagerRuns();
}

QRect QtWindowReconciler::Screen() {
  const QScreen* screen = widget_.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry() : QRect();
}

std::optional<QMargins> QtWindowReconciler::LearntFrame(bool sizable) {
  return xcb::LearntFrame(sizable);
}

void QtWindowReconciler::NoteFrame(bool sizable, QMargins frame) {
  xcb::NoteFrame(sizable, frame);
}

void QtWindowReconciler::KeepAbove(bool above) {
  ui::KeepAbove(widget_, above);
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

void QtWindowReconciler::Stand(const Wanted& wish, QRect place) {
  if (!owner_.sizes) {
    if (widget_.pos() != place.topLeft()) widget_.move(place.topLeft());
    return;
  }
  if (widget_.geometry() == place) return;
  Limit(wish, /*covering=*/true);
  widget_.setGeometry(place);
}

bool QtWindowReconciler::Stands(QRect place) {
  return owner_.sizes ? widget_.geometry() == place : widget_.pos() == place.topLeft();
}

void QtWindowReconciler::Map(bool fullScreenState, std::optional<QPoint> corner) {
  xcb::WriteMappingState(widget_, fullScreenState);
  // The window the reconciler sizes offers the manager what its style offers the player: a
  // window of fixed size is neither resized nor maximised from its frame.
  if (owner_.sizes) xcb::WriteOffers(widget_, xcb::OffersOf(system_.GetStyle(window_)));
  QWindow* handle = widget_.windowHandle();
  if (corner && handle != nullptr && widget_.pos() == *corner) handle->setFramePosition(*corner);
}

bool QtWindowReconciler::AskFullScreen(bool cover) {
  return xcb::AskFullScreen(widget_, cover);
}

bool QtWindowReconciler::AskGeometry(QPoint corner, std::optional<QSize> size) {
  return xcb::AskGeometry(widget_, QRect(corner, size.value_or(widget_.size())));
}

void QtWindowReconciler::Activate() {
  widget_.activateWindow();
}

void QtWindowReconciler::Raise() {
  xcb::RaiseUnmanaged(widget_);
}

void QtWindowReconciler::Say(const std::string& line) {
  if (os::LibraryMessagesShown()) std::fprintf(stderr, "%s\n", line.c_str());
}

QtWindowReconciler::Clock::time_point QtWindowReconciler::Now() {
  return Clock::now();
}

void QtWindowReconciler::Arm(Clock::duration after) {
  due_.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(after).count()));
}

void QtWindowReconciler::Disarm() {
  due_.stop();
}

// At the next turn of the loop, once for any number of asks.
void QtWindowReconciler::PassLater() {
  if (std::exchange(passLater_, true)) return;
  QMetaObject::invokeMethod(
      &due_,
      [this] {
        passLater_ = false;
        reconciler_.Wish();
      },
      Qt::QueuedConnection);
}

}  // namespace kvr::ui

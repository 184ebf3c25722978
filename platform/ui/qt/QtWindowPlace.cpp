#include "platform/ui/qt/QtWindowPlace.h"

#include <QEvent>
#include <QWidget>
#include <utility>

#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {

QtWindowPlace::QtWindowPlace(WindowSystem& system, Hwnd window, QWidget& widget,
                             std::function<QMargins()> inside, std::function<void()> clientResized)
    : system_(system),
      window_(window),
      widget_(widget),
      inside_(std::move(inside)),
      clientResized_(std::move(clientResized)) {}

void QtWindowPlace::LearnFrame() {
  extents_ = xcb::LearntFrame(Sizable()).value_or(QMargins());
  ReportFrame();
}

bool QtWindowPlace::Sizable() const {
  return (system_.GetStyle(window_) & WS_THICKFRAME) != 0;
}

// While the widget covers the screen the record keeps the rectangle the window goes back to; the
// window manager may still show it so (without a frame) after the widget has left full screen.
bool QtWindowPlace::Covering() const {
  return widget_.isFullScreen() || xcb::ManagedFullScreen(widget_);
}

bool QtWindowPlace::Judge(bool reported) {
  if (Covering()) return false;
  if (!awaited_) return true;
  // The display may still report where the widget was before it was last placed (the window
  // manager answers what came before), and a manager may put it elsewhere for good: the widget
  // settles once it is where it was asked to be, or after a few reports of another place.
  const bool stillCovering = heldSize_ && widget_.size() == *heldSize_;
  // (A change of the manager's state is no report of a place.)
  if ((!stillCovering && widget_.geometry().topLeft() == *awaited_) ||
      (reported && ++staleReports_ > kMaxStaleReports)) {
    awaited_.reset();
    heldSize_.reset();
  }
  return !awaited_;
}

void QtWindowPlace::ReportFrame() {
  if (Covering()) return;
  const QMargins frame = extents_ + inside_();
  // A window not shown yet takes in its menu bar as it is shown; one that stood centred on the
  // screen stays centred.
  bool keepCentred = false;
  if (!widget_.isVisible()) {
    const WindowRect before = system_.GetWindowRect(window_);
    keepCentred = QPoint(before.left, before.top) == CentredCorner(before);
  }
  if (system_.ReportFrame(window_, {frame.left(), frame.top(), frame.right(), frame.bottom()}) &&
      clientResized_) {
    clientResized_();
  }
  if (!keepCentred) return;
  const WindowRect after = system_.GetWindowRect(window_);
  const QPoint centred = CentredCorner(after);
  if (QPoint(after.left, after.top) != centred)
    system_.ReportMoved(window_, centred.x(), centred.y());
}

// Where a window of the rectangle's size stands centred on the screen (as the game centres it).
QPoint QtWindowPlace::CentredCorner(const WindowRect& rect) const {
  const DesktopMode screen = system_.Host().Desktop();
  return QPoint((screen.width >> 1) - ((rect.right - rect.left) >> 1),
                (screen.height >> 1) - ((rect.bottom - rect.top) >> 1));
}

void QtWindowPlace::Place(bool again) {
  if (Covering()) {
    // Placed once the window manager has let the window go and framed it again.
    placeLater_ = true;
    return;
  }
  placeLater_ = false;
  const WindowRect rect = system_.GetWindowRect(window_);
  const QPoint corner(rect.left, rect.top);
  if (!again && shownCorner_ == corner) return;
  shownCorner_ = corner;
  // The widget's own window is the client area with the menu bar; the manager's frame lies
  // around it.
  const QPoint at = corner + QPoint(extents_.left(), extents_.top());
  if (widget_.geometry().topLeft() == at && !heldSize_) {
    awaited_.reset();
    return;
  }
  if (!widget_.isVisible() || !xcb::MoveWindow(widget_, at))
    widget_.setGeometry(QRect(at, widget_.size()));
  awaited_ = at;
  staleReports_ = 0;
}

void QtWindowPlace::Hold() {
  heldSize_ = widget_.size();
  awaited_ = QPoint(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
  staleReports_ = 0;
}

void QtWindowPlace::Heard(const QEvent& event) {
  switch (static_cast<int>(event.type())) {
    case xcb::kFrameChanged:
      FrameChanged();
      return;
    case xcb::kStateChanged:
      if (const std::optional<uint32_t> state = xcb::ManagedState(widget_))
        system_.ReportShowState(window_, *state);
      // The manager may have left full screen: the frame it ignored meanwhile is taken now.
      FrameChanged();
      Settle(/*reported=*/false);
      return;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::WindowStateChange:
      Settle(/*reported=*/true);
      return;
    default:
      return;
  }
}

// What the display said of the widget is told to the record once the widget has settled.
void QtWindowPlace::Settle(bool reported) {
  settled_ = Judge(reported);
  if (!settled_) return;
  ReportFrame();
  ReportCorner();
}

// The window manager framed the window, or drew its frame anew. It framed the window where it
// stood, so the frame's corner is put back at the record's: the window stays where it was asked
// to be, whatever frame it got.
void QtWindowPlace::FrameChanged() {
  if (Covering() || !widget_.isVisible()) return;
  const QMargins extents = xcb::FrameExtents(widget_);
  if (extents == extents_ && !placeLater_) return;
  extents_ = extents;
  // Every window of the kind gets the same frame: the next one is shown with it.
  xcb::NoteFrame(Sizable(), extents);
  ReportFrame();
  Place(/*again=*/true);
}

void QtWindowPlace::ReportCorner() {
  if (!widget_.isVisible()) return;
  const QPoint corner = widget_.geometry().topLeft() - QPoint(extents_.left(), extents_.top());
  if (shownCorner_ == corner) return;
  shownCorner_ = corner;
  const WindowRect rect = system_.GetWindowRect(window_);
  if (corner != QPoint(rect.left, rect.top)) system_.ReportMoved(window_, corner.x(), corner.y());
}

}  // namespace kvr::ui

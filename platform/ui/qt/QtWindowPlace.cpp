#include "platform/ui/qt/QtWindowPlace.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {

QtWindowPlace::QtWindowPlace(WindowSystem& system, Hwnd window, QWidget& widget,
                             std::function<QMargins()> inside, std::function<void()> clientResized,
                             bool mapAtFrameCorner)
    : system_(system),
      window_(window),
      widget_(widget),
      inside_(std::move(inside)),
      clientResized_(std::move(clientResized)),
      mapAtFrameCorner_(mapAtFrameCorner) {
  // A window manager that leaves the window elsewhere says so by the time it is due: the record
  // then takes the corner the display shows.
  answerDue_.setSingleShot(true);
  answerDue_.setInterval(kMoveAnswerMs);
  answerDue_.callOnTimeout([this] {
    Moving(false);
    ReportCorner();
  });
}

// The kind of window the manager frames: what its size hints say (the toolkit gives them from the
// widget's limits), which may differ from the style for a while (full screen opens the limits of
// any window, and the style may change before the limits follow).
bool QtWindowPlace::Sizable() const {
  return widget_.minimumSize() != widget_.maximumSize();
}

// While the widget covers the screen the record keeps the rectangle the window goes back to; the
// window manager may still show it so (without a frame) after the widget has left full screen.
bool QtWindowPlace::Covering() const {
  return widget_.isFullScreen() || xcb::ManagedFullScreen(widget_);
}

bool QtWindowPlace::Settled() const {
  return !Covering() && !leaving_;
}

// The window manager has let a window go from full screen: it no longer holds the state, and it
// has framed the window again if it frames windows of the kind (fluxbox draws the frame anew
// before it drops the state, others may after). Without a manager the toolkit's word is all
// there is.
bool QtWindowPlace::LetGo() const {
  if (Covering()) return false;
  if (!xcb::WindowManagerRuns()) return true;
  if (xcb::LearntFrame(Sizable()).value_or(QMargins()).isNull()) return true;
  return !xcb::FrameExtents(widget_).value_or(QMargins()).isNull();
}

// Whether what the display says now is the window's own; the first time after the manager let the
// window go from full screen, the record's rectangle is to be asked back.
bool QtWindowPlace::Own() {
  if (Covering()) {
    // Also a manager's late answer to full screen asked and since taken back: however the window
    // comes to cover the screen, the record's rectangle is asked back once it is let go.
    leaving_ = true;
    return false;
  }
  if (takingBack_) return false;
  if (leaving_) {
    if (!LetGo()) return false;
    leaving_ = false;
    placeLater_ = true;
    askBackLeft_ = kAskBackTries;
    if (letGo_) {
      takingBack_ = true;
      std::exchange(letGo_, nullptr)();
      takingBack_ = false;
    }
    // The manager framed the window again as the kind its size hints said while it covered the
    // screen (any size); the hints of its own kind come after. openbox takes such hints without
    // drawing the frame anew until the window next moves: the window would keep the other kind's
    // frame (a sizing handle on a window of fixed size, taller than it stood).
    const std::optional<QMargins> kind = xcb::LearntFrame(Sizable());
    reframe_ = xcb::WindowManagerRuns() && widget_.isVisible() && kind && Frame() != *kind;
  }
  return true;
}

// The window manager's frame: its word on the shown window, and until it has framed the window
// (before the window is shown, and between the mapping and the manager taking it) the frame it
// gives a window of the kind (none where no manager runs). A window is never sized meanwhile as
// if it had no frame, which would grow its client area by the frame until the frame comes.
QMargins QtWindowPlace::Frame() const {
  if (widget_.isVisible()) {
    if (const std::optional<QMargins> framed = xcb::FrameExtents(widget_)) return *framed;
  }
  return xcb::LearntFrame(Sizable()).value_or(QMargins());
}

// Shown, and framed by the window manager if one runs: the frame is the display's. Until the
// manager has framed a window it has just been asked to show, the window keeps the frame of its
// kind: a resize meanwhile would carry the toolkit's idea of the window's place, which the manager
// or the player may have changed by the time it arrives.
bool QtWindowPlace::Framed() const {
  return widget_.isVisible() &&
         (!xcb::WindowManagerRuns() || !xcb::FrameExtents(widget_).value_or(QMargins()).isNull());
}

bool QtWindowPlace::ReportFrame() {
  if (!Own()) return false;
  const WindowRect before = system_.GetWindowRect(window_);
  const QMargins frame = Frame() + inside_();
  if (system_.ReportFrame(window_, {frame.left(), frame.top(), frame.right(), frame.bottom()}) &&
      clientResized_) {
    clientResized_();
  }
  if (Framed()) system_.FrameFinal(window_);
  const WindowRect after = system_.GetWindowRect(window_);
  return after.left != before.left || after.top != before.top;
}

void QtWindowPlace::Place(bool again) {
  if (!Own()) {
    // Asked once the window manager has let the window go and framed it again.
    placeLater_ = true;
    return;
  }
  again = again || placeLater_;
  placeLater_ = false;
  const WindowRect rect = system_.GetWindowRect(window_);
  const QPoint corner(rect.left, rect.top);
  // Until the toolkit hears that a move was carried out it still has the window where it was, and
  // a size it asks meanwhile carries that place along: the move is asked again, with the size.
  const bool resized = moving_ && askedSize_ != widget_.size();
  if (!again && corner_ == corner && !resized) return;
  corner_ = corner;
  if (widget_.isVisible()) {
    const QPoint shown = ShownCorner();
    // A frame to be drawn anew: the corner is asked a pixel aside first, a move the manager
    // carries out, and where it belongs once the display shows it there (or the answer is due).
    aside_ = std::exchange(reframe_, false);
    const QPoint asked = aside_ ? corner + QPoint(1, 0) : corner;
    if (xcb::MoveFrame(widget_, asked)) {
      corner_ = asked;
      askedSize_ = widget_.size();
      Moving(shown != asked);
      return;
    }
    aside_ = false;
  }
  Moving(false);
  // Not shown yet (or off X): the toolkit's own move; a dialog kept where the player left it is
  // mapped with its corner taken as the frame's.
  widget_.move(corner);
  AskFrameCornerAtMap();
}

// The toolkit maps a window with the place and the gravity of its last request: its own move asks
// for the client's corner (static gravity), and the manager would put the frame around it, off by
// the frame. Asked as the frame's corner instead (north-west gravity in the window's size hints),
// the manager puts the frame's corner there; no move is needed once it is shown. The toolkit's
// next resize asks for the client's corner again, by then where the manager put it.
void QtWindowPlace::AskFrameCornerAtMap() {
  QWindow* handle = widget_.windowHandle();
  if (!mapAtFrameCorner_ || xcb::Connection() == nullptr || handle == nullptr || !corner_ ||
      widget_.pos() != *corner_) {
    return;
  }
  handle->setFramePosition(*corner_);
}

QPoint QtWindowPlace::KeptPlace() const {
  int32_t x = 0;
  int32_t y = 0;
  (void)system_.ClientOrigin(window_, x, y);
  const QMargins inside = inside_();
  return {x - inside.left(), y - inside.top()};
}

void QtWindowPlace::Uncover(std::function<void()> letGo) {
  leaving_ = true;
  placeLater_ = true;
  letGo_ = std::move(letGo);
}

void QtWindowPlace::Uncovered() {
  ReportFrame();
  Place(/*again=*/true);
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
      Settle();
      return;
    case QEvent::Show:
      Settle();
      // Sent once the native window is made and before the toolkit maps it; asked after Settle,
      // whose resize (if the record's frame changed) would ask for the client's corner again.
      AskFrameCornerAtMap();
      return;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::WindowStateChange:
      Settle();
      return;
    default:
      return;
  }
}

// What the display said of the widget is told to the record, once it is the window's own. The
// place the display gives a window that the manager has let go from full screen is where the
// manager kept it, not the record's: the record's rectangle is asked back instead.
void QtWindowPlace::Settle() {
  if (Own()) Follow();
}

// The window manager framed the window, or drew its frame anew, or told the frame of the window's
// kind: the record takes the frame, and the corner where the frame now lies.
void QtWindowPlace::FrameChanged() {
  if (!Own()) return;
  // Not shown yet: the frame its kind will get, which may have just been learnt.
  if (!widget_.isVisible()) {
    (void)ReportFrame();
    return;
  }
  // Every window of the kind gets the same frame: the next one is sized with it before it shows.
  xcb::NoteFrame(Sizable(), xcb::FrameExtents(widget_).value_or(QMargins()));
  Follow();
}

void QtWindowPlace::Follow() {
  // A window centred before its frame was known is centred again with it.
  if (ReportFrame() || placeLater_) {
    Place(/*again=*/true);
    return;
  }
  ReportCorner();
}

void QtWindowPlace::Moving(bool moving) {
  moving_ = moving;
  if (moving) {
    answerDue_.start();
  } else {
    answerDue_.stop();
  }
}

QPoint QtWindowPlace::ShownCorner() const {
  // The server's word: the manager may draw a new frame before the toolkit hears where it put the
  // window, and the toolkit's place less the new frame is a corner where the window never stood.
  if (mapAtFrameCorner_ && xcb::Connection() != nullptr && xcb::WindowManagerRuns()) {
    const auto id = static_cast<xcb_window_t>(widget_.internalWinId());
    if (const std::optional<QRect> outer = xcb::OuterGeometry(xcb::Connection(), id))
      return outer->topLeft();
  }
  // Until the manager frames the window, the window itself stands at the corner.
  const QMargins frame = xcb::FrameExtents(widget_).value_or(QMargins());
  return widget_.geometry().topLeft() - QPoint(frame.left(), frame.top());
}

// Let go from full screen, the window may yet be put where the toolkit's own request asked for
// the widget's corner, that corner taken as the frame's: fluxbox at times carries the request out
// after the record's own, and the window stands lower by the frame's title bar. The record's
// corner is then asked again, a few times at most after each leave (two programs that each put
// the window elsewhere do not fight for ever); a place anywhere else is the window's. The server
// has the last word: the toolkit's news of its own request may come before the manager's answer,
// which may still put the window where the record has it.
bool QtWindowPlace::TakenForTheToolkits(QPoint corner) {
  if (askBackLeft_ == 0) return false;
  const WindowRect rect = system_.GetWindowRect(window_);
  if (corner == QPoint(rect.left, rect.top) || corner != KeptPlace()) return false;
  if (xcb::Connection() != nullptr) {
    const auto id = static_cast<xcb_window_t>(widget_.internalWinId());
    const std::optional<QRect> outer = xcb::OuterGeometry(xcb::Connection(), id);
    if (!outer || outer->topLeft() != corner) return false;
  }
  --askBackLeft_;
  return true;
}

void QtWindowPlace::ReportCorner() {
  // Until the manager has framed the window, it stands where it was asked to.
  if (!Settled() || !Framed()) return;
  const QPoint corner = ShownCorner();
  if (moving_) {
    // What the display says before the window manager has carried the move out is where the
    // window was (its frame drawn anew, the toolkit's news of the mapping): the record keeps the
    // corner asked meanwhile.
    if (corner != corner_) return;
    Moving(false);
  }
  if (std::exchange(aside_, false)) {
    Place(/*again=*/true);
    return;
  }
  if (TakenForTheToolkits(corner)) {
    Place(/*again=*/true);
    return;
  }
  corner_ = corner;
  const WindowRect rect = system_.GetWindowRect(window_);
  if (corner != QPoint(rect.left, rect.top)) system_.ReportMoved(window_, corner.x(), corner.y());
}

}  // namespace kvr::ui

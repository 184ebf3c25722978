#include "platform/ui/qt/QtWindowHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/input/InputState.h"
#include "platform/input/VirtualKeys.h"
#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/os/LibraryMessages.h"
#include "platform/os/Processors.h"
#include "platform/os/ReplacementFile.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtChildWindows.h"
#include "platform/ui/qt/QtControls.h"
#include "platform/ui/qt/QtDeferredIcons.h"
#include "platform/ui/qt/QtFileDialogs.h"
#include "platform/ui/qt/QtFocus.h"
#include "platform/ui/qt/QtInputFeed.h"
#include "platform/ui/qt/QtKeepAbove.h"
#include "platform/ui/qt/QtKeyMap.h"
#include "platform/ui/qt/QtMenuBar.h"
#include "platform/ui/qt/QtPointer.h"
#include "platform/ui/qt/QtScriptedInput.h"
#include "platform/ui/qt/QtStacking.h"
#include "platform/ui/qt/QtText.h"
#include "platform/ui/qt/QtWindowReconciler.h"
#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {
namespace {

// The picture of an icon handle; an empty icon for none.
QIcon IconPicture(const WindowSystem& system, uintptr_t icon) {
  const std::optional<IconImage> image = system.GetIconImage(icon);
  if (!image || image->argb.empty()) return QIcon();
  const QImage pixels(reinterpret_cast<const uchar*>(image->argb.data()), image->width,
                      image->height, image->width * 4, QImage::Format_ARGB32);
  return QIcon(QPixmap::fromImage(pixels.copy()));
}

// The mouse message a click on a notification-area icon gives.
uint32_t TrayClickMessage(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
      return WM_RBUTTONUP;
    case QSystemTrayIcon::MiddleClick:
      return WM_MBUTTONUP;
    default:
      return WM_LBUTTONUP;
  }
}

// The client area of a top-level window: shows the presenter's newest frame and turns Qt's
// input events into the window's messages.
//
// Where the pointer lies in the view is told from where it is on the screen, with the view where
// the record places it: from the screen's corner while the window covers the screen or is to
// (full screen), else from the client area's corner on the desktop as the record has it, which
// follows the display. So the pointer reads the same before the window is on the screen, while a
// manager frames and places it, as it goes in or out of full screen and once it stands.
class ClientView : public QWidget {
 public:
  ClientView(WindowSystem& system, Hwnd window, QtPointer& pointer)
      : system_(system), window_(window), pointer_(pointer) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    outside_.setInterval(kOutsideReadInterval);
    QObject::connect(&outside_, &QTimer::timeout, [this] { ReadOutside(); });
  }

  void SetPresenter(FramePresenter* presenter) {
    presenter_ = presenter;
    NoteFitting();
  }
  FramePresenter* Presenter() const { return presenter_; }
  // Called when the view's size changed (the controls over the picture follow it).
  void SetResized(std::function<void()> resized) { resized_ = std::move(resized); }
  // Answers the hidden control of the window that has the keyboard, or null: the display gives
  // a hidden widget no keyboard, so the keys reach the view and go on to it.
  void SetHiddenKeyHolder(std::function<QWidget*()> holder) { keyHolder_ = std::move(holder); }

  // The pointer over the view: a cursor picture, or the standard arrow for none.
  void SetPointer(const CursorImage* picture) {
    if (picture == nullptr || picture->width <= 0) {
      unsetCursor();
      return;
    }
    const QImage image(reinterpret_cast<const uchar*>(picture->argb.data()), picture->width,
                       picture->height, picture->width * 4, QImage::Format_ARGB32);
    setCursor(QCursor(QPixmap::fromImage(image.copy()), picture->hotX, picture->hotY));
  }

  // The window moved on the screen, or its frame changed: the display sends no motion for a
  // pointer that stood still while the window moved under it (as a window manager takes it in and
  // out of full screen), so where the pointer now lies in the view is asked.
  void WindowMoved() {
    NoteFitting();
    if (!isVisible()) return;
    if (const std::optional<QPoint> at = PointerNow()) Cursor(*at);
  }

  // Where the display has the pointer now, in the view's pixels as the record and the fitting
  // place the view (one round trip to the display); nothing off X.
  std::optional<QPoint> PointerNow() {
    if (!OnX()) return std::nullopt;
    const std::optional<QPoint> onScreen = QtPointer::OnScreen();
    if (!onScreen) return std::nullopt;
    return Seen(*onScreen);
  }

  // The screen's point that shows a point of the view, where the record and the fitting place the
  // view.
  QPoint ToScreen(QPoint inView) const { return PlacedCorner() + inView; }

  // Whether the display has the window where its record has it: in full screen always (the
  // points are the screen's); as a window, once it is on the screen and its client area lies where
  // the record places it (one round trip to the display).
  bool Standing() {
    if (presenter_ != nullptr && presenter_->FullScreen()) return true;
    if (!OnX()) return true;
    const QWindow* shown = window()->windowHandle();
    if (shown == nullptr || !shown->isExposed()) return false;
    pointer_.Place(window_, *this);
    const std::optional<QPoint> corner = pointer_.ToScreen(window_, {0, 0});
    return corner && *corner == PlacedCorner();
  }

  // A picture was drawn into the client area through a device context: it is shown until the
  // presenter brings a newer frame.
  void PictureDrawn() {
    framesAtPicture_ = presenter_ != nullptr ? presenter_->FrameCount() : 0;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const bool presented = presenter_ != nullptr && presenter_->FrameCount() != framesAtPicture_;
    const std::shared_ptr<const ClientPicture> picture =
        presented ? nullptr : system_.GetClientPicture(window_);
    if (picture != nullptr || presenter_ == nullptr) {
      painter.fillRect(rect(), Qt::white);
      if (picture == nullptr || picture->width <= 0 || picture->height <= 0) return;
      const QImage image(reinterpret_cast<const uchar*>(picture->pixels.data()), picture->width,
                         picture->height, picture->width * 4, QImage::Format_RGB32);
      painter.drawImage(0, 0, image);
      return;
    }
    const uint32_t border = presenter_->BorderColor();
    painter.fillRect(rect(), QColor((border >> 16) & 0xFF, (border >> 8) & 0xFF, border & 0xFF));
    // In full screen the picture is fitted into the screen: a window that does not cover it yet
    // (on its way in) shows only the border around where the picture comes.
    if (presenter_->FullScreen() && window()->size() != ScreenRect().size()) return;
    // Drawn from the presenter's own frame (a repaint copies nothing first), where its fitting
    // puts the picture: the fitting the pointer is read through.
    const ViewRect shown = presenter_->Fitting().Shown();
    (void)presenter_->ReadNewest([&](const Frame& frame) {
      const QImage image(reinterpret_cast<const uchar*>(frame.pixels.data()), frame.width,
                         frame.height, frame.width * 4, QImage::Format_RGB32);
      const ViewRect fit = shown.width > 0 ? shown : ViewRect{0, 0, frame.width, frame.height};
      painter.drawImage(QRect(fit.x, fit.y, fit.width, fit.height), image);
    });
  }

  void keyPressEvent(QKeyEvent* event) override { Key(event, true); }
  void keyReleaseEvent(QKeyEvent* event) override {
    if (!event->isAutoRepeat()) Key(event, false);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    NoteFitting();
    if (resized_) resized_();
  }
  // The pointer is read in the client area's coordinates: where the area lies in the window
  // (under the menu bar) is noted whenever it moves, and the pointer that stood still while the
  // area moved under it (as the menu bar comes and goes) is read where it now lies in the area.
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    NoteFitting();
    pointer_.Place(window_, *this);
    if (!isVisible()) return;
    if (const std::optional<QPoint> at = PointerNow()) Cursor(*at);
  }
  // A disabled view (a box or a dialog holds the window) hears nothing of the pointer: the
  // display is read as while the pointer is outside, until the view hears it again.
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    if (!isEnabled()) {
      WatchOutside();
    } else if (const std::optional<QPoint> at = PointerNow(); at && rect().contains(*at)) {
      outside_.stop();
    }
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    pointer_.Place(window_, *this);
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    ReportFocusIn(system_, window_, *event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    outside_.stop();
    const QPoint at = Seen(*event);
    Cursor(at);
    system_.PostMessage(window_, WM_MOUSEMOVE, 0, MakeLParam(at.x(), at.y()));
  }
  // The toolkit works out an entering pointer's place from its idea of where the window lies,
  // which a window manager may have left behind (fluxbox, after a frame is drawn anew): the
  // display is asked instead.
  void enterEvent(QEnterEvent* event) override {
    if (isEnabled()) outside_.stop();
    Cursor(PointerNow().value_or(Seen(*event)));
  }
  // Without a button held the view hears nothing more of a pointer that has left it: the
  // pointer is placed where it went, outside the client area, not where it was last seen inside.
  // (Where another window or a control has come over the view, the pointer may still lie within
  // it.) Until it comes back the display is read from time to time (ReadOutside).
  void leaveEvent(QEvent*) override {
    Cursor(PointerNow().value_or(OnX() ? Seen(QCursor::pos()) : mapFromGlobal(QCursor::pos())));
    WatchOutside();
  }
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    outside_.stop();
  }
  void mousePressEvent(QMouseEvent* event) override { Button(event, true); }
  void mouseReleaseEvent(QMouseEvent* event) override { Button(event, false); }
  void wheelEvent(QWheelEvent* event) override {
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    const auto packed = static_cast<uintptr_t>(static_cast<uint16_t>(static_cast<int16_t>(delta)))
                        << 16;
    system_.PostMessage(window_, WM_MOUSEWHEEL, packed, 0);
  }

 private:
  // The key state is fed where the event entered the window (QtInputFeed); the view only
  // turns the key into the window's message.
  void Key(QKeyEvent* event, bool down) {
    if (PassToHiddenHolder(event)) return;
    const uint32_t key = VirtualKeyOf(*event);
    if (key == 0) return;
    // Alt combinations and F10 are system keys: they never reach the key queues.
    const bool system = (event->modifiers() & Qt::AltModifier) != 0 || key == input::vk::kAlt ||
                        key == input::vk::Function(10);
    const uint32_t message =
        system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    system_.PostMessage(window_, message, key, ModifierBits(event->modifiers()));
  }
  void Button(QMouseEvent* event, bool down) {
    uint32_t message = 0;
    switch (event->button()) {
      case Qt::LeftButton:
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
      case Qt::RightButton:
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
      case Qt::MiddleButton:
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
      default:
        return;
    }
    const QPoint at = Seen(*event);
    Cursor(at);
    system_.PostMessage(window_, message, 0, MakeLParam(at.x(), at.y()));
  }

  // A key for the hidden control that has the keyboard goes to it, as if it had the focus; one
  // that the control leaves unused comes back here (its parent) and is the window's own.
  bool PassToHiddenHolder(QKeyEvent* event) {
    if (passing_ || !keyHolder_) return false;
    QWidget* holder = keyHolder_();
    if (holder == nullptr) return false;
    passing_ = true;
    QCoreApplication::sendEvent(holder, event);
    passing_ = false;
    return true;
  }

  void Cursor(const QPoint& at) { system_.ReportCursor(window_, at.x(), at.y()); }
  QRect ScreenRect() const {
    const QScreen* screen = window()->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect();
  }
  // Where the view's corner lies on the screen as the record and the fitting place it: in full
  // screen, the screen's corner and the view's place in the window covering it; as a window, the
  // client area's corner on the desktop.
  QPoint PlacedCorner() const {
    if (presenter_ != nullptr && presenter_->FullScreen())
      return ScreenRect().topLeft() + mapTo(window(), QPoint(0, 0));
    int32_t x = 0, y = 0;
    if (system_.ClientOrigin(window_, x, y)) return QPoint(x, y);
    return mapToGlobal(QPoint(0, 0));
  }
  // A point of the screen in the view's pixels as the record and the fitting place the view.
  QPoint Seen(QPoint onScreen) const { return onScreen - PlacedCorner(); }
  // Where a pointer event lies in the view's pixels. On X, from its place on the screen, as the
  // display's pointer is read; elsewhere (the offscreen display of a headless run, whose windows
  // have no place of the record's on a screen) the event's own place in the view.
  QPoint Seen(const QSinglePointEvent& event) const {
    if (!OnX()) return event.position().toPoint();
    return Seen(event.globalPosition().toPoint());
  }
  static bool OnX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
  // Where the view lies in its top-level window, and the screen that the picture is fitted into
  // in full screen.
  void NoteFitting() {
    if (presenter_ == nullptr) return;
    const QPoint at = mapTo(window(), QPoint(0, 0));
    const QSize screen = ScreenRect().size();
    presenter_->SetViewPlace(screen.width(), screen.height(), at.x(), at.y());
  }
  void WatchOutside() {
    framesAtRead_ = presenter_ != nullptr ? presenter_->FrameCount() : 0;
    idleTicks_ = 0;
    if (OnX()) outside_.start();
  }
  // The pointer outside the view (or over a view that hears nothing) moves without telling it:
  // the display is asked where it is, at most once for each frame presented since the last
  // asking, and for a window that presents nothing (or a game that stopped presenting) every few
  // ticks, never for a reader.
  void ReadOutside() {
    const uint64_t frames = presenter_ != nullptr ? presenter_->FrameCount() : 0;
    if (frames == framesAtRead_ && ++idleTicks_ < kIdleTicksPerRead) return;
    framesAtRead_ = frames;
    idleTicks_ = 0;
    if (const std::optional<QPoint> at = PointerNow()) Cursor(*at);
  }

  // About a display's frame: the pointer outside is read no oftener than the screen refreshes,
  // and without frames about ten times a second.
  static constexpr int kOutsideReadInterval = 16;
  static constexpr int kIdleTicksPerRead = 6;

  WindowSystem& system_;
  Hwnd window_;
  QtPointer& pointer_;
  FramePresenter* presenter_ = nullptr;
  uint64_t framesAtPicture_ = 0;
  std::function<void()> resized_;
  std::function<QWidget*()> keyHolder_;
  bool passing_ = false;  // a key is on its way to the hidden holder
  QTimer outside_;
  uint64_t framesAtRead_ = 0;  // the presenter's count when the display was last asked
  int idleTicks_ = 0;          // ticks since then without a new frame
};

// A top-level window: the menu bar above, the client view as the central widget.
class TopWindow : public QMainWindow {
 public:
  TopWindow(WindowSystem& system, Hwnd window, QtPointer& pointer)
      : system_(system),
        window_(window),
        reconciler_(system, window, *this,
                    {.inside = [this] { return Inside(); },
                     .fullScreen =
                         [this] {
                           const FramePresenter* presenter = view_->Presenter();
                           return presenter != nullptr && presenter->FullScreen();
                         },
                     .sizes = true,
                     .clientResized = nullptr}),
        menu_(new QtMenuBar(system, window, menuBar())),
        view_(new ClientView(system, window, pointer)) {
    setCentralWidget(view_);
    // The window's size is the reconciler's to give: the layout only shares it out.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
  }

  // Before the window is first shown: its rectangle becomes the framed window's.
  void LearnFrame() { reconciler_.Wish(); }

  ClientView* View() { return view_; }

  // Brings the widgets up to date at the next turn of the loop, once for any number of calls.
  void SyncLater() {
    if (syncPending_) return;
    syncPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { SyncPending(); }, Qt::QueuedConnection);
  }
  // Brings the widgets up to date now when an update waits: a box, a menu or a dialog shown over
  // the window finds it as its record says (shown, placed, with its menu bar), whenever the work
  // that opens it comes.
  void SyncPending() {
    if (!syncPending_) return;
    syncPending_ = false;
    Sync();
  }

  void Sync() {
    setWindowTitle(FromSjis(system_.GetWindowText(window_)));
    menu_->Sync();
    reconciler_.Wish();
    SyncEnabled();
    SyncIcon();
    setAcceptDrops(system_.AcceptsFiles(window_));
    const Hcursor cursor = system_.GetWindowCursor(window_);
    if (cursor != shownCursor_) {
      shownCursor_ = cursor;
      view_->SetPointer(system_.CursorPicture(cursor).get());
    }
    const bool visible = system_.IsVisible(window_);
    if (visible != isVisible()) {
      setVisible(visible);
      // Showing a top-level window activates it, as the desktop's own windows do.
      if (visible) activateWindow();
    }
    // The display's window exists once the widget is shown.
    if (QWindow* handle = windowHandle(); handle != nullptr && handle != watchedHandle_) {
      handle->installEventFilter(this);
      watchedHandle_ = handle;
    }
  }

  // Whether what the display says of the window's geometry is the window's own (not while it
  // covers the screen, nor on its way in or out).
  bool Settled() const { return reconciler_.Settled(); }

 protected:
  bool event(QEvent* event) override {
    reconciler_.Heard(*event);
    switch (static_cast<int>(event->type())) {
      case QEvent::Move:
      case QEvent::Resize:
      case xcb::kFrameChanged:
      case xcb::kStateChanged:
        view_->WindowMoved();
        break;
      default:
        break;
    }
    return QMainWindow::event(event);
  }
  // The display shows part of the window afresh (mapped, uncovered, grown): the window hears that
  // its background is to be erased, before the picture is drawn again.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == watchedHandle_ && event->type() == QEvent::Expose &&
        watchedHandle_->isExposed()) {
      system_.SendMessage(window_, WM_ERASEBKGND, 0, 0);
    }
    return QMainWindow::eventFilter(watched, event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // A click that a disabled window refused goes to the window that holds its input.
    if (!system_.IsEnabled(window_)) PassActivation(system_, window_, *this);
    QMainWindow::mousePressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    // Closing is the game's decision: the window only reports the wish.
    event->ignore();
    system_.PostMessage(window_, WM_CLOSE, 0, 0);
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (!DroppedPaths(event->mimeData()).empty()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    if (system_.DropFiles(window_, DroppedPaths(event->mimeData()))) event->acceptProposedAction();
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ActivationChange) {
      const bool active = isActiveWindow();
      system_.ReportActivation(window_, active);
      input::InputState::System().SetForegroundWindow(active ? window_ : 0);
      if (active && !system_.IsEnabled(window_)) PassActivation(system_, window_, *this);
    }
    QMainWindow::changeEvent(event);
  }

 private:
  // The local files of a drop as Shift-JIS paths. A name with no Shift-JIS form is left out:
  // the game could not open it under any spelling.
  static std::vector<std::string> DroppedPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (data == nullptr) return paths;
    for (const QUrl& url : data->urls()) {
      if (!url.isLocalFile()) continue;
      std::optional<std::string> path = os::Utf8ToCp932(url.toLocalFile().toStdString());
      if (path) paths.push_back(std::move(*path));
    }
    return paths;
  }

  // A disabled window takes no input: its client view and menu bar refuse it. The main window
  // itself stays enabled, since the dialogs it owns are its children for Qt and would lose their
  // input with it. Disabling the view takes the keyboard focus from it (or from the control in it
  // that had it), and the window may be activated again before it is enabled: enabled, the widget
  // that had the focus takes it back, or keys would reach nothing until the player clicked.
  void SyncEnabled() {
    const bool enabled = system_.IsEnabled(window_);
    menuBar()->setEnabled(enabled);
    if (enabled == view_->isEnabled()) return;
    if (!enabled) focusBefore_ = focusWidget();
    view_->setEnabled(enabled);
    if (!enabled || focusWidget() != nullptr) return;
    QWidget* target = focusBefore_ != nullptr ? focusBefore_.data() : view_;
    target->setFocus(Qt::OtherFocusReason);
  }

  // The window's own parts around the client view: the menu bar above it, as high as it is for
  // the client area's width (the layout gives it that height).
  QMargins Inside() const {
    if (!menu_->Shown()) return QMargins();
    const int width = system_.GetClientRect(window_).right;
    const int height = menuBar()->heightForWidth(width);
    return QMargins(0, height > 0 ? height : menuBar()->sizeHint().height(), 0, 0);
  }

  void SyncIcon() {
    const uintptr_t icon = system_.GetIcon(window_);
    if (icon == shownIcon_) return;
    shownIcon_ = icon;
    setWindowIcon(IconPicture(system_, icon));
  }

  WindowSystem& system_;
  Hwnd window_;
  // Made first: the window hears events (its children come) as soon as it has any.
  QtWindowReconciler reconciler_;
  QtMenuBar* menu_;
  ClientView* view_;
  uintptr_t shownIcon_ = 0;
  Hcursor shownCursor_ = 0;
  QPointer<QWidget> focusBefore_;
  QPointer<QWindow> watchedHandle_;
  bool syncPending_ = false;
};

// The box's buttons and the answers they give; OK stands for any other button.
constexpr std::pair<QMessageBox::StandardButton, int32_t> kBoxAnswers[] = {
    {QMessageBox::Yes, IDYES},     {QMessageBox::No, IDNO},       {QMessageBox::Cancel, IDCANCEL},
    {QMessageBox::Retry, IDRETRY}, {QMessageBox::Abort, IDABORT}, {QMessageBox::Ignore, IDIGNORE},
};

int32_t BoxResult(QMessageBox::StandardButton button) {
  for (const auto& [standard, answer] : kBoxAnswers) {
    if (standard == button) return answer;
  }
  return IDOK;
}

QMessageBox::StandardButton BoxButton(int32_t answer) {
  for (const auto& [standard, id] : kBoxAnswers) {
    if (id == answer) return standard;
  }
  return QMessageBox::Ok;
}

QMessageBox::StandardButtons BoxButtons(uint32_t type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_ABORTRETRYIGNORE:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB_YESNOCANCEL:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
      return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL:
      return QMessageBox::Retry | QMessageBox::Cancel;
    default:
      return QMessageBox::Ok;
  }
}

QMessageBox::Icon BoxIcon(uint32_t type) {
  switch (type & 0xF0) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

struct QtWindowHost::State {
  std::unique_ptr<QApplication> app;
  // The X helper module's hold on the application's connection: goes before the application.
  std::unique_ptr<xcb::Session> xcbSession;
  std::unique_ptr<QtInputFeed> inputFeed;
  // Fills the font database while the rest starts: the first window shown (its menu bar) needs
  // it, and filling it takes as long as much of start-up. (Its functions are thread-safe.) Not
  // on a single processor, where it would only take turns with the start-up it should overlap:
  // the window then fills the database as it is first shown.
  std::thread fontWarmUp;
  // Headless: nobody sees the windows (see WindowCreated).
  bool offscreen = false;
  WindowSystem* system = nullptr;
  std::atomic<bool> wakePending{false};
  QTimer timer;
  std::map<Hwnd, std::unique_ptr<TopWindow>> windows;
  std::map<std::pair<Hwnd, uint32_t>, std::unique_ptr<QSystemTrayIcon>> trayIcons;
  std::unique_ptr<QtChildWindows> children;
  QtPointer pointer;
  FramePresenter* presenter = nullptr;
  Hwnd presenterWindow = 0;
  std::string dumpFolder;
  DumpFailure onDumpFailure;
  std::unique_ptr<QtScriptedInput> scriptedInput;
  // The boxes ShowMessageBox has open, the newest last.
  std::vector<std::pair<QMessageBox*, BoxRequest>> openBoxes;

  TopWindow* Top(Hwnd window) {
    const auto it = windows.find(window);
    return it == windows.end() ? nullptr : it->second.get();
  }
  // The owner of a box, a menu or a dialog, its waiting update brought in first (null for none).
  TopWindow* OwnerUpToDate(Hwnd window) {
    TopWindow* top = Top(window);
    if (top != nullptr) top->SyncPending();
    return top;
  }

  void Pump() {
    wakePending = false;
    if (system == nullptr) return;
    system->Pump();
    const auto next = system->NextTimerDue();
    if (!next) return;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        *next - std::chrono::steady_clock::now());
    timer.start(static_cast<int>(std::max<int64_t>(0, wait.count())));
  }

  // Saves the newest frame; a frame that cannot be written ends the dumping and is reported.
  void DumpFrame(uint64_t number) {
    Frame frame = presenter->Newest();
    const QImage image(reinterpret_cast<const uchar*>(frame.pixels.data()), frame.width,
                       frame.height, frame.width * 4, QImage::Format_RGB32);
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%06llu.png", static_cast<unsigned long long>(number));
    const std::string path = dumpFolder + name;
    // Encoded in memory, then written whole or not at all: a full disk leaves no cut picture.
    QByteArray png;
    QBuffer buffer(&png);
    const bool encoded = buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
    if (encoded && os::FileSystem::WriteFileAtomically(
                       path, std::span(reinterpret_cast<const uint8_t*>(png.constData()),
                                       static_cast<size_t>(png.size())))) {
      return;
    }
    const int error = errno;
    dumpFolder.clear();
    if (onDumpFailure) {
      onDumpFailure(path, encoded ? std::strerror(error) : "the picture cannot be encoded");
    }
  }

  void FramePresented(uint64_t number) {
    if (!dumpFolder.empty() && presenter != nullptr) DumpFrame(number);
    QMetaObject::invokeMethod(
        app.get(),
        [this] {
          TopWindow* top = Top(presenterWindow);
          if (top == nullptr) return;
          top->View()->update();
          // The count now, not this frame's number: the window thread may run behind the
          // presents, and a key let go "two frames later" must be seen held by the game.
          if (scriptedInput) scriptedInput->FramePresented(presenter->FrameCount(), top->View());
        },
        Qt::QueuedConnection);
  }
};

namespace {

constexpr char kNoDisplayAdvice[] = "start with --headless to run without a display";

// Set while the application object is made: a fatal message then means no display opens.
std::atomic<bool> gStartingQt{false};

// Qt's own messages ("XDG_RUNTIME_DIR not set", a plugin's complaints) reach standard error
// only when library messages are asked for; fatal ones always do. Qt ends the process when no
// platform plugin can open a display: that is told with what to do instead, so the person sees
// more than an abort.
void MessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg && !os::LibraryMessagesShown()) return;
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  if (type != QtFatalMsg) return;
  if (!gStartingQt) std::abort();
  std::fprintf(stderr, "kvr: no display can be opened; %s\n", kNoDisplayAdvice);
  std::fflush(stderr);
  std::_Exit(1);
}

// Where no session bus runs, the D-Bus library starts one the first time Qt asks for it (for
// accessibility as the first window shows, for the menu bar): it forks a helper from this
// process, whose other threads are running by then. Until the helper's exec the forked child
// allocates, and it never returns when another thread held an allocator lock at the fork (seen
// under AddressSanitizer, whose allocator has no fork handlers): the bus never answers and the
// window thread waits for it for ever. A bus started that way would serve no one, so the library
// is told that there is none (it knows no "disabled" transport and fails at once, without a
// fork). A bus named in the environment or at its usual place in the runtime folder is used.
void StartNoSessionBus() {
  const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (named != nullptr && *named != '\0') return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  if (runtime != nullptr && *runtime != '\0' &&
      std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored)) {
    return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace

bool QtWindowHost::DisplayAvailable(std::string* why) {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  // A chosen platform (offscreen, a given display) is Qt's to open.
  if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
  if (why != nullptr) {
    *why =
        std::string("no display (neither DISPLAY nor WAYLAND_DISPLAY is set); ") + kNoDisplayAdvice;
  }
  return false;
}

void QtWindowHost::PrepareEnvironment(bool offscreen) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (offscreen && (platform == nullptr || std::strcmp(platform, "offscreen") != 0))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  StartNoSessionBus();
}

QtWindowHost::QtWindowHost(int& argc, char** argv, bool offscreen, bool readFontsBeside)
    : state_(new State) {
  PrepareEnvironment(offscreen);
  state_->offscreen = offscreen;
  qInstallMessageHandler(&MessageHandler);
  gStartingQt = true;
  state_->app = std::make_unique<QApplication>(argc, argv);
  gStartingQt = false;
  DeferStandardIcons();
  ShowMenusInTheInterfaceFace();
  state_->inputFeed = std::make_unique<QtInputFeed>(input::InputState::System());
  if (readFontsBeside && os::MoreThanOneProcessor())
    state_->fontWarmUp = std::thread([] { (void)QFontDatabase::families(); });
  state_->timer.setSingleShot(true);
  QObject::connect(&state_->timer, &QTimer::timeout, [this] { state_->Pump(); });
  state_->xcbSession = std::make_unique<xcb::Session>();
  PassKeyboardToHolders([this](QWidget& window) { return InputHolder(window); });
  QObject::connect(state_->app.get(), &QGuiApplication::applicationStateChanged,
                   [this](Qt::ApplicationState now) {
                     if (state_->system != nullptr)
                       state_->system->ReportApplicationActive(now == Qt::ApplicationActive);
                   });
}

QtWindowHost::~QtWindowHost() {
  if (state_->fontWarmUp.joinable()) state_->fontWarmUp.join();
  if (state_->presenter != nullptr) state_->presenter->SetListener(nullptr);
  state_->children.reset();
  state_->windows.clear();
}

void QtWindowHost::Attach(WindowSystem& system) {
  state_->system = &system;
  state_->children = std::make_unique<QtChildWindows>(system, [this](Hwnd window) -> QWidget* {
    TopWindow* top = state_->Top(window);
    return top != nullptr ? top->View() : nullptr;
  });
}

void QtWindowHost::SetPresenter(FramePresenter& presenter, Hwnd window) {
  state_->presenter = &presenter;
  state_->presenterWindow = window;
  if (TopWindow* top = state_->Top(window)) top->View()->SetPresenter(&presenter);
  if (window != 0 && state_->system != nullptr)
    state_->system->SetClientPresenter(window, &presenter);
  presenter.SetListener([this](uint64_t number) { state_->FramePresented(number); });
}

void QtWindowHost::PlayInput(std::vector<InputStep> steps) {
  state_->scriptedInput = std::make_unique<QtScriptedInput>(std::move(steps));
}

bool QtWindowHost::DumpFramesTo(const std::string& folder, DumpFailure onFailure,
                                std::string* why) {
  if (!os::FileSystem::MakeDirectories(folder)) {
    if (why != nullptr) *why = std::string("cannot make the folder: ") + std::strerror(errno);
    return false;
  }
  // A folder that cannot be written fails here, before the run, rather than at its first frame.
  os::ReplacementFile probe;
  if (!probe.Begin(folder + "/.kvr-frame-probe")) {
    if (why != nullptr) *why = std::string("cannot write in it: ") + std::strerror(errno);
    return false;
  }
  probe.Abandon();
  // The engine enters the game folder: a folder named from where kvr started is kept as such.
  state_->dumpFolder = QDir(QString::fromStdString(folder)).absolutePath().toStdString();
  state_->onDumpFailure = std::move(onFailure);
  return true;
}

QWidget* QtWindowHost::Widget(Hwnd window) {
  if (state_->children) state_->children->Flush();
  if (TopWindow* top = state_->Top(window)) return top->View();
  return state_->children ? state_->children->WidgetOf(window) : nullptr;
}

bool QtWindowHost::SaveScreenshot(Hwnd window, const std::string& path) {
  QWidget* widget = Widget(window);
  if (widget == nullptr) return false;
  // Encoded in memory, then written whole through the one door for files.
  QByteArray png;
  QBuffer buffer(&png);
  return buffer.open(QIODevice::WriteOnly) && widget->grab().save(&buffer, "PNG") &&
         os::FileSystem::WriteFileAtomically(
             path, std::span(reinterpret_cast<const uint8_t*>(png.constData()),
                             static_cast<size_t>(png.size())));
}

void QtWindowHost::Wake() {
  if (state_->wakePending.exchange(true)) return;
  QMetaObject::invokeMethod(
      state_->app.get(), [this] { state_->Pump(); }, Qt::QueuedConnection);
}

int QtWindowHost::RunLoop(WindowSystem& system) {
  state_->system = &system;
  system.ClearQuit();
  state_->Pump();
  if (system.QuitPosted()) return 0;
  return QApplication::exec();
}

void QtWindowHost::Quit(int code) {
  QApplication::exit(code);
}

void QtWindowHost::WindowCreated(Hwnd window) {
  if (state_->system == nullptr) return;
  // Widgets are made on the window thread only.
  if (!state_->system->IsWindowThread()) {
    QMetaObject::invokeMethod(
        state_->app.get(),
        [this, window] {
          if (state_->system->IsWindow(window)) WindowCreated(window);
        },
        Qt::QueuedConnection);
    return;
  }
  if (state_->children && state_->children->Created(window)) return;
  if (state_->system->GetClassName(window).starts_with('#')) return;  // the layer's own windows
  auto top = std::make_unique<TopWindow>(*state_->system, window, state_->pointer);
  // A headless run's window is never painted: no picture of it is kept (its backing store) and
  // no presented frame is drawn into one. A screenshot still draws it when asked.
  if (state_->offscreen) top->setUpdatesEnabled(false);
  top->LearnFrame();
  top->View()->SetResized([this, window] {
    if (state_->children) state_->children->PlaceChildrenOf(window);
  });
  top->View()->SetHiddenKeyHolder([this, window]() -> QWidget* {
    const Hwnd focus = state_->system->GetFocus();
    QWidget* widget =
        focus != window && state_->children ? state_->children->WidgetOf(focus) : nullptr;
    if (widget == nullptr || widget->isVisible() || widget->window() != state_->Top(window))
      return nullptr;
    return widget;
  });
  if (state_->presenterWindow == 0) state_->presenterWindow = window;
  if (window == state_->presenterWindow && state_->presenter != nullptr) {
    top->View()->SetPresenter(state_->presenter);
    state_->system->SetClientPresenter(window, state_->presenter);
  }
  top->Sync();
  state_->windows[window] = std::move(top);
}

void QtWindowHost::WindowDestroyed(Hwnd window) {
  // A window's notification-area icons go with it.
  std::erase_if(state_->trayIcons,
                [window](const auto& icon) { return icon.first.first == window; });
  state_->pointer.Forget(window);
  if (state_->children && state_->children->Destroyed(window)) return;
  state_->windows.erase(window);
}

void QtWindowHost::WindowChanged(Hwnd window) {
  // Changes made by other threads are applied on the window thread.
  if (!state_->system->IsWindowThread()) {
    QMetaObject::invokeMethod(
        state_->app.get(), [this, window] { WindowChanged(window); }, Qt::QueuedConnection);
    return;
  }
  if (TopWindow* top = state_->Top(window)) {
    // Until a window is first shown it shows nothing, so its widgets follow at the next turn of
    // the loop: the changes made meanwhile (the start-up's menu bar, title, size and the show
    // itself) cost one update, made after the work that asked for them (at start-up the script
    // thread is running by then). The window appears with its menu bar already laid out, and its
    // rectangle takes in the bar then: measuring the bar's texts waits for the font database,
    // which is still being read while the game starts.
    if (!top->isVisible()) {
      top->SyncLater();
      return;
    }
    top->Sync();
    return;
  }
  if (state_->children) state_->children->Changed(window);
}

void QtWindowHost::ContentChanged(Hwnd window) {
  if (!state_->system->IsWindowThread()) {
    QMetaObject::invokeMethod(
        state_->app.get(), [this, window] { ContentChanged(window); }, Qt::QueuedConnection);
    return;
  }
  if (state_->children) state_->children->ContentChanged(window);
}

void QtWindowHost::UpdateWindow(Hwnd window) {
  if (!state_->system->IsWindowThread()) {
    ContentChanged(window);
    return;
  }
  // The gathered content changes are shown first, then the window is painted at once.
  if (QWidget* widget = Widget(window)) widget->repaint();
}

void QtWindowHost::ClientDrawn(Hwnd window) {
  if (!state_->system->IsWindowThread()) {
    QMetaObject::invokeMethod(
        state_->app.get(), [this, window] { ClientDrawn(window); }, Qt::QueuedConnection);
    return;
  }
  if (TopWindow* top = state_->Top(window)) top->View()->PictureDrawn();
}

void QtWindowHost::FocusChanged(Hwnd window) {
  if (state_->children && state_->children->Focus(window)) return;
  if (TopWindow* top = state_->Top(window)) top->View()->setFocus(Qt::OtherFocusReason);
}

QWidget* QtWindowHost::InputHolder(QWidget& window) {
  if (state_->system == nullptr || state_->windows.empty()) return nullptr;
  for (const Hwnd top : state_->system->Siblings(state_->windows.begin()->first)) {
    if (WindowWidget(top) != &window) continue;
    if (state_->system->IsEnabled(top)) return nullptr;
    const Hwnd popup = state_->system->EnabledPopup(top);
    QWidget* holder = popup != 0 ? WindowWidget(popup) : nullptr;
    return holder != nullptr ? holder->window() : nullptr;
  }
  return nullptr;
}

QWidget* QtWindowHost::WindowWidget(Hwnd window) {
  if (TopWindow* top = state_->Top(window)) return top;
  QWidget* widget = Widget(window);
  if (widget == nullptr) return nullptr;
  // A top-level window of the window layer (a dialog) is placed as a whole.
  return state_->system->GetParent(window) == 0 ? widget->window() : widget;
}

bool QtWindowHost::ActivateWindow(Hwnd window) {
  QWidget* widget = Widget(window);
  if (widget == nullptr) return false;
  GiveKeyboard(*widget->window());
  return true;
}

bool QtWindowHost::Restack(Hwnd window, intptr_t insertAfter) {
  QWidget* widget = WindowWidget(window);
  if (widget == nullptr) return false;
  if (insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM) {
    if (insertAfter == HWND_TOP) {
      widget->raise();
      // The window comes to the top as the active one. Some window managers (fluxbox) carry out no
      // raise an application asks for, only its activation.
      if (xcb::WindowManagerRuns() && widget->isWindow() && widget->isVisible())
        widget->activateWindow();
    } else {
      widget->lower();
    }
    // The toolkit sends its requests when its loop next waits: the desktop restacks now.
    xcb::Flush();
    return true;
  }
  QWidget* above = WindowWidget(static_cast<Hwnd>(insertAfter));
  if (above == nullptr || above == widget) return false;
  if (!widget->isWindow()) {
    widget->stackUnder(above);
    return true;
  }
  return StackWindowUnder(*widget, *above, UnkeptSiblings(window, nullptr));
}

std::vector<QWidget*> QtWindowHost::UnkeptSiblings(Hwnd window, std::map<QWidget*, Hwnd>* handles) {
  std::vector<QWidget*> widgets;
  for (const Hwnd sibling : state_->system->Siblings(window)) {
    QWidget* widget = WindowWidget(sibling);
    if (widget == nullptr || !widget->isVisible()) continue;
    const bool kept = widget->isWindow() ? KeptAbove(*widget) : state_->system->IsTopMost(sibling);
    if (kept && sibling != window) continue;
    widgets.push_back(widget);
    if (handles != nullptr) (*handles)[widget] = sibling;
  }
  return widgets;
}

namespace {

// The widgets among a parent's children, as the toolkit stacks them (its list of children is
// its stacking order), bottom first.
std::vector<QWidget*> ChildrenBottomFirst(const QWidget& parent,
                                          const std::vector<QWidget*>& widgets) {
  std::vector<QWidget*> stacked;
  for (QObject* child : parent.children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (std::find(widgets.begin(), widgets.end(), widget) != widgets.end())
      stacked.push_back(widget);
  }
  return stacked;
}

}  // namespace

std::optional<intptr_t> QtWindowHost::StackPlace(Hwnd window) {
  QWidget* widget = WindowWidget(window);
  if (widget == nullptr || !widget->isVisible()) return std::nullopt;
  const bool topLevel = widget->isWindow();
  if (topLevel ? KeptAbove(*widget) : state_->system->IsTopMost(window)) return HWND_TOPMOST;
  std::map<QWidget*, Hwnd> handles;
  const std::vector<QWidget*> siblings = UnkeptSiblings(window, &handles);
  const std::vector<QWidget*> stacked =
      topLevel ? StackedBottomFirst(siblings)
               : ChildrenBottomFirst(*widget->parentWidget(), siblings);
  const auto at = std::find(stacked.begin(), stacked.end(), widget);
  if (at == stacked.end()) return std::nullopt;
  if (std::next(at) == stacked.end()) return HWND_TOP;
  if (at == stacked.begin()) return HWND_BOTTOM;
  return static_cast<intptr_t>(handles[*std::next(at)]);
}

std::optional<WindowRect> QtWindowHost::ShownRect(Hwnd window) {
  QWidget* widget = WindowWidget(window);
  if (widget == nullptr || !widget->isWindow() || !widget->isVisible() ||
      xcb::Connection() == nullptr) {
    return std::nullopt;
  }
  // While a window covers the screen, or is minimised, the record keeps the rectangle it comes
  // back to.
  if (const TopWindow* top = state_->Top(window);
      top != nullptr && (!top->Settled() || state_->system->IsMinimized(window))) {
    return std::nullopt;
  }
  // Until the window manager has framed the window, the record's frame (its kind's) is nearer the
  // truth than the bare window.
  const std::optional<xcb::Placement> placed = xcb::Placed(*widget);
  if (!placed || (xcb::WindowManagerRuns() && !placed->inFrame)) return std::nullopt;
  const QRect& outer = placed->outer;
  return WindowRect{outer.left(), outer.top(), outer.left() + outer.width(),
                    outer.top() + outer.height()};
}

std::optional<bool> QtWindowHost::MinimizeWindow(Hwnd window) {
  // Off X nothing minimises a window: the record is all there is.
  if (xcb::Connection() == nullptr) return std::nullopt;
  // Only a window manager minimises a window on X: without one the window stays as it is, and
  // the request is refused.
  if (!xcb::WindowManagerRuns()) return false;
  // The state the manager gives comes back as an event.
  QMetaObject::invokeMethod(
      state_->app.get(),
      [this, window] {
        if (TopWindow* top = state_->Top(window)) top->showMinimized();
      },
      Qt::QueuedConnection);
  return true;
}

bool QtWindowHost::RunModalLoop(WindowSystem& system, const std::function<bool()>& done) {
  // Qt's own loop, so that posted messages, sends and timers are served meanwhile; the end of
  // the dialog wakes it.
  QEventLoop loop;
  // The quit ends the dialog's loop as well: the dialog is cancelled.
  while (!done() && !system.QuitPosted()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  return true;
}

std::optional<std::string> QtWindowHost::ShowFileDialog(const FileDialogRequest& request) {
  TopWindow* owner = state_->OwnerUpToDate(request.owner);
  return RunSaveFileDialog(request, owner);
}

std::optional<std::string> QtWindowHost::ShowFolderDialog(const FolderDialogRequest& request) {
  TopWindow* owner = state_->OwnerUpToDate(request.owner);
  return RunFolderDialog(request, owner);
}

int32_t QtWindowHost::ShowMessageBox(const BoxRequest& box) {
  TopWindow* owner = state_->OwnerUpToDate(box.owner);
  QMessageBox dialog(BoxIcon(box.type), FromSjis(box.caption), FromSjis(box.text),
                     BoxButtons(box.type), owner);
  state_->openBoxes.emplace_back(&dialog, box);
  const int result = dialog.exec();
  std::erase_if(state_->openBoxes, [&dialog](const auto& open) { return open.first == &dialog; });
  return BoxResult(static_cast<QMessageBox::StandardButton>(result));
}

void QtWindowHost::EndBoxes(const std::function<int32_t(const BoxRequest&)>& answerFor) {
  // Each box's loop ends once the loops of the boxes over it have: the newest goes first.
  const auto open = state_->openBoxes;
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    const QMessageBox::StandardButton button = BoxButton(answerFor(it->second));
    if (QAbstractButton* pressed = it->first->button(button)) {
      pressed->click();
    } else {
      it->first->done(button);
    }
  }
}

uint32_t QtWindowHost::TrackPopupMenu(Hwnd owner, Hmenu menu, ClientPoint at) {
  QMenu popup(state_->OwnerUpToDate(owner));
  std::map<QAction*, uint32_t> ids;
  FillQtMenu(&popup, *state_->system, menu,
             [&ids](QAction* action, const MenuItemInfo& item) { ids[action] = item.id; });
  QAction* chosen = popup.exec(ScreenPoint(owner, at));
  const auto it = ids.find(chosen);
  return it == ids.end() ? 0 : it->second;
}

bool QtWindowHost::AddTrayIcon(const TrayIcon& request) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  auto& slot = state_->trayIcons[{request.window, request.id}];
  if (slot == nullptr) slot = std::make_unique<QSystemTrayIcon>();
  slot->setIcon(IconPicture(*state_->system, request.icon));
  slot->setToolTip(FromSjis(request.tip));
  WindowSystem* system = state_->system;
  QObject::disconnect(slot.get(), &QSystemTrayIcon::activated, nullptr, nullptr);
  QObject::connect(slot.get(), &QSystemTrayIcon::activated,
                   [system, request](QSystemTrayIcon::ActivationReason reason) {
                     system->PostMessage(request.window, request.callbackMessage, request.id,
                                         TrayClickMessage(reason));
                   });
  slot->show();
  return true;
}

bool QtWindowHost::RemoveTrayIcon(Hwnd window, uint32_t id) {
  return state_->trayIcons.erase({window, id}) > 0;
}

void QtWindowHost::CursorShown(bool shown) {
  if (shown) {
    QGuiApplication::restoreOverrideCursor();
  } else {
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  }
}

QWidget* QtWindowHost::ClientArea(Hwnd window) const {
  if (TopWindow* top = state_->Top(window)) return top->View();
  QWidget* widget = state_->children ? state_->children->WidgetOf(window) : nullptr;
  QtWindowWidget* shown = WindowWidgetOf(widget);
  return shown != nullptr ? shown->Content() : widget;
}

void QtWindowHost::PlacePointerArea(Hwnd window) const {
  // On the window thread the area is noted afresh: a dialog's is noted only here.
  if (state_->system == nullptr || !state_->system->IsWindowThread()) return;
  if (const QWidget* area = ClientArea(window); area != nullptr && area->isVisible())
    state_->pointer.Place(window, *area);
}

QPoint QtWindowHost::ScreenPoint(Hwnd window, ClientPoint at) const {
  if (TopWindow* top = state_->Top(window)) return top->View()->ToScreen(QPoint(at.x, at.y));
  // Where the X server has the window now; the toolkit's own idea of the place may lag behind a
  // window manager's move.
  PlacePointerArea(window);
  if (const std::optional<QPoint> place = state_->pointer.ToScreen(window, at)) return *place;
  const QWidget* area = ClientArea(window);
  return area != nullptr ? area->mapToGlobal(QPoint(at.x, at.y)) : QCursor::pos();
}

bool QtWindowHost::SetCursorPos(Hwnd window, int32_t x, int32_t y) {
  if (ClientArea(window) == nullptr) return false;
  QCursor::setPos(ScreenPoint(window, {x, y}));
  return true;
}

bool QtWindowHost::Standing(Hwnd window) {
  TopWindow* top = state_->Top(window);
  return top == nullptr || top->View()->Standing();
}

std::optional<ClientPoint> QtWindowHost::PointerNow(Hwnd window) {
  TopWindow* top = state_->Top(window);
  if (top == nullptr) return std::nullopt;
  const std::optional<QPoint> at = top->View()->PointerNow();
  if (!at) return std::nullopt;
  return ClientPoint{at->x(), at->y()};
}

}  // namespace kvr::ui

namespace kvr::ui {

int32_t QtWindowHost::DialogTextWidth(const std::string& utf8) const {
  // The access key's "&" is not drawn ("&&" draws one).
  QString text = QString::fromUtf8(utf8);
  text.replace(QStringLiteral("&&"), QChar(0x1)).remove(QChar('&')).replace(QChar(0x1), QChar('&'));
  return QFontMetrics(QApplication::font()).horizontalAdvance(text);
}

DesktopMode QtWindowHost::Desktop() const {
  DesktopMode mode;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return mode;
  mode.width = screen->size().width();
  mode.height = screen->size().height();
  // X11 reports the colour depth (24) of 32-bit pixels; what counts is the stored pixel size.
  const int depth = screen->depth();
  mode.bitsPerPixel = depth > 16 ? 32 : (depth > 8 ? 16 : 8);
  mode.refresh = static_cast<int32_t>(screen->refreshRate() + 0.5);
  return mode;
}

}  // namespace kvr::ui

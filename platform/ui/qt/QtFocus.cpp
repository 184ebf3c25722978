#include "platform/ui/qt/QtFocus.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {

namespace {

// Hears the X server give the keyboard to one of the application's windows while a modal box of the
// toolkit blocks it, and gives the keyboard to the box.
class FocusPass : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN) return false;
    const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
    if (focus->detail == XCB_NOTIFY_DETAIL_POINTER || focus->mode != XCB_NOTIFY_MODE_NORMAL)
      return false;
    const QWidget* given = QWidget::find(focus->event);
    QWidget* modal = QApplication::activeModalWidget();
    if (given == nullptr || modal == nullptr || given->window() == modal) return false;
    // Queued: after the toolkit has taken the event.
    QMetaObject::invokeMethod(
        modal,
        [target = QPointer<QWidget>(modal)] {
          if (target == nullptr || !target->isVisible() || xcb::Connection() == nullptr ||
              xcb::WindowManagerRuns()) {
            return;
          }
          GiveKeyboard(*target);
        },
        Qt::QueuedConnection);
    return false;
  }
};

}  // namespace

void GiveKeyboard(QWidget& window) {
  window.raise();
  window.activateWindow();
  xcb_connection_t* connection = xcb::Connection();
  if (connection == nullptr || !window.isVisible() || xcb::WindowManagerRuns()) return;
  // A window not yet on the screen cannot take the keyboard (the error is dropped), and the
  // toolkit gives it the keyboard itself once it is.
  xcb::Send(connection, xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT,
                                                    static_cast<xcb_window_t>(window.winId()),
                                                    XCB_CURRENT_TIME));
  xcb_flush(connection);
}

void PassFocusToModals() {
  if (xcb::Connection() == nullptr) return;
  static FocusPass pass;
  QCoreApplication::instance()->installNativeEventFilter(&pass);
}

}  // namespace kvr::ui

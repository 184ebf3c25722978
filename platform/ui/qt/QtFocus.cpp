#include "platform/ui/qt/QtFocus.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <utility>
#include <vector>

#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {

namespace {

// Whether `window` is `outer` or a window of its own (a dialog it opened, and so on).
bool Within(const QWindow& window, const QWindow& outer) {
  for (const QWindow* at = &window; at != nullptr; at = at->transientParent()) {
    if (at == &outer) return true;
  }
  return false;
}

// The toolkit's modal box or chooser that blocks the window (the toolkit drops its input), or
// null.
QWidget* BlockingModal(const QWindow& window) {
  QWidget* modal = QApplication::activeModalWidget();
  const QWindow* handle = modal != nullptr ? modal->windowHandle() : nullptr;
  if (handle == nullptr || handle == &window) return nullptr;
  // A window-modal box blocks the windows it lies over; an application-modal one all others.
  if (modal->windowModality() == Qt::WindowModal) return Within(*handle, window) ? modal : nullptr;
  return Within(window, *handle) ? nullptr : modal;
}

// The top-level widget of one of the toolkit's windows, or null.
QWidget* TopLevelOf(xcb_window_t window) {
  QWidget* widget = window != XCB_WINDOW_NONE ? QWidget::find(window) : nullptr;
  return widget != nullptr ? widget->window() : nullptr;
}

// Passes the keyboard given to a window whose input another holds on to the holder: the X focus
// (where no window manager does it), and the keys that come before the holder has it.
//
// The toolkit gives a key to the window that had the X focus when the server sent the key, as the
// focus changes it hears before (not to the window it calls focused, which follows later). Keys
// kept here are handed to the holder once the server has given it the focus: sent through the
// server, they come back after every event the server sent before, the focus change among them,
// and the toolkit gives them to the holder. Keys the server sends meanwhile follow them the same
// way, so that the toolkit takes every key in the order it was pressed.
class KeyboardPass : public QObject, public QAbstractNativeEventFilter {
 public:
  // More keys than a player types in the moment a box takes to get the keyboard; a box that never
  // gets it keeps no more.
  static constexpr size_t kMaxKept = 256;

  KeyboardPass(QObject* parent, InputHolderOf holderOf)
      : QObject(parent), holderOf_(std::move(holderOf)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    // The window the keys are sent to: one of this process's that is never shown and lives as
    // long as the connection, so that every key handed on comes back (the server sends an event
    // to the window's maker), whatever happens to the window it is for. (The server destroys it
    // with the connection.)
    xcb_connection_t* connection = xcb::Connection();
    const xcb_window_t root = xcb::Root(connection);
    mailbox_ = xcb_generate_id(connection);
    const uint32_t overrideRedirect = 1;
    xcb::Send(connection,
              xcb_create_window_checked(connection, 0, mailbox_, root, -1, -1, 1, 1, 0,
                                        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                        XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect));
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_FOCUS_IN:
        FocusIn(*static_cast<const xcb_focus_in_event_t*>(message));
        return false;
      case XCB_FOCUS_OUT:
        // (Focus events sent because the pointer is over a window say nothing of the keyboard.)
        if (static_cast<const xcb_focus_out_event_t*>(message)->detail !=
            XCB_NOTIFY_DETAIL_POINTER) {
          focus_ = XCB_WINDOW_NONE;
        }
        return false;
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE:
        return Key(*static_cast<const xcb_key_press_event_t*>(message));
      default:
        return false;
    }
  }

 private:
  // The window that holds the input of a top-level widget, or null.
  QWidget* HolderOf(QWidget& window) const {
    // A pop-up menu takes the keys whatever window has the focus.
    if (QApplication::activePopupWidget() != nullptr) return nullptr;
    if (holderOf_) {
      if (QWidget* holder = holderOf_(window)) return holder;
    }
    const QWindow* handle = window.windowHandle();
    return handle != nullptr ? BlockingModal(*handle) : nullptr;
  }

  void FocusIn(const xcb_focus_in_event_t& focus) {
    if (focus.detail == XCB_NOTIFY_DETAIL_POINTER) return;
    focus_ = focus.event;
    HandOn();
    if (focus.mode == XCB_NOTIFY_MODE_NORMAL) PassFocusToModal(focus.event);
  }

  // Where no window manager runs, the X focus given to a window that a box of the toolkit's
  // blocks goes on to the box (a manager does it itself, through the activation it asks).
  static void PassFocusToModal(xcb_window_t given) {
    QWidget* modal = QApplication::activeModalWidget();
    const QWidget* top = TopLevelOf(given);
    if (top == nullptr || modal == nullptr || top == modal) return;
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
  }

  // A key the server gave one of the toolkit's windows: true when it is kept here (the toolkit
  // never sees it as it came).
  bool Key(const xcb_key_press_event_t& key) {
    const bool back = (key.response_type & 0x80) != 0 && key.child == mailbox_;
    // One handed on, come back: the toolkit takes it now, unless the window manager gave the focus
    // back to the held window meanwhile (it may hand it round before it settles on the holder).
    if (back && handedOn_ > 0) --handedOn_;
    if (kept_.empty()) {
      QWidget* target = TopLevelOf(focus_ != XCB_WINDOW_NONE ? focus_ : key.event);
      QWidget* holder = target != nullptr ? HolderOf(*target) : nullptr;
      // Once keys are handed on, the keys after them follow the same way until they are back: the
      // toolkit takes all of them in the order they were pressed.
      if (holder == nullptr && (back || handedOn_ == 0)) return false;
      holder_ = holder;
      waiting_ = holder != nullptr;
    }
    if (kept_.size() < kMaxKept) kept_.push_back(key);
    HandOn();
    return true;
  }

  // Hands the kept keys to the window that has the X focus once it is the holder they wait for;
  // drops them once the focus is on a window nobody holds, and it is not that holder (the holder
  // went without taking them, or the player gave the keyboard elsewhere).
  void HandOn() {
    if (kept_.empty()) return;
    QWidget* focus = TopLevelOf(focus_);
    if (focus == nullptr && waiting_) return;
    if (QWidget* holder = focus != nullptr ? HolderOf(*focus) : nullptr) {
      // Still held: by then perhaps by a box over the holder, which takes them instead.
      holder_ = holder;
      waiting_ = true;
      return;
    }
    xcb_connection_t* connection = xcb::Connection();
    if (connection == nullptr || (waiting_ && focus != holder_)) {
      kept_.clear();
      return;
    }
    // Each key as the server would have sent it to the window that has the keyboard now (keys
    // that only follow others go where they went, when the focus is no window of ours).
    for (xcb_key_press_event_t key : std::exchange(kept_, {})) {
      key.event = focus != nullptr ? focus_ : key.event;
      // (The toolkit reads no child window of a key; here it marks the keys handed on.)
      key.child = mailbox_;
      xcb::Send(connection, xcb_send_event_checked(connection, 0, mailbox_, XCB_EVENT_MASK_NO_EVENT,
                                                   reinterpret_cast<const char*>(&key)));
      ++handedOn_;
    }
    waiting_ = false;
    xcb_flush(connection);
  }

  InputHolderOf holderOf_;
  xcb_window_t mailbox_ = XCB_WINDOW_NONE;
  xcb_window_t focus_ = XCB_WINDOW_NONE;  // the X focus, as the events so far say
  std::vector<xcb_key_press_event_t> kept_;
  QPointer<QWidget> holder_;  // the window the kept keys wait for
  bool waiting_ = false;      // whether they wait for one (else they follow keys handed on)
  size_t handedOn_ = 0;       // keys handed on, not yet back
};

}  // namespace

void ReportFocusIn(WindowSystem& system, Hwnd window, const QFocusEvent& event) {
  if (event.reason() == Qt::ActiveWindowFocusReason) {
    system.ReportActivationFocus(window);
  } else {
    system.ReportFocus(window);
  }
}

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

void PassKeyboardToHolders(InputHolderOf holderOf) {
  if (xcb::Connection() == nullptr) return;
  // A child of the application: it ends with it.
  new KeyboardPass(QCoreApplication::instance(), std::move(holderOf));
}

}  // namespace kvr::ui

#include "platform/ui/qt/QtInputFeed.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/input/InputState.h"
#include "platform/input/VirtualKeys.h"
#include "platform/ui/qt/QtKeyMap.h"
#include "platform/ui/qt/QtXcb.h"

namespace kvr::ui {

namespace {

int ButtonCode(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return input::vk::kLeftButton;
    case Qt::RightButton:
      return input::vk::kRightButton;
    case Qt::MiddleButton:
      return input::vk::kMiddleButton;
    case Qt::XButton1:
      return input::vk::kExtraButton1;
    case Qt::XButton2:
      return input::vk::kExtraButton2;
    default:
      return 0;
  }
}

}  // namespace

QtInputFeed::QtInputFeed(input::InputState& state) : state_(state) {
  QCoreApplication::instance()->installEventFilter(this);
  QCoreApplication::instance()->installNativeEventFilter(this);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState now) {
            // Keys held as the keyboard comes back are held again: the toolkit may call the
            // application active after the focus event that said so.
            if (now == Qt::ApplicationActive) {
              TakeHeldKeys();
              return;
            }
            // The keys' X codes are kept: a key still down when the keyboard comes back is held.
            state_.ReleaseAll();
          });
}

QtInputFeed::~QtInputFeed() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool QtInputFeed::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // (Focus events sent because the pointer is over a window say nothing of the keyboard.)
  if ((event->response_type & 0x7f) == XCB_FOCUS_IN &&
      static_cast<const xcb_focus_in_event_t*>(message)->detail != XCB_NOTIFY_DETAIL_POINTER) {
    TakeHeldKeys();
  }
  return false;
}

void QtInputFeed::Key(const QKeyEvent& event, bool down) {
  const uint32_t code = HeldKeyOf(event);
  if (code >= keyCodes_.size()) return;
  state_.SetKeyDown(static_cast<int>(code), down);
  const uint32_t keyCode = event.nativeScanCode();
  keyCodes_[code] = down && keyCode < 256 ? static_cast<uint8_t>(keyCode) : 0;
}

void QtInputFeed::TakeHeldKeys() {
  const std::optional<std::bitset<256>> held = xcb::KeysHeld(xcb::Connection());
  if (!held) return;
  for (size_t code = 0; code < keyCodes_.size(); ++code) {
    if (keyCodes_[code] == 0) continue;
    const bool down = held->test(keyCodes_[code]);
    state_.SetKeyDown(static_cast<int>(code), down);
    if (!down) keyCodes_[code] = 0;
  }
}

bool QtInputFeed::eventFilter(QObject* watched, QEvent* event) {
  // A window receives each event once; the widgets it passes the event on to may see it again.
  if (!watched->isWindowType()) return false;
  switch (event->type()) {
    // Qt offers every press to the shortcuts first, as a shortcut override; a press that a
    // shortcut takes never arrives as a press.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      Key(*static_cast<QKeyEvent*>(event), true);
      return false;
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat()) Key(*key, false);
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      const int code = ButtonCode(static_cast<QMouseEvent*>(event)->button());
      if (code != 0) state_.SetKeyDown(code, event->type() != QEvent::MouseButtonRelease);
      return false;
    }
    default:
      return false;
  }
}

}  // namespace kvr::ui

#include "platform/ui/qt/QtInputFeed.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/input/InputState.h"
#include "platform/input/VirtualKeys.h"
#include "platform/ui/qt/QtKeyMap.h"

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
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState now) {
            if (now != Qt::ApplicationActive) state_.ReleaseAll();
          });
}

bool QtInputFeed::eventFilter(QObject* watched, QEvent* event) {
  // A window receives each event once; the widgets it passes the event on to may see it again.
  if (!watched->isWindowType()) return false;
  switch (event->type()) {
    // Qt offers every press to the shortcuts first, as a shortcut override; a press that a
    // shortcut takes never arrives as a press.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      state_.SetKeyDown(static_cast<int>(HeldKeyOf(*static_cast<QKeyEvent*>(event))), true);
      return false;
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat()) state_.SetKeyDown(static_cast<int>(HeldKeyOf(*key)), false);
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

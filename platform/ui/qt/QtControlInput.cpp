/*
 * Turns the key, click and focus events of a control's widget into window messages, sent before
 * Qt's widget sees the event. The filter's answer then decides who gets it: true keeps the event
 * from the widget, false lets it through. Each send clears inputReachedControl first, and a flag
 * still clear afterwards counts as the message having been taken. A procedure may destroy the
 * window during a send, so the control's state is looked up by handle again after each one.
 */
#include "platform/ui/qt/QtControlInput.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/input/VirtualKeys.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/controls/ControlState.h"
#include "platform/ui/controls/TextControl.h"
#include "platform/ui/qt/QtFocus.h"
#include "platform/ui/qt/QtKeyMap.h"
#include "platform/ui/qt/QtText.h"

namespace kvr::ui {

namespace {

// The Shift-JIS character of one typed character (single byte, or lead << 8 | trail).
uint16_t SjisChar(QChar c) {
  // Two bytes are packed lead first: 0x82 0xA0 becomes 0x82A0. A character that converts to no
  // bytes is sent as '?'.
  const std::string bytes = ToSjis(QString(c));
  if (bytes.size() == 2) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8 |
                                 static_cast<uint8_t>(bytes[1]));
  }
  return bytes.empty() ? uint16_t{'?'} : static_cast<uint8_t>(bytes[0]);
}

}  // namespace

// The widget becomes the QObject parent, so the filter is deleted along with it.
QtControlInput::QtControlInput(WindowSystem& system, Hwnd window, QWidget* widget)
    : QObject(widget), system_(system), window_(window), widget_(widget) {
  Watch(widget);
}

void QtControlInput::Watch(QWidget* widget) {
  widget->installEventFilter(this);
}

bool QtControlInput::Key(QKeyEvent* event, bool down) {
  const uint32_t key = VirtualKeyOf(*event);
  auto* state = system_.State<ControlState>(window_);
  bool reached = true;
  const auto send = [&](uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (state != nullptr) state->inputReachedControl = false;
    system_.SendMessage(window_, message, wParam, lParam);
    // The state is looked up again: a subclass procedure may have destroyed the window.
    state = system_.State<ControlState>(window_);
    // Once one message is taken, reached stays false for the rest of this key.
    reached = reached && (state == nullptr || state->inputReachedControl);
  };
  if (state != nullptr) state->widgetEdits = true;
  if (key != 0) send(down ? WM_KEYDOWN : WM_KEYUP, key, ModifierBits(event->modifiers()));
  if (down && reached) {
    for (QChar c : event->text()) {
      // Control characters are dropped here, so Enter's carriage return sends no WM_CHAR.
      if (c.isPrint()) send(WM_CHAR, SjisChar(c), 0);
    }
  }
  // Lowered on the state as last looked up, since the pointer that raised it may be stale.
  if (state != nullptr) state->widgetEdits = false;
  if (!reached || !system_.IsWindow(window_)) return true;
  if (!down || (key != input::vk::kReturn && key != input::vk::kEscape)) return false;
  const Hwnd dialog = DialogOf(system_, window_);
  if (dialog != 0 && dialog != window_ && DialogKey(system_, dialog, key)) return true;
  // A single-line text control takes no line break.
  const auto* text = system_.State<TextControl>(window_);
  return key == input::vk::kReturn && text != nullptr && !text->Multiline();
}

bool QtControlInput::Mouse(QWidget* from, QMouseEvent* event, uint32_t message) {
  auto* state = system_.State<ControlState>(window_);
  if (state == nullptr) return false;
  // A viewport at (0, 20) clicked at (5, 3) reports (5, 23), the point in the whole control.
  const QPoint at = from->mapTo(widget_, event->position().toPoint());
  state->inputReachedControl = false;
  system_.SendMessage(window_, message, 0, MakeLParam(at.x(), at.y()));
  state = system_.State<ControlState>(window_);
  return state == nullptr || !state->inputReachedControl;
}

bool QtControlInput::eventFilter(QObject* watched, QEvent* event) {
  auto* from = qobject_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::KeyPress:
      return Key(static_cast<QKeyEvent*>(event), true);
    case QEvent::KeyRelease:
      // A held key repeats as release and press pairs; skipping the repeated releases leaves many
      // WM_KEYDOWN and one WM_KEYUP.
      return !static_cast<QKeyEvent*>(event)->isAutoRepeat() &&
             Key(static_cast<QKeyEvent*>(event), false);
    case QEvent::FocusIn:
      ReportFocusIn(system_, window_, *static_cast<QFocusEvent*>(event));
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool left = mouse->button() == Qt::LeftButton;
      if (!left && mouse->button() != Qt::RightButton) return false;
      uint32_t message = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
      if (event->type() == QEvent::MouseButtonRelease) message = left ? WM_LBUTTONUP : WM_RBUTTONUP;
      // A right double click stays WM_RBUTTONDOWN.
      if (event->type() == QEvent::MouseButtonDblClick && left) message = WM_LBUTTONDBLCLK;
      return from != nullptr && Mouse(from, mouse, message);
    }
    default:
      return false;
  }
}

}  // namespace kvr::ui

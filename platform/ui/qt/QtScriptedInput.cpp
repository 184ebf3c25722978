#include "platform/ui/qt/QtScriptedInput.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "platform/ui/qt/QtKeyMap.h"

namespace kvr::ui {

namespace {

// Frames between a press and its release: a game that polls once a frame sees the key held.
constexpr uint64_t kHeldFrames = 2;

struct QtKey {
  int key = 0;
  Qt::KeyboardModifiers modifiers;
};

// The Qt key that the key map turns into `code`; the numeric pad's keys carry the keypad
// modifier. A key of 0 when no Qt key gives the code.
QtKey QtKeyOf(uint32_t code) {
  if (code >= 0x60 && code <= 0x69)
    return {Qt::Key_0 + static_cast<int>(code - 0x60), Qt::KeypadModifier};
  switch (code) {
    case 0x6A:
      return {Qt::Key_Asterisk, Qt::KeypadModifier};
    case 0x6B:
      return {Qt::Key_Plus, Qt::KeypadModifier};
    case 0x6D:
      return {Qt::Key_Minus, Qt::KeypadModifier};
    case 0x6E:
      return {Qt::Key_Period, Qt::KeypadModifier};
    case 0x6F:
      return {Qt::Key_Slash, Qt::KeypadModifier};
    default:
      break;
  }
  const auto search = [code](int first, int last) {
    for (int key = first; key <= last; ++key) {
      if (VirtualKeyFromQtKey(key) == code) return key;
    }
    return 0;
  };
  int key = search(Qt::Key_Space, Qt::Key_AsciiTilde);
  if (key == 0) key = search(Qt::Key_Escape, Qt::Key_Direction_R);
  return {key, Qt::NoModifier};
}

// The modifier a held Shift, Control or Alt adds to the keys pressed after it.
Qt::KeyboardModifiers ModifierOf(int key) {
  switch (key) {
    case Qt::Key_Shift:
      return Qt::ShiftModifier;
    case Qt::Key_Control:
      return Qt::ControlModifier;
    case Qt::Key_Alt:
      return Qt::AltModifier;
    default:
      return Qt::NoModifier;
  }
}

void SendKey(QWidget* view, uint32_t code, bool down) {
  const QtKey key = QtKeyOf(code);
  if (key.key == 0) return;
  // Qt reports a modifier key's own press with its modifier set and its release without it.
  const Qt::KeyboardModifiers modifiers =
      key.modifiers | (down ? ModifierOf(key.key) : Qt::NoModifier);
  QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key.key, modifiers);
  QCoreApplication::sendEvent(view->window()->windowHandle(), &event);
}

void SendMouse(QWidget* view, QEvent::Type type, const InputStep& step, Qt::MouseButton button,
               Qt::MouseButtons held) {
  QWindow* window = view->window()->windowHandle();
  const QPointF inWindow = view->mapTo(view->window(), QPoint(step.x, step.y));
  const QPointF global = view->mapToGlobal(QPoint(step.x, step.y));
  // On a display with a pointer of its own, the game reads where that pointer is: it goes where
  // the step puts the mouse, as a player's would.
  if (type == QEvent::MouseMove && QGuiApplication::platformName() == QLatin1String("xcb"))
    QCursor::setPos(global.toPoint());
  QMouseEvent event(type, inWindow, inWindow, global, button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &event);
}

void SendWheel(QWidget* view, int32_t notches) {
  const QPointF inWindow = view->mapTo(view->window(), view->rect().center());
  const QPointF global = view->mapToGlobal(view->rect().center());
  QWheelEvent event(inWindow, global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view->window()->windowHandle(), &event);
}

Qt::MouseButton ButtonOf(const InputStep& step) {
  return step.kind == InputStep::Kind::kRightClick ? Qt::RightButton : Qt::LeftButton;
}

}  // namespace

QtScriptedInput::QtScriptedInput(std::vector<InputStep> steps) : steps_(std::move(steps)) {}

void QtScriptedInput::FramePresented(uint64_t frames, QWidget* view) {
  if (view == nullptr || view->window()->windowHandle() == nullptr) return;
  while (true) {
    if (pressed_) {
      if (frames < releaseAt_) return;
      End(*pressed_, view);
      pressed_.reset();
    }
    if (next_ == steps_.size() || static_cast<uint64_t>(steps_[next_].frame) > frames) return;
    const InputStep& step = steps_[next_++];
    Begin(step, view);
    if (step.kind == InputStep::Kind::kKey || step.kind == InputStep::Kind::kClick ||
        step.kind == InputStep::Kind::kRightClick) {
      pressed_ = step;
      releaseAt_ = frames + kHeldFrames;
    }
  }
}

void QtScriptedInput::Begin(const InputStep& step, QWidget* view) {
  // A player's input goes to the window in front.
  if (!view->window()->isActiveWindow()) view->window()->activateWindow();
  switch (step.kind) {
    case InputStep::Kind::kKey:
    case InputStep::Kind::kHold:
      SendKey(view, static_cast<uint32_t>(step.code), true);
      break;
    case InputStep::Kind::kRelease:
      SendKey(view, static_cast<uint32_t>(step.code), false);
      break;
    case InputStep::Kind::kClick:
    case InputStep::Kind::kRightClick:
      SendMouse(view, QEvent::MouseMove, step, Qt::NoButton, Qt::NoButton);
      SendMouse(view, QEvent::MouseButtonPress, step, ButtonOf(step), ButtonOf(step));
      break;
    case InputStep::Kind::kMove:
      SendMouse(view, QEvent::MouseMove, step, Qt::NoButton, Qt::NoButton);
      break;
    case InputStep::Kind::kWheel:
      SendWheel(view, step.code);
      break;
  }
}

void QtScriptedInput::End(const InputStep& step, QWidget* view) {
  if (step.kind == InputStep::Kind::kKey) {
    SendKey(view, static_cast<uint32_t>(step.code), false);
  } else {
    SendMouse(view, QEvent::MouseButtonRelease, step, ButtonOf(step), Qt::NoButton);
  }
}

}  // namespace kvr::ui

#include "platform/ui/qt/QtScriptedInput.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <charconv>
#include <sstream>

namespace kvr::ui {

namespace {

// Qt names the modifiers alone only as parts of a combination: their keys are named here.
int QtKeyNamed(const std::string& name) {
  if (name == "Ctrl" || name == "Control") return Qt::Key_Control;
  if (name == "Shift") return Qt::Key_Shift;
  if (name == "Alt") return Qt::Key_Alt;
  const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(name));
  if (sequence.count() != 1 || sequence[0].keyboardModifiers() != Qt::NoModifier) return 0;
  const int key = sequence[0].key();
  return key == Qt::Key_unknown ? 0 : key;
}

Qt::KeyboardModifiers ModifierOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Control:
      return Qt::ControlModifier;
    case Qt::Key_Shift:
      return Qt::ShiftModifier;
    case Qt::Key_Alt:
      return Qt::AltModifier;
    default:
      return Qt::NoModifier;
  }
}

bool ParseInt(const std::string& text, int64_t& out) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out);
  return result.ec == std::errc() && result.ptr == end;
}

void SendKey(QWindow& window, int qtKey, bool down) {
  // The window's modifiers while a modifier key itself goes down include it, and not as it
  // comes up, as a keyboard's events have them.
  QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey,
                  down ? ModifierOf(qtKey) : Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &event);
}

void SendClick(QWindow& window, QWidget& view, int32_t x, int32_t y) {
  const QPointF at = view.mapTo(view.window(), QPointF(x, y));
  const QPointF global = view.mapToGlobal(QPointF(x, y));
  QMouseEvent move(QEvent::MouseMove, at, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &move);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent click(type, at, at, global, Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &click);
  }
}

void SendWheel(QWindow& window, QWidget& view, int32_t notches) {
  const QPointF middle(view.width() / 2.0, view.height() / 2.0);
  const QPointF at = view.mapTo(view.window(), middle);
  QWheelEvent wheel(at, view.mapToGlobal(middle), QPoint(), QPoint(0, 120 * notches),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&window, &wheel);
}

}  // namespace

bool QtScriptedInput::ParseStep(const std::string& line, Step& step, std::string& why) {
  std::istringstream words(line);
  std::string frame, kind, first, second, more;
  words >> frame >> kind >> first >> second >> more;
  int64_t number = 0;
  if (!ParseInt(frame, number) || number < 1) {
    why = "a step begins with the frame it follows (1 or more)";
    return false;
  }
  step.frame = static_cast<uint64_t>(number);
  if (kind == "key" || kind == "hold" || kind == "release") {
    step.kind = kind == "key" ? Kind::Key : kind == "hold" ? Kind::Hold : Kind::Release;
    step.qtKey = QtKeyNamed(first);
    if (step.qtKey == 0 || !second.empty()) {
      why = kind + " takes one key as Qt names it (Return, Space, Ctrl, A...): " + first;
      return false;
    }
    return true;
  }
  if (kind == "click") {
    step.kind = Kind::Click;
    int64_t x = 0, y = 0;
    if (!ParseInt(first, x) || !ParseInt(second, y) || !more.empty() || x < 0 || y < 0 ||
        x > 65535 || y > 65535) {
      why = "click takes X Y in the client area";
      return false;
    }
    step.x = static_cast<int32_t>(x);
    step.y = static_cast<int32_t>(y);
    return true;
  }
  if (kind == "wheel" && (first == "up" || first == "down") && second.empty()) {
    step.kind = Kind::Wheel;
    step.y = first == "up" ? 1 : -1;
    return true;
  }
  why = "a step is FRAME key|hold|release KEY, FRAME click X Y or FRAME wheel up|down";
  return false;
}

bool QtScriptedInput::Parse(std::string_view text, std::string& why) {
  std::istringstream lines{std::string(text)};
  std::string line;
  std::vector<Step> steps;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Step step;
    if (!ParseStep(line, step, why)) {
      why = std::to_string(number) + ": " + why;
      return false;
    }
    if (!steps.empty() && step.frame < steps.back().frame) {
      why = std::to_string(number) + ": the frame is before the line above's";
      return false;
    }
    steps.push_back(step);
  }
  steps_ = std::move(steps);
  next_ = 0;
  return true;
}

void QtScriptedInput::Give(const Step& step, QWidget& view) {
  QWindow* window = view.window()->windowHandle();
  if (window == nullptr) return;
  switch (step.kind) {
    case Kind::Key:
      SendKey(*window, step.qtKey, true);
      SendKey(*window, step.qtKey, false);
      return;
    case Kind::Hold:
    case Kind::Release:
      SendKey(*window, step.qtKey, step.kind == Kind::Hold);
      return;
    case Kind::Click:
      SendClick(*window, view, step.x, step.y);
      return;
    case Kind::Wheel:
      SendWheel(*window, view, step.y);
      return;
  }
}

void QtScriptedInput::GiveUpTo(uint64_t frame, QWidget& view) {
  while (next_ < steps_.size() && steps_[next_].frame <= frame) Give(steps_[next_++], view);
}

}  // namespace kvr::ui

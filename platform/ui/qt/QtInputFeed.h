#pragma once

#include <QObject>

namespace input {
class InputState;
}

namespace kvr::ui {

// Feeds the system input state that the key pollers read from every key and mouse button that
// the player presses in any window of the process: the game view, its text-input boxes, the
// dialogs, menus and the debugger. It watches events where Qt hands them to a window, before any
// widget sees them, so no control can keep a key from the state, and it lets every key go when
// the application loses the keyboard (the releases then go elsewhere). Window thread only.
class QtInputFeed : public QObject {
 public:
  explicit QtInputFeed(input::InputState& state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  input::InputState& state_;
};

}  // namespace kvr::ui

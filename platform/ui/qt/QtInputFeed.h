#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <array>
#include <cstdint>

class QKeyEvent;

namespace input {
class InputState;
}

namespace kvr::ui {

// Feeds the system input state that the key pollers read from every key and mouse button that
// the player presses in any window of the process: the game view, its text-input boxes, the
// dialogs, menus and the debugger. It watches events where Qt hands them to a window, before any
// widget sees them, so no control can keep a key from the state.
//
// A key let go while no window of the process has the keyboard sends its release elsewhere: the
// feed lets every key go when the application loses the keyboard, and when one of its windows
// takes the keyboard (a dialog closed, the player came back) each key it heard pressed is held
// or let go as the X server holds it now (Enter pressed in a dialog that closed on it, held
// while a window manager handed the keyboard round, is still held). Window thread only.
class QtInputFeed : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit QtInputFeed(input::InputState& state);
  ~QtInputFeed() override;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Key(const QKeyEvent& event, bool down);
  // Holds each key heard pressed whose key the X server holds down, and lets go the others.
  void TakeHeldKeys();

  input::InputState& state_;
  // The X key code that last pressed each key, by the code the state keeps it under, until the
  // key is heard let go; 0 where none is known (a key sent by the engine's own scripted input).
  std::array<uint8_t, 256> keyCodes_{};
};

}  // namespace kvr::ui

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
// takes the keyboard (a dialog closed, the player came back) it lets go the keys that the X
// server no longer holds down. Window thread only.
class QtInputFeed : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit QtInputFeed(input::InputState& state);
  ~QtInputFeed() override;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Key(const QKeyEvent& event, bool down);
  // Lets go every held key whose key the X server shows up.
  void TakeMissedReleases();

  input::InputState& state_;
  // The X key code that last pressed each key the state holds, by the code the state keeps it
  // under; 0 where none is known (a key sent by the engine's own scripted input).
  std::array<uint8_t, 256> keyCodes_{};
};

}  // namespace kvr::ui

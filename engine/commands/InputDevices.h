#pragma once

#include <cstdint>
#include <functional>

#include "platform/input/InputState.h"
#include "pmx47/base/Point.h"
#include "pmx47/base/Rect.h"
#include "pmx47/window/InputQueues.h"
#include "pmx47/window/WindowControl.h"

class MenuTables;
namespace input {
class JoystickDevice;
}

// What the input, button, scroll-bar, cursor, menu and pop-up commands work on: the main window
// (its mouse mapping, client area, foreground state and menu bar), the queues its procedure
// fills, the joystick, the menu tables and the window request that shows a pop-up. The shell
// fills it at start-up, before the script thread runs; tests and the headless runner fill it
// with their own. Without a main window every input reads as "not in the foreground".
class InputDevices {
 public:
  WindowControl* mainWindow = nullptr;
  InputQueues* queues = nullptr;
  input::InputState* state = nullptr;
  input::JoystickDevice* joystick = nullptr;
  MenuTables* menus = nullptr;
  // Posts the pop-up request for a menu handle to the main window (the pop-up shows at the
  // cursor on the window thread; the statement goes on at once).
  std::function<void(uint32_t menu)> showPopup;
  // How a waiting statement passes the time between two polls (tests count the calls instead).
  std::function<void(int32_t milliseconds)> sleep;

  // The pollers' reads are inline: a game asks them at every turn of its loop.
  // The main window's handle for the pollers; 0 without one.
  input::WindowId MainWindowId() const { return mainWindow != nullptr ? mainWindow->GetHwnd() : 0; }
  // The main window is the foreground window.
  bool IsForeground() const {
    const input::WindowId window = MainWindowId();
    return window != 0 && State().ForegroundWindow() == window;
  }
  // The cursor in the main window's scaled client coordinates (the picture's pixels); (0, 0)
  // without a main window.
  Point MousePos() const { return mainWindow != nullptr ? mainWindow->mouse.GetPos() : Point(); }
  // MousePos, saying whether it changes only as input::PollStamp counts (WinMouse::GetPos).
  Point MousePos(bool& published) const {
    published = true;
    return mainWindow != nullptr ? mainWindow->mouse.GetPos(published) : Point();
  }
  // Moves the cursor to a point in scaled client coordinates.
  bool SetMousePos(int32_t x, int32_t y) const;
  // The main window's client rectangle, origin (0, 0); empty without a main window.
  Rect ClientRect() const;
  // A raw client position, as the window's mouse messages report it, in scaled coordinates.
  Point ScaledFromClient(Point client) const;
  void Sleep(int32_t milliseconds) const;

  // The state, joystick and queues in use: the system's unless the record names others.
  input::InputState& State() const {
    return state != nullptr ? *state : input::InputState::System();
  }
  input::JoystickDevice& Joystick() const;
  InputQueues& Queues() const { return queues != nullptr ? *queues : InputQueues::Main(); }
};

// The one instance those commands use (inline, so that a poll reaches it without a call).
inline InputDevices& TheInputDevices() {
  static InputDevices devices;
  return devices;
}

// One poll of a waiting statement: the time it sleeps between two runs.
inline constexpr int32_t kInputPollMs = 16;

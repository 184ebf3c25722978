#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/input/InputState.h"
#include "pmx47/base/TriggerLatches.h"

namespace input {
class JoystickDevice;
}

// Polls one joystick by input code: 0 to 31 the buttons 1 to 32, 33 right, 34 left, 35 up,
// 36 down; 32 and every other code are never down. One trigger latch per code 0 to 36.
// Called on the script thread.
class Joystick {
 public:
  static constexpr int kCodeCount = 37;

  Joystick();
  Joystick(input::JoystickDevice& device, input::InputState& state);

  void SetWindow(input::WindowId window) { this->window = window; }
  void SetJoystickId(int id) { joystickId = id; }
  void SetTriggerPolarity(bool polarity) { latches.SetPolarity(polarity); }
  void ResetTriggers() { latches.Reset(); }

  // A joystick that is not connected reports every code up.
  bool IsDown(int code) const;
  // Codes outside 0 to 36 answer false without reading the joystick or touching a latch.
  bool IsTriggered(int code);
  bool IsDownIfActive(int code) const;
  bool IsTriggeredIfActive(int code);

 private:
  bool IsActive() const;
  // The state of a code in 0 to 36; nothing when the joystick cannot be read.
  std::optional<bool> ReadDown(int code) const;

  input::JoystickDevice& device;
  input::InputState& state;
  input::WindowId window = 0;
  int joystickId = 0;
  TriggerLatches<kCodeCount> latches;
  std::array<int32_t, 32> buttonMasks;
};

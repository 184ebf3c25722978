#pragma once

#include <cstdint>
#include <optional>

namespace input {

// One reading of a joystick: axes from 0 to 0xFFFF with the centre at 0x8000 (left and up are
// below it), and one bit per button (button 1 is bit 0).
struct JoystickReading {
  uint32_t x = 0x8000;
  uint32_t y = 0x8000;
  uint32_t buttons = 0;
};

// The joystick service: reads joystick id (0 is the first joystick) at the moment of the call.
class JoystickDevice {
 public:
  virtual ~JoystickDevice() = default;
  // Nothing when that joystick is not connected or cannot be read.
  virtual std::optional<JoystickReading> Read(int id) = 0;

  // The SDL joystick device, or a null device when SDL cannot offer joysticks.
  static JoystickDevice& System();
};

// A device without joysticks.
class NullJoystickDevice final : public JoystickDevice {
 public:
  std::optional<JoystickReading> Read(int) override { return std::nullopt; }
};

// A device whose one joystick is set by the caller; it counts the reads it answers.
class ScriptedJoystickDevice final : public JoystickDevice {
 public:
  void Connect(JoystickReading reading) { state = reading; }
  void Disconnect() { state.reset(); }
  int Reads() const { return reads; }

  std::optional<JoystickReading> Read(int id) override {
    ++reads;
    if (id != 0) return std::nullopt;
    return state;
  }

 private:
  std::optional<JoystickReading> state;
  int reads = 0;
};

}  // namespace input

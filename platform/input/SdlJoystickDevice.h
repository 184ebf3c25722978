#pragma once

#include <memory>
#include <mutex>

#include "platform/input/JoystickDevice.h"

namespace input {

// Joysticks through SDL2, in a module of their own that the first read loads (a game that never
// reads a joystick never loads SDL). Axis readings within the dead zone of the centre read as
// the centre, so a pad that rests slightly off centre reports no direction. Without the module
// no joystick is connected.
class SdlJoystickDevice final : public JoystickDevice {
 public:
  // The dead zone in axis units of the 0 to 0xFFFF range, on each side of the centre.
  static constexpr uint32_t kDefaultDeadZone = 0x2000;

  explicit SdlJoystickDevice(uint32_t deadZone = kDefaultDeadZone) : deadZone(deadZone) {}

  std::optional<JoystickReading> Read(int id) override;

  // An SDL axis value (-32768 to 32767) on the 0 to 0xFFFF scale, snapped to the centre 0x8000
  // when it lies within deadZone of it.
  static uint32_t AxisPosition(int16_t value, uint32_t deadZone) {
    const int32_t offset = value;  // from the centre
    const uint32_t distance = static_cast<uint32_t>(offset < 0 ? -offset : offset);
    if (distance <= deadZone) return 0x8000;
    return static_cast<uint32_t>(offset + 0x8000);
  }

 private:
  std::mutex mutex;
  const uint32_t deadZone;
  bool opened = false;
  std::unique_ptr<JoystickDevice> joysticks;  // the module's; null without it
};

// The joystick module's table.
struct JoystickModule {
  std::unique_ptr<JoystickDevice> (*open)(uint32_t deadZone);
};

}  // namespace input

/*
 * Turns one device reading per query into the up or down state of a single code, and feeds that
 * state to the code's latch for trigger queries. The public queries check the code range before
 * ReadDown, which relies on it for its table index.
 */
#include "pmx47/base/Joystick.h"

#include "platform/input/JoystickDevice.h"

namespace {

constexpr uint32_t kCentre = 0x8000;

}  // namespace

Joystick::Joystick() : Joystick(input::JoystickDevice::System(), input::InputState::System()) {}

Joystick::Joystick(input::JoystickDevice& device, input::InputState& state)
    : device(device), state(state) {
  // Mask i selects bit i; the unsigned shift keeps bit 31 well defined.
  for (size_t i = 0; i < buttonMasks.size(); ++i) {
    buttonMasks[i] = static_cast<int32_t>(1u << i);
  }
}

bool Joystick::IsActive() const {
  return window != 0 && state.ForegroundWindow() == window;
}

std::optional<bool> Joystick::ReadDown(int code) const {
  const std::optional<input::JoystickReading> reading = device.Read(joystickId);
  if (!reading) return std::nullopt;
  switch (code) {
    // Must be caught before the default case, where 32 would index past the 32 masks.
    case 32:
      return false;
    case 33:
      // The comparisons are strict, so a stick at exactly 0x8000 points in no direction.
      return reading->x > kCentre;
    case 34:
      return reading->x < kCentre;
    case 35:
      return reading->y < kCentre;
    case 36:
      return reading->y > kCentre;
    default:
      return (reading->buttons & static_cast<uint32_t>(buttonMasks[static_cast<size_t>(code)])) !=
             0;
  }
}

bool Joystick::IsDown(int code) const {
  if (!latches.Contains(code)) return false;
  return ReadDown(code).value_or(false);
}

bool Joystick::IsTriggered(int code) {
  if (!latches.Contains(code)) return false;
  // A failed reading is no poll at all: unplugging a held pad must not fire its release.
  const std::optional<bool> down = ReadDown(code);
  return down && latches.Poll(code, *down);
}

bool Joystick::IsDownIfActive(int code) const {
  return IsActive() && IsDown(code);
}

bool Joystick::IsTriggeredIfActive(int code) {
  return IsActive() && IsTriggered(code);
}

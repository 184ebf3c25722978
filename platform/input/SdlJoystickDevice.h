#pragma once

#include <mutex>
#include <vector>

#include "platform/input/JoystickDevice.h"

struct _SDL_Joystick;

namespace input {

// Joysticks through SDL2. Only SDL's joystick subsystem is started (never video, audio or
// signal handlers), on the first read. Axis readings within the dead zone of the centre read as
// the centre, so a pad that rests slightly off centre reports no direction.
class SdlJoystickDevice final : public JoystickDevice {
 public:
  // The dead zone in axis units of the 0 to 0xFFFF range, on each side of the centre.
  static constexpr uint32_t kDefaultDeadZone = 0x2000;

  explicit SdlJoystickDevice(uint32_t deadZone = kDefaultDeadZone);
  SdlJoystickDevice(const SdlJoystickDevice&) = delete;
  SdlJoystickDevice& operator=(const SdlJoystickDevice&) = delete;
  ~SdlJoystickDevice() override;

  std::optional<JoystickReading> Read(int id) override;

  // An SDL axis value (-32768 to 32767) on the 0 to 0xFFFF scale, snapped to the centre 0x8000
  // when it lies within deadZone of it.
  static uint32_t AxisPosition(int16_t value, uint32_t deadZone);

 private:
  bool Start();
  _SDL_Joystick* Opened(int id);

  std::mutex mutex;
  uint32_t deadZone;
  enum class State { NotStarted, Running, Unavailable } state = State::NotStarted;
  std::vector<_SDL_Joystick*> joysticks;  // by id; null when not open
};

}  // namespace input

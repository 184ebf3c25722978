#pragma once

#include <vector>

#include "platform/input/SdlJoystickDevice.h"

struct _SDL_Joystick;

namespace input {

// The joysticks through SDL2 (the joystick module). Only SDL's joystick subsystem is started
// (never video, audio or signal handlers), on the first read. One caller at a time.
class SdlJoysticks final : public JoystickDevice {
 public:
  explicit SdlJoysticks(uint32_t deadZone) : deadZone(deadZone) {}
  SdlJoysticks(const SdlJoysticks&) = delete;
  SdlJoysticks& operator=(const SdlJoysticks&) = delete;
  ~SdlJoysticks() override;

  std::optional<JoystickReading> Read(int id) override;

 private:
  bool Start();
  _SDL_Joystick* Opened(int id);

  uint32_t deadZone;
  enum class State { NotStarted, Running, Unavailable } state = State::NotStarted;
  std::vector<_SDL_Joystick*> joysticks;  // by id; null when not open
};

}  // namespace input

/*
 * Loads the joystick module on the first read and passes reads on to its device, all under one
 * lock.
 */
#include "platform/input/SdlJoystickDevice.h"

#include "platform/os/PlatformModule.h"

namespace input {

JoystickDevice& JoystickDevice::System() {
  static SdlJoystickDevice device;
  return device;
}

std::optional<JoystickReading> SdlJoystickDevice::Read(int id) {
  std::lock_guard lock(mutex);
  if (!opened) {
    // Set before the attempt, so a failed load is not tried again at every poll.
    opened = true;
    static os::ModuleOf<JoystickModule> module("libkvr_sdl_joystick.so", "joysticks");
    if (const JoystickModule* table = module.Get(nullptr)) joysticks = table->open(deadZone);
  }
  return joysticks ? joysticks->Read(id) : std::nullopt;
}

}  // namespace input

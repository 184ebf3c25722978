/*
 * Sets up the state behind an Input element. Both pollers take the shared input state at
 * construction, while the window binding is renewed by each Reset.
 */
#include "engine/commands/InputObject.h"

#include "engine/commands/InputDevices.h"
#include "engine/script/ScriptRuntime.h"

InputObject::InputObject()
    : keyboard(TheInputDevices().State()),
      joystick(TheInputDevices().Joystick(), TheInputDevices().State()) {
  Reset();
}

void InputObject::Reset() {
  keyboard.ResetTriggers();
  joystick.ResetTriggers();
  waitFunction_.clear();
  const input::WindowId window = TheInputDevices().MainWindowId();
  keyboard.SetWindow(window);
  joystick.SetWindow(window);
}

void InputObject::SetWaitFunction(const std::string& name) {
  if (name.empty()) {
    waitFunction_.clear();
    return;
  }
  // Loading comes first, so the name is kept only once Load has returned.
  Runtime().scripts.Load(name);
  waitFunction_ = name;
}

Script* InputObject::WaitFunction() {
  return waitFunction_.empty() ? nullptr : Runtime().scripts.TryLoad(waitFunction_);
}

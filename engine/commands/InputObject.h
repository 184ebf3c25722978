#pragma once

#include <string>

#include "engine/script/ScriptObject.h"
#include "pmx47/base/Joystick.h"
#include "pmx47/base/Keyboard.h"

class Script;

// The element of the Input value type: a keyboard-and-mouse poller and a joystick poller (the
// first joystick), both answering only while the main window is in the foreground, each with its
// own trigger latches; and the wait function, a script function that the input waits run at
// each poll instead of sleeping. Script thread only.
class InputObject final : public ScriptObject {
 public:
  InputObject();

  // Clears every latch, drops the wait function and binds both pollers to the main window.
  void Reset() override;

  // Ties the wait function to the script of that name (loading it when needed); an empty name
  // unties it.
  void SetWaitFunction(const std::string& name);
  // The wait function's script, or null. A script that the table has let go since is loaded
  // again by its name.
  Script* WaitFunction();

  Keyboard keyboard;
  Joystick joystick;

 private:
  std::string waitFunction_;
};

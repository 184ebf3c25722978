#pragma once

#include <cstdint>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

class InputObject;

// Command class 10: the keyboard, mouse buttons, wheel, cursor and first joystick, as waits that
// hold the script on their statement until an input happened, as queries, and as the key press
// and release queues that the main window's procedure fills; and the key assignment of the game
// actions. Argument 0 of the waits and queries is an Input element (their pollers and latches).
// The statement list (statements/Input.def) binds each statement to a handler below.
//
// While the input is blocked (a menu or a modal dialog of the window thread is open) queries
// answer false and waits stay on their statement, sleeping a poll's time between runs.
class InputCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  using HandlerTable = StatementHandlers<InputCommand>;
  static const HandlerTable& Handlers();
  template <auto H>
  static constexpr HandlerTable::Handler Bound();
  template <void (InputCommand::*H)(InputObject&)>
  static void WithInput(InputCommand& command);

  static bool Blocked();
  // The cursor lies in the main window's client area.
  static bool InClient(const InputObject& input);
  // Argument i as a key (0 to 255 polled; others never down or triggered).
  int32_t Key(size_t i) const { return GetIntArg(i); }
  // The keys of arguments 1 to the last, in order, until `test` answers true for one.
  template <typename Test>
  bool AnyKey(Test&& test) const;
  // The key of argument 1, the client key of argument 2 and the joystick code of argument 3,
  // each polled: true when one answers.
  template <typename Poll>
  bool PollAll(InputObject& input, Poll&& poll) const;
  // The keys of arguments 1 on, as AnyKey: the wheel codes read their flags, the others are
  // polled (held, or triggered) and count only with the cursor in the client area.
  bool AnyClientKey(InputObject& input, bool triggered) const;
  // A wait whose condition does not hold yet: runs the wait function, or sleeps one poll.
  void WaitStep(InputObject& input);
  // A wait while the input is blocked: stays, sleeping one poll.
  void BlockedWait();
  // Ends the statement with `result` (Stay re-runs it; Next goes on).
  void WaitUnless(bool done, InputObject& input);
  // Reads and clears a wheel flag for the key codes -1 (up) and -2 (down); false for others.
  static bool TakeWheel(int32_t key, bool& wheel);
  void Answer(bool status);

  // Waits.
  void WaitKeyTrigger(InputObject& input);
  void WaitKeyTriggerInClient(InputObject& input);
  void WaitJoystickTrigger(InputObject& input);
  void WaitAnyTrigger(InputObject& input);
  void WaitKeyUp(InputObject& input);
  void WaitKeyUpInClient(InputObject& input);
  void WaitKeyUpUnlessBlocked(InputObject& input);
  void WaitNotAllDown(InputObject& input);
  // Queries.
  void IsKeyDown(InputObject& input);
  void IsKeyDownInClient(InputObject& input);
  void IsJoystickDown(InputObject& input);
  void IsAnyDown(InputObject& input);
  void IsKeyTriggered(InputObject& input);
  void IsKeyTriggeredInClient(InputObject& input);
  void IsJoystickTriggered(InputObject& input);
  void IsAnyTriggered(InputObject& input);
  // The cursor.
  void GetMousePos();
  // Input.GetMousePos straight into the elements of its two int variables (ScriptRuntime's
  // direct form).
  static void GetMousePosDirect(void* const* elements);
  friend void InstallInputCommand();
  void SetMousePos();
  void GetMousePoint();
  void SetMousePoint();
  void MoveMouseTo(int32_t x, int32_t y);
  // The object and its wait function.
  void ResetInput(InputObject& input);
  void SetWaitFunction(InputObject& input);
  // The game actions' keys.
  void GetActionKey();
  void GetActionJoystick();
  void SetActionKey();
  void SetActionJoystick();
  // The queues.
  void PopKeyPress();
  void PopKeyRelease();
  void ClearKeyPresses();
  void ClearKeyReleases();
  void ClearKeyQueues();

  InputObject* input_ = nullptr;
};

// Registers the Input element type and installs the command of class 10. kvr and kvr-headless
// call it through InstallCommandClasses; tests of the class call it directly.
void InstallInputCommand();

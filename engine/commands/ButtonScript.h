#pragma once

#include <cstdint>
#include <string>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"
#include "pmx47/base/Point.h"

class ButtonObject;
struct ButtonRecord;

// Command class 21: button sets (the Button value type). Argument 0 of most statements is a
// Button element; a statement whose argument 0 is none does nothing. The statement list
// (statements/Button.def) binds each statement to a handler below.
class ButtonScript final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

  // The script that SetHookFunction named: loaded and kept, never run.
  const std::string& HookFunction() const { return hookFunction_; }

 private:
  using HandlerTable = StatementHandlers<ButtonScript>;
  static const HandlerTable& Handlers();
  template <auto H>
  static constexpr HandlerTable::Handler Bound();
  template <void (ButtonScript::*H)(ButtonObject&)>
  static void WithButtons(ButtonScript& command);

  // The button of argument i, range-checked against the set (a fatal range error).
  ButtonRecord& ButtonArg(ButtonObject& set, size_t i) const;
  // The index of argument 1 checked as argument 2 (the player may go on past the error); false
  // when it is out of range.
  bool CheckedIndex(const ButtonObject& set, int32_t& index) const;
  // Button.Poll's work on a set, from the statement or from its direct form.
  static void PollSet(ButtonObject& set);
  // PollSet reading the input (events and pointer) under the count of input::PollStamp given.
  static void PollReading(ButtonObject& set, uint64_t stamp);
  // Button.Poll straight from the element of its button variable (ScriptRuntime's direct form).
  static void PollDirect(void* const* elements);
  friend void InstallButtonScript();

  void AddButton(ButtonObject& set);
  void ResetButtons(ButtonObject& set);
  void ReleaseButtons();
  void ResetInput(ButtonObject& set);
  void Poll(ButtonObject& set);
  void SetHookFunction();
  void SetButtonEnabled(ButtonObject& set);
  void SetFixedFrame(ButtonObject& set);
  void IsButtonEnabled(ButtonObject& set);
  void HitTest(ButtonObject& set);
  void SetButtonSize(ButtonObject& set);
  void SetButtonPos(ButtonObject& set);
  void SetButtonSounds(ButtonObject& set);
  void SetNextKeys(ButtonObject& set);
  void SetPreviousKeys(ButtonObject& set);
  void SetDecideKeys(ButtonObject& set);
  void SetKeys(ButtonObject& set, int keySet);
  void GetButtonRect(ButtonObject& set);
  void GetButtonRectTo(ButtonObject& set);
  void SetEnabled(ButtonObject& set);
  void IsEnabled(ButtonObject& set);
  void SetButtonSprite(ButtonObject& set);
  void ClearEvents();
  void SetSelectable(ButtonObject& set);
  void IsSelectable(ButtonObject& set);
  void SetFocus(ButtonObject& set);

  ButtonObject* buttons_ = nullptr;
  std::string hookFunction_;
};

// Registers the Button element type and installs the command of class 21. kvr and kvr-headless
// call it through InstallCommandClasses; tests of the class call it directly.
void InstallButtonScript();

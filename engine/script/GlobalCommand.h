#pragma once

#include <array>
#include <cstdint>

#include "engine/script/Command.h"

// Command class 0: the core statements. Each statement is a handler in a table indexed by
// opcode; groups of statements register their handlers from their own source files
// (RegisterFlowStatements here; text, box, maths, array, scan and debug statements add theirs
// beside it). Opcodes without a handler answer Unhandled.
class GlobalCommand : public Command {
 public:
  using Handler = void (GlobalCommand::*)();
  static constexpr int32_t kOpcodeCount = 0x58;

  GlobalCommand();
  ExecuteResult Execute(Script& s) override;

  void SetHandler(int32_t opcode, Handler handler);

  // Flow and call statements.
  void If();
  void IfAny();
  void BoolIf();
  void JumpToLabel();
  void Return();
  void Jump();
  void Switch();
  void Pass();
  void Expression();
  void Sleep();
  void Call();
  void CallAt();
  void SwitchScript();
  void SwitchScriptAtLine();
  void PushResults();

 private:
  // Evaluates the statement's own expression; false when it gives no value.
  bool EvaluateCondition(ArgumentValue& value);
  void MoveBy(int64_t offset);
  void CallScript(const std::string& name, int32_t start, bool nameIsFirst);
  void SwitchTo(int32_t positionArg, bool byLine);

  std::array<Handler, kOpcodeCount> handlers_{};
};

void RegisterFlowStatements(GlobalCommand& command);

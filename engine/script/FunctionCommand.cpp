#include "engine/script/FunctionCommand.h"

#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/StatementState.h"

ExecuteResult FunctionCommand::Execute(Script& s) {
  Begin(s);
  switch (s.statements[s.current].opcode) {
    case spt::op::GetPosition:
      GetPosition();
      break;
    case spt::op::SetPosition:
      SetPosition();
      break;
    case spt::op::SetTextPositionTargets:
      SetTextPositionTargets();
      break;
    case spt::op::GetName:
      GetName();
      break;
    case spt::op::GetCaller:
      GetCaller();
      break;
    default:
      return ExecuteResult::Unhandled;
  }
  return result;
}

void FunctionCommand::GetPosition() {
  Runtime().stateStack.current.resultInt = position;
}

// The run loop goes on after statement k as after any statement (to k + 1 or by k's next); a k
// outside the statements is a runtime error, and k at the end ends the run.
void FunctionCommand::SetPosition() {
  const int32_t k = GetIntArg(0);
  if (!script->IsPosition(k))
    FatalRuntimeError(Msg(RuntimeMessage::PositionOutOfRange), script->name.c_str(), k);
  script->current = k;
  if (script->AtEnd()) result = ExecuteResult::Stay;
}

void FunctionCommand::SetTextPositionTargets() {
  Statements().textTargets.Set(GetIntVariableArg(0), GetIntElementArg(0),
                               GetVariableArg<spt::ValueType::String>(1), GetStringElementArg(1));
}

void FunctionCommand::GetName() {
  Runtime().stateStack.current.resultString = script->name;
}

void FunctionCommand::GetCaller() {
  const auto& stack = Runtime().callStack;
  StateRecord& r = Runtime().stateStack.current;
  if (stack.size() < 2 || !stack[stack.size() - 2]) {
    r.resultStatus = false;
    return;
  }
  const Script& caller = *stack[stack.size() - 2];
  SetIntArg(0, caller.current);
  SetStringArg(1, caller.name);
  r.resultStatus = true;
}

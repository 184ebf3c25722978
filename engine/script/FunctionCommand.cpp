#include "engine/script/FunctionCommand.h"

#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/StatementState.h"

const StatementHandlers<FunctionCommand>& FunctionCommand::Handlers() {
  static constexpr auto kTable = [] {
    StatementHandlers<FunctionCommand> table(spt::CommandClass::Function);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&FunctionCommand::handler>(opcode);
#include "engine/script/statements/Function.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult FunctionCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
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

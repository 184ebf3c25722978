/*
 * Carries out the flow and call statements: conditions, jumps, switches, returns, sleeps and moves
 * to other scripts. Execute picks the handler by opcode from the table, and the handler steers the
 * run loop through script->current and result. Jumps set the position themselves and answer Stay.
 * CallScript runs the callee within the statement, while SwitchTo records a pending script and
 * answers SwitchScript, so that the current runs unwind first.
 */
#include "engine/script/GlobalCommand.h"

#include <chrono>

#include "engine/script/ExpressionEvaluator.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"

const StatementHandlers<GlobalCommand>& GlobalCommand::Handlers() {
  static constexpr auto kTable = [] {
    StatementHandlers<GlobalCommand> table(spt::CommandClass::Global);
// Each entry of the included list expands to one Bind call, so a new statement needs an entry
// there and a handler of that name.
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&GlobalCommand::handler>(opcode);
#include "engine/script/statements/Global.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult GlobalCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

// ---- Conditions and jumps ---------------------------------------------------------------------

bool GlobalCommand::EvaluateCondition(ArgumentValue& value) {
  return ExpressionEvaluator::Evaluate(*script, value,
                                       script->statements[script->current].expression);
}

// The offset counts from the current statement: 1 is the one after it.
void GlobalCommand::MoveBy(int64_t offset) {
  script->MoveBy(offset);
  result = ExecuteResult::Stay;
}

namespace {

// The truth of a condition value; `anyBool` counts every non-zero bool byte as true.
bool ConditionTruth(const ArgumentValue& v, bool anyBool) {
  // A bool byte of 2 is false for If and true for IfAny; 0 and 1 read the same in both.
  if (const BoolCell* b = v.Element<spt::ValueType::Bool>())
    return anyBool ? b->Get() != 0 : b->Get() == 1;
  if (v.Is(spt::ValueType::Int)) return v.intValue != 0;
  if (v.Is(spt::ValueType::Float)) return v.floatValue != 0.0f;
  FatalRuntimeError("%s", Msg(RuntimeMessage::ConditionResult));
}

}  // namespace

// Running the form carries out its assignment, so after true the caller must not evaluate the
// expression again. False means that nothing was computed and the token list still has to run.
bool GlobalCommand::IntFormCondition(bool boolOnly, bool& truth) const {
  const Statement& st = script->statements[script->current];
  if (!st.expressionForm.Valid()) return false;
  const auto o = ExpressionEvaluator::RunIntForm(*script, st.expressionForm);
  if (!o.element) return false;
  truth = ExpressionEvaluator::IntFormTruth(o, boolOnly);
  return true;
}

void GlobalCommand::If() {
  bool truth = false;
  if (!IntFormCondition(false, truth)) {
    ArgumentValue v;
    EvaluateCondition(v);
    truth = ConditionTruth(v, false);
  }
  // A true condition enters the statement that follows; a false one takes the statement's own
  // move.
  MoveBy(truth ? 1 : script->statements[script->current].NextMove());
}

void GlobalCommand::IfAny() {
  bool truth = false;
  if (!IntFormCondition(false, truth)) {
    ArgumentValue v;
    EvaluateCondition(v);
    truth = ConditionTruth(v, true);
  }
  MoveBy(truth ? 1 : script->statements[script->current].NextMove());
}

// Reads the bool result only; a condition of another type counts as false.
void GlobalCommand::BoolIf() {
  bool truth = false;
  if (!IntFormCondition(true, truth)) {
    ArgumentValue v;
    EvaluateCondition(v);
    const BoolCell* b = v.Element<spt::ValueType::Bool>();
    // Without a bool element the pointer is null and the condition is false, where If would test a
    // number.
    truth = b && b->Get() != 0;
  }
  MoveBy(truth ? 1 : script->statements[script->current].NextMove());
}

void GlobalCommand::Jump() {
  MoveBy(script->statements[script->current].NextMove());
}

void GlobalCommand::Pass() {
  MoveBy(1);
}

void GlobalCommand::JumpToLabel() {
  const int32_t n = GetIndexArg(0, static_cast<int32_t>(script->labels.size()), 0);
  script->current = script->labels[n];  // checked at load
  result = ExecuteResult::Stay;
}

void GlobalCommand::Switch() {
  const ArgumentValue* a = Arg(0);
  // A missing or non-int argument gets this fixed key, so it goes to the fallback unless a case
  // has this very value.
  const int32_t key =
      a && a->Is(spt::ValueType::Int) ? a->intValue : static_cast<int32_t>(0x8FFFFFFF);
  const Statement& st = script->statements[script->current];
  int64_t fallback = st.NextMove();
  // The default may stand anywhere in the list: it is remembered and the search goes on. The first
  // equal value wins, and without a default the statement's own move is used.
  for (const CaseEntry& e : st.cases) {
    if (e.isDefault) {
      fallback = e.Move();
      continue;
    }
    if (e.value == key) {
      MoveBy(e.Move());
      return;
    }
  }
  MoveBy(fallback);
}

void GlobalCommand::Expression() {
  bool unused = false;
  // The form has already done its assignment here, and its truth is not needed.
  if (IntFormCondition(false, unused)) return;
  ArgumentValue v;
  EvaluateCondition(v);
}

// Uses the value that Begin evaluated; evaluating again would repeat the expression's effects.
// Other threads' changes are carried out while it sleeps.
void GlobalCommand::Sleep() {
  const int32_t ms = GetIntArg(0);
  if (ms > 0) Runtime().door.WaitFor(std::chrono::milliseconds(ms));
}

void GlobalCommand::Return() {
  // Without an argument the current result record is left as it is.
  if (arguments.empty()) {
    result = ExecuteResult::Return;
    return;
  }
  Runtime().stateStack.current.SetFromReturn(arguments[0]);
  result = ExecuteResult::Return;
}

void GlobalCommand::PushResults() {
  Runtime().stateStack.Push();
}

// ---- Calls and switches -----------------------------------------------------------------------

void GlobalCommand::CallScript(const std::string& calleeName, int32_t start, bool nameIsFirst) {
  ScriptRuntime& rt = Runtime();
  Script* callee = rt.scripts.Load(calleeName);
  // Position and arguments are kept in the Script itself, so entering one that is still running
  // would overwrite them.
  if (callee->depth != 0) FatalRuntimeError("%s", Msg(RuntimeMessage::RecursiveCall));
  if (!callee->IsPosition(start))
    FatalRuntimeError(Msg(RuntimeMessage::PositionOutOfRange), callee->name.c_str(), start);
  callee->BindCallArguments(arguments, nameIsFirst);
  callee->current = start;
  ExecuteResult r = RunNested(*callee);
  // The callee may be gone after this, so nothing below may use it.
  if (callee->unloadAfterCall) rt.scripts.Erase(callee);
  // A callee's Return ends the callee alone, and the caller goes on with its next statement. Other
  // answers, such as SwitchScript or Stop, pass through and reach the caller's run too.
  result = r == ExecuteResult::Return ? ExecuteResult::Next : r;
}

void GlobalCommand::Call() {
  CallScript(GetStringArg(0), 0, /*nameIsFirst=*/true);
}

// Argument 0 is the start position here and the name is formatted from argument 1, unlike Call,
// where the name comes first.
void GlobalCommand::CallAt() {
  const int32_t start = GetIntArg(0);
  const std::string calleeName = script->FormatString(1);
  CallScript(calleeName, start, /*nameIsFirst=*/false);
}

void GlobalCommand::SwitchTo(int32_t positionArg, bool byLine) {
  ScriptRuntime& rt = Runtime();
  const std::string targetName = script->FormatString(1);
  Script* target = rt.scripts.Load(targetName);
  int32_t position = positionArg;
  if (byLine) {
    position = 0;
    for (int32_t i = 0; i < target->StatementCount(); ++i) {
      if (target->statements[i].line >= positionArg) {
        position = i;
        break;
      }
    }
  }
  if (!target->IsPosition(position))
    FatalRuntimeError(Msg(RuntimeMessage::PositionOutOfRange), target->name.c_str(), position);
  // The target does not run yet; it is left here with its position for when the runs have unwound.
  rt.pendingScript = target;
  rt.pendingPosition = position;
  // Bound now, before the runs unwind and reset the locals that the arguments point into. The
  // records live until the next switch: reference parameters may point at their values.
  rt.switchArguments = arguments;
  target->BindSwitchArguments(rt.switchArguments);
  rt.debugger->AddRouteEntry(*script);
  result = ExecuteResult::SwitchScript;
}

void GlobalCommand::SwitchScript() {
  SwitchTo(GetIntArg(0), false);
}

void GlobalCommand::SwitchScriptAtLine() {
  SwitchTo(GetIntArg(0), true);
}

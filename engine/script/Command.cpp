/*
 * Prepares a statement's arguments, keeps them for statements that wait, and gives typed access to
 * them. Held arguments are stored in the script under the statement's index, so a repeated run
 * finds them instead of evaluating again. The setters write through element pointers into script
 * variables.
 */
#include "engine/script/Command.h"

#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"

void Command::BeginWithArguments(Script& s) {
  if (const auto* held = s.HeldArguments(index)) {
    evaluateArguments_ = false;
    // Both lists get the held values, so code that reads the script's own list sees the same
    // arguments.
    arguments = *held;
    s.arguments = *held;
    return;
  }
  evaluateArguments_ = true;
  if (s.EvaluateArguments())
    arguments = s.arguments;
  else
    arguments.clear();
}

void Command::SetEvaluateArguments(bool evaluate) {
  evaluateArguments_ = evaluate;
  // Before the first Begin there is no script to hold anything, so only the flag changes.
  if (!script) return;
  if (evaluate)
    script->ReleaseArguments(index);
  else
    script->HoldArguments(index, arguments);
}

ExecuteResult Command::RunNested(Script& callee) {
  Script* savedScript = script;
  const int32_t savedPosition = position;
  const int32_t savedIndex = index;
  const ExecuteResult savedResult = result;
  const bool savedEvaluate = evaluateArguments_;
  std::vector<ArgumentValue> savedArguments;
  // The nested run may use this same command object, whose Begin overwrites these fields. Swapping
  // moves no records, so pointers to computed values inside them stay valid.
  savedArguments.swap(arguments);
  const ExecuteResult r = callee.Run();
  arguments.swap(savedArguments);
  script = savedScript;
  position = savedPosition;
  index = savedIndex;
  result = savedResult;
  evaluateArguments_ = savedEvaluate;
  return r;
}

int32_t Command::GetIntArg(size_t i) const {
  const ArgumentValue* a = Arg(i);
  return a ? a->intValue : 0;
}

bool Command::GetBoolArg(size_t i) const {
  const ArgumentValue* a = Arg(i);
  return a && a->boolValue;
}

float Command::GetFloatArg(size_t i) const {
  const ArgumentValue* a = Arg(i);
  return a ? a->floatValue : 0.0f;
}

std::string Command::GetStringArg(size_t i) const {
  const ArgumentValue* a = Arg(i);
  return a ? a->stringValue : std::string();
}

int32_t Command::GetIntArgInRange(size_t i, int32_t max, int32_t min) const {
  const int32_t value = GetIntArg(i);
  // The upper bound is exclusive and comes first in the parameters: with max 4 and min 0, 3 passes
  // and 4 is an error.
  if (min <= value && value < max) return value;
  // The message counts arguments from 1.
  FatalRuntimeError(Msg(RuntimeMessage::ArgumentRange), static_cast<int>(i + 1), min, max, value);
}

Rect Command::GetRectArgs(size_t i) const {
  return Rect{GetIntArg(i), GetIntArg(i + 1), GetIntArg(i + 2), GetIntArg(i + 3)};
}

void Command::SetRectArgs(size_t i, const Rect& r) {
  // Each side is written separately, so an argument that is no Int element is skipped and the
  // others are still set.
  SetIntArg(i, r.left);
  SetIntArg(i + 1, r.top);
  SetIntArg(i + 2, r.right);
  SetIntArg(i + 3, r.bottom);
}

void Command::SetIntArg(size_t i, int32_t v) {
  if (int32_t* e = GetIntElementArg(i)) *e = v;
}

void Command::SetBoolArg(size_t i, bool v) {
  if (BoolCell* e = GetElementArg<spt::ValueType::Bool>(i)) e->Set(v ? 1 : 0);
}

void Command::SetFloatArg(size_t i, float v) {
  if (float* e = GetFloatElementArg(i)) *e = v;
}

void Command::SetStringArg(size_t i, const std::string& v) {
  if (std::string* e = GetStringElementArg(i)) *e = v;
}

void Command::SetRectArg(size_t i, const Rect& r) {
  if (Rect* e = GetRectArg(i)) *e = r;
}

void Command::SetPointArg(size_t i, const Point& p) {
  if (Point* e = GetPointArg(i)) *e = p;
}

ExecuteResult UnhandledCommand::Execute(Script& s) {
  // Begin still evaluates the arguments and records the position, though no handler runs.
  Begin(s);
  return ExecuteResult::Unhandled;
}

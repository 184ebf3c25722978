// GlobalCommand: random numbers, maths, choices, conversions, debug output and programs.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/script/GlobalCommand.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/StatementState.h"
#include "engine/script/TextToNumber.h"
#include "engine/script/statements/CommandStatements.h"
#include "platform/os/CodePage.h"
#include "pmx47/base/NumericCast.h"
#include "pmx47/base/Process.h"

namespace {

using VT = spt::ValueType;

// The text is converted once, on the first call, and the static string keeps the returned pointer
// valid afterwards. The format takes the maximum first and the minimum second, and Random passes
// its values in that order.
const char* RandomRangeMessage() {
  static const std::string text = os::Utf8ToCp932Lossy("引数の値が不正です Max = %d Min = %d");
  return text.c_str();
}

const char* ProgramFailedMessage() {
  static const std::string text = os::Utf8ToCp932Lossy("%s は実行できませんでした。");
  return text.c_str();
}

// How long one run of RunProgramWait waits for the program before the run loop goes round.
constexpr uint32_t kProgramPollMs = 100;

StateRecord& Registers() {
  return Runtime().stateStack.current;
}

// Two arguments equal in the type of the first (int, bool, float or string); false for another
// type.
bool SameValue(const ArgumentValue& a, const ArgumentValue& b) {
  // Only the type of the first argument is tested; the second is read through the same field
  // whatever its own type.
  if (a.Is(VT::Int)) return a.intValue == b.intValue;
  if (a.Is(VT::Bool)) return a.boolValue == b.boolValue;
  if (a.Is(VT::Float)) return a.floatValue == b.floatValue;
  if (a.Is(VT::String)) return a.stringValue == b.stringValue;
  return false;
}

// A float in general notation with 6 significant digits (as a default output stream writes it).
std::string FloatText(float f) {
  char buffer[64];
  // to_chars ignores the locale and writes no terminator, so the string is built from the range up
  // to end. Six digits turn 0.1f into "0.1" and 1234567.0f into "1.23457e+06".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(f),
                                 std::chars_format::general, 6);
  if (ec != std::errc()) return std::string();
  return std::string(buffer, end);
}

// Each bound has its own inclusive flag: 5 in the range 5 to 10 passes with lowInclusive set and
// fails without it. A float NaN fails either way, since its comparisons are false.
template <typename T>
bool InRangeOf(T v, T low, T high, bool lowInclusive, bool highInclusive) {
  const bool lowOk = lowInclusive ? v >= low : v > low;
  const bool highOk = highInclusive ? v <= high : v < high;
  return lowOk && highOk;
}

}  // namespace

// ---- Maths ------------------------------------------------------------------------------------

void GlobalCommand::Random() {
  // The script gives the maximum first, while Between takes the minimum first. Equal bounds pass
  // the check below.
  const int32_t max = GetIntArg(0);
  const int32_t min = GetIntArg(1);
  if (max < min) FatalRuntimeError(RandomRangeMessage(), max, min);
  Registers().resultInt = Statements().random.Between(min, max);
}

// One method serves a group of opcodes: the opcode of the current statement picks the function.
// The work is done in double and narrowed to float once at the end. Arguments outside a function's
// domain are not refused, so the square root of -1 stores a NaN.
void GlobalCommand::MathFunction() {
  const double x = GetFloatArg(0);
  double r = 0.0;
  switch (script->statements[position].opcode) {
    case spt::op::Sin:
      r = std::sin(x);
      break;
    case spt::op::Cos:
      r = std::cos(x);
      break;
    case spt::op::Tan:
      r = std::tan(x);
      break;
    case spt::op::Sqrt:
      r = std::sqrt(x);
      break;
    case spt::op::Pow:
      // Pow alone reads a second argument, the exponent.
      r = std::pow(x, static_cast<double>(GetFloatArg(1)));
      break;
    case spt::op::FAbs:
      r = std::fabs(x);
      break;
    case spt::op::ASin:
      r = std::asin(x);
      break;
    case spt::op::ACos:
      r = std::acos(x);
      break;
    // Any opcode without a case above is computed as an arc tangent, so a further function routed
    // here needs its own case.
    default:
      r = std::atan(x);
      break;
  }
  Registers().resultFloat = static_cast<float>(r);
}

// The most negative int has no positive counterpart and stays as it is.
void GlobalCommand::Abs() {
  const int32_t v = GetIntArg(0);
  // The minimum is tested before the minus because negating it would overflow a signed int, which
  // is undefined.
  Registers().resultInt = v < 0 && v != std::numeric_limits<int32_t>::min() ? -v : v;
}

// Comparisons use the values the arguments had when evaluated, not the variable after a write.
void GlobalCommand::Clamp() {
  const ArgumentValue* a = Arg(0);
  if (!a) return;
  if (a->Is(VT::Int)) {
    const int32_t v = a->intValue, low = GetIntArg(1), high = GetIntArg(2);
    // Both tests look at the original v, so with crossed bounds the upper one wins: v = 5, low =
    // 10, high = 3 writes 10 and then 3.
    if (v < low) SetIntArg(0, low);
    if (v > high) SetIntArg(0, high);
  } else if (a->Is(VT::Float)) {
    const float v = a->floatValue, low = GetFloatArg(1), high = GetFloatArg(2);
    if (low > v) SetFloatArg(0, low);
    if (high < v) SetFloatArg(0, high);
  }
}

// Raises the variable in argument 0 to argument 1 and leaves the result registers alone: 3 and 7
// write 7, while 7 and 3 write nothing. Types other than int and float are ignored.
void GlobalCommand::Max() {
  const ArgumentValue* a = Arg(0);
  if (!a) return;
  if (a->Is(VT::Int) && a->intValue < GetIntArg(1)) SetIntArg(0, GetIntArg(1));
  if (a->Is(VT::Float) && GetFloatArg(1) > a->floatValue) SetFloatArg(0, GetFloatArg(1));
}

// The mirror of Max: argument 0 is written only when argument 1 is smaller.
void GlobalCommand::Min() {
  const ArgumentValue* a = Arg(0);
  if (!a) return;
  if (a->Is(VT::Int) && GetIntArg(1) < a->intValue) SetIntArg(0, GetIntArg(1));
  if (a->Is(VT::Float) && GetFloatArg(1) < a->floatValue) SetFloatArg(0, GetFloatArg(1));
}

// ---- Choices ----------------------------------------------------------------------------------

void GlobalCommand::Select() {
  // Stands in for a missing argument, so that SameValue has two values to compare.
  static const ArgumentValue kEmpty;
  const ArgumentValue& a = Arg(0) ? *Arg(0) : kEmpty;
  const ArgumentValue& b = Arg(1) ? *Arg(1) : kEmpty;
  // Argument 2 is the answer when the first two are equal, argument 3 otherwise: 4, 4, 10, 20
  // gives 10.
  const size_t pick = SameValue(a, b) ? 2 : 3;
  StateRecord& r = Registers();
  // The opcode fixes the type of the answer and its register, independently of the type that was
  // compared.
  switch (script->statements[position].opcode) {
    case spt::op::SelectInt:
      r.resultInt = GetIntArg(pick);
      break;
    case spt::op::SelectBool:
      r.resultStatus = GetBoolArg(pick);
      break;
    case spt::op::SelectFloat:
      r.resultFloat = GetFloatArg(pick);
      break;
    default:
      r.resultString = GetStringArg(pick);
      break;
  }
}

void GlobalCommand::IsOneOf() {
  StateRecord& r = Registers();
  r.resultStatus = false;
  // Starting at 1 also protects arguments[0], which is not touched when the list is empty.
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (SameValue(arguments[0], arguments[i])) {
      r.resultStatus = true;
      return;
    }
  }
}

void GlobalCommand::InRange() {
  StateRecord& r = Registers();
  r.resultStatus = false;
  const ArgumentValue* a = Arg(0);
  if (!a) return;
  // Arguments 3 and 4 say whether the low and the high bound themselves count as inside.
  const bool lowInclusive = GetBoolArg(3), highInclusive = GetBoolArg(4);
  if (a->Is(VT::Int))
    r.resultStatus =
        InRangeOf(a->intValue, GetIntArg(1), GetIntArg(2), lowInclusive, highInclusive);
  else if (a->Is(VT::Float))
    r.resultStatus =
        InRangeOf(a->floatValue, GetFloatArg(1), GetFloatArg(2), lowInclusive, highInclusive);
}

// ---- Conversions ------------------------------------------------------------------------------

void GlobalCommand::ToInt() {
  StateRecord& r = Registers();
  // The zero stays for a missing argument and for any type other than float or string.
  r.resultInt = 0;
  const ArgumentValue* a = Arg(0);
  if (!a) return;
  if (a->Is(VT::Float)) r.resultInt = TruncateToInt32(a->floatValue);
  if (a->Is(VT::String)) r.resultInt = TextToInt(a->stringValue);
}

void GlobalCommand::ToFloat() {
  StateRecord& r = Registers();
  r.resultFloat = 0.0f;
  const ArgumentValue* a = Arg(0);
  if (!a) return;
  // A float holds 24 significant bits, so larger ints may be rounded: 16777217 becomes 16777216.
  if (a->Is(VT::Int)) r.resultFloat = static_cast<float>(a->intValue);
  if (a->Is(VT::String)) r.resultFloat = TextToFloat(a->stringValue);
}

void GlobalCommand::ToString() {
  StateRecord& r = Registers();
  // Cleared first, so a type without a conversion here yields an empty text and not the previous
  // result.
  r.resultString.clear();
  const ArgumentValue* a = Arg(0);
  if (!a) return;
  if (a->Is(VT::Int)) r.resultString = std::to_string(a->intValue);
  if (a->Is(VT::Float)) r.resultString = FloatText(a->floatValue);
}

// ---- Debug output -----------------------------------------------------------------------------

// With more arguments than the text the text is a format; alone it is passed on as it stands.
void GlobalCommand::LogMessage() {
  // Leaving here also skips the formatting work while debug output is off.
  if (!Statements().debugOutputEnabled) return;
  const std::string text = arguments.size() > 1 ? script->FormatString(0) : GetStringArg(0);
  Runtime().debugger->AddMessage(script->name, text, script->statements[position].line, 0);
}

void GlobalCommand::LogMessageLevel() {
  if (!Statements().debugOutputEnabled) return;
  const int32_t level = GetIntArg(0);
  // The level takes argument 0, so the text is argument 1 and counts as a format from three
  // arguments on.
  const std::string text = arguments.size() > 2 ? script->FormatString(1) : GetStringArg(1);
  Runtime().debugger->AddMessage(script->name, text, script->statements[position].line, level);
}

void GlobalCommand::BreakPoint() {
  Runtime().debugger->SetStepState(DebugStepState::Paused);
  Runtime().debugStepEnabled = true;
}

// ---- Programs ---------------------------------------------------------------------------------

namespace {

// Starts the program named by the formatted text; a program that cannot start is fatal.
std::unique_ptr<Process> StartProgram(Script& script) {
  const std::string program = script.FormatString(0);
  auto process = std::make_unique<Process>(*Statements().launcher);
  if (!process->Start(program, std::string(), std::string())) {
    // The fatal message has room for the program name only, so the reason is logged before it is
    // raised.
    LogRuntimeDetail(program, "cannot be started: " + process->Problem());
    FatalRuntimeError(ProgramFailedMessage(), program.c_str());
  }
  return process;
}

}  // namespace

void GlobalCommand::RunProgram() {
  // Does not wait for the program. Storing the new process releases the one held from an earlier
  // RunProgram.
  Statements().startedProgram = StartProgram(*script);
}

// Starts the program on the first run, then runs again (Stay) until it has ended.
void GlobalCommand::RunProgramWait() {
  StatementState& state = Statements();
  // While arguments are still to be evaluated this is a first run, so no wait is looked up.
  StatementState::Wait* wait = EvaluatesArguments() ? nullptr : state.FindWait(*script, position);
  if (!wait || !wait->process) {
    SetEvaluateArguments(false);
    // The right side of the assignment is evaluated first, so the program has been started before
    // the wait is entered.
    state.BeginWait(*script, position).process = StartProgram(*script);
    result = ExecuteResult::Stay;
    return;
  }
  // Blocks for at most kProgramPollMs, then Stay brings the statement back for another look.
  if (!wait->process->Wait(kProgramPollMs)) {
    result = ExecuteResult::Stay;
    return;
  }
  // Ending the wait and turning evaluation back on make the next execution of this statement, in a
  // loop for instance, start the program afresh.
  state.EndWait(*script, position);
  SetEvaluateArguments(true);
}

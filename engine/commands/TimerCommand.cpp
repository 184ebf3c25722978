/*
 * Runs stopwatches that are no more than a start tick kept in the script's own Timer value, so
 * nothing has to run between statements. Execute passes a statement to the handler table; a
 * handler either stores the current tick or measures from the stored one and leaves the answer in
 * the shared resultInt.
 */
#include "engine/commands/TimerCommand.h"

#include <cmath>

#include "engine/commands/ElementHandlers.h"
#include "engine/commands/StatementResults.h"
#include "engine/script/ScriptRuntime.h"

using statement::Results;

// Unsigned subtraction carries the difference over the wrap: from 2147483647 to -2147483648 is 1
// tick.
uint32_t ElapsedTicks(int32_t start, int32_t now) {
  return static_cast<uint32_t>(now) - static_cast<uint32_t>(start);
}

int32_t Progress(int32_t maximum, int32_t duration, uint32_t elapsed) {
  if (duration <= 0) return maximum;
  // With maximum 100 and duration 400, 100 ticks give 0.25 x 100 = 25; 500 ticks give 125, which
  // the next test caps at 100.
  const float value =
      static_cast<float>(maximum) / static_cast<float>(duration) * static_cast<float>(elapsed);
  if (static_cast<float>(maximum) <= value) return maximum;
  // Only a negative maximum falls this far; the cast needs a value inside the int range.
  if (value <= static_cast<float>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(std::trunc(value));
}

const StatementHandlers<TimerCommand>& TimerCommand::Handlers() {
  using Binder = ElementHandlers<TimerCommand, spt::ValueType::Timer>;
  // Built at compile time from the statement list, so an entry naming a handler this class lacks
  // does not compile.
  static constexpr auto kTable = [] {
    StatementHandlers<TimerCommand> table(spt::CommandClass::Timer);
#define KVR_STATEMENT(opcode, name, handler, ...) \
  table.Bind(opcode, Binder::Bound<&TimerCommand::handler>());
#include "engine/script/statements/Timer.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult TimerCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

void TimerCommand::StartTimer(TimerValue& timer) {
  timer.start = Runtime().Tick();
}

void TimerCommand::GetElapsed(TimerValue& timer) {
  Results().resultInt = static_cast<int32_t>(ElapsedTicks(timer.start, Runtime().Tick()));
}

void TimerCommand::GetProgress(TimerValue& timer) {
  Results().resultInt =
      Progress(GetIntArg(1), GetIntArg(2), ElapsedTicks(timer.start, Runtime().Tick()));
}

namespace {

TimerCommand gTimerCommand;

}  // namespace

void InstallTimerCommand() {
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Timer), &gTimerCommand);
}

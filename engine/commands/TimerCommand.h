#pragma once

#include <cstdint>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"
#include "engine/script/ValueTypes.h"

// Command class 8: stopwatches (the Timer value type: the engine tick at which it started). The
// statement list (statements/Timer.def) binds each statement to a handler below, which works on
// the Timer element of argument 0; without one the statement does nothing.
class TimerCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<TimerCommand>& Handlers();

  void StartTimer(TimerValue& timer);
  void GetElapsed(TimerValue& timer);
  void GetProgress(TimerValue& timer);
};

// Installs the command of class 8. kvr and kvr-headless call it through InstallCommandClasses;
// tests of the class call it directly.
void InstallTimerCommand();

// Milliseconds from start to now on the wrapping 32-bit tick.
uint32_t ElapsedTicks(int32_t start, int32_t now);
// maximum / duration x elapsed, truncated, rising to the maximum over the duration and staying
// there; a duration of 0 or less has already run out, so it gives the maximum.
int32_t Progress(int32_t maximum, int32_t duration, uint32_t elapsed);

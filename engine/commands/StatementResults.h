#pragma once

#include <string>

#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"

// What the data, system and registry statements share: the result registers they set and the
// runtime error the player may go on after.
namespace statement {

// The current record of the state stack: ResultInt, ResultStatus, ResultFloat, ResultString.
inline StateRecord& Results() {
  return Runtime().stateStack.current;
}

// Reports a runtime error; unless the player chose to go on, the engine ends.
inline void ContinueAfter(const std::string& text) {
  if (!ReportRuntimeErrorText(text)) FatalExit();
}

}  // namespace statement

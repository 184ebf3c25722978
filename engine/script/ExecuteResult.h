#pragma once

#include <cstdint>

// What a command's Execute (and a script run) answers; the run loop moves by it.
enum class ExecuteResult : int32_t {
  Unhandled = -1,
  Continue = 0,
  Next = 1,
  Return = 2,
  Stay = 3,
  Stop = 4,
  SwitchScript = 5,
  Interrupt = 6,
};

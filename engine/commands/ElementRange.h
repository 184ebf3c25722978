#pragma once

#include <cstdint>

#include "engine/script/Command.h"

// The release statements: resets the elements of argument 0's variable from that element up to
// `end` - 1; an end of 0, or one past the variable's last element, resets to the last. False
// when argument 0 is no element of a variable of that type.
template <spt::ValueType VT>
bool ResetElementRange(const Command& command, int32_t end) {
  auto* variable = command.GetVariableArg<VT>(0);
  const int32_t first = variable != nullptr ? variable->IndexOf(command.GetElementArg<VT>(0)) : -1;
  if (first < 0) return false;
  const auto count = static_cast<int32_t>(variable->elements.size());
  if (end <= 0 || end > count) end = count;
  for (int32_t i = first; i < end; ++i) {
    if (variable->elements[static_cast<size_t>(i)] != nullptr) {
      variable->elements[static_cast<size_t>(i)]->Reset();
    }
  }
  return true;
}

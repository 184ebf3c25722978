#pragma once

#include <cstdint>

#include "engine/script/ArgumentValue.h"

// The release statements of the list classes: the elements of the argument's variable from the
// argument's element up to, not including, element `end` are emptied. An end of 0, or past the
// variable, means up to its last element; an end at or before the argument's element empties
// nothing. False (nothing emptied) when the argument is not an element of a variable.
template <spt::ValueType VT, typename Empty>
bool ReleaseElements(const ArgumentValue* argument, int32_t end, Empty empty) {
  Variable<VT>* variable = argument != nullptr ? argument->VariableOf<VT>() : nullptr;
  const int32_t first = variable != nullptr ? variable->IndexOf(argument->Element<VT>()) : -1;
  if (first < 0) return false;
  const auto count = static_cast<int32_t>(variable->elements.size());
  if (end == 0 || end > count) end = count;
  for (int32_t i = first; i < end; ++i) {
    if (variable->elements[i] != nullptr) empty(*variable->elements[i]);
  }
  return true;
}

/*
 * Keeps an assignment within inclusive bounds; a refused value leaves the old one.
 */
#include "pmx47/graphics/AreaValue.h"

#include "pmx47/base/DebugOutput.h"

bool AreaValue::Assign(int32_t v) {
  if (min <= v && v <= max) {
    value = v;
    return true;
  }
  if (quiet == 0) DebugOutputText("AreaValue(ERR)...Area over\n");
  return false;
}

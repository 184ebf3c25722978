/*
 * Builds the engine's one set of levels on the first call, once even when threads race to it.
 */
#include "pmx47/sound/VolumeLevels.h"

VolumeLevels& TheVolumeLevels() {
  static VolumeLevels levels;
  return levels;
}

#include "engine/script/Script.h"
#include "pmx47/base/DataScrambler.h"

static_assert(DataScrambler::kHeaderMask == spt::kHeaderMask);

bool UnscrambleDataFile(uint8_t* data, size_t size) {
  // Its tables are built once; the operations are const.
  static const DataScrambler scrambler;
  return scrambler.UnscrambleImage(data, size);
}

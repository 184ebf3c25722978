#include "engine/script/Script.h"
#include "pmx47/base/DataScrambler.h"

static_assert(DataScrambler::kHeaderMask == spt::kHeaderMask);

bool UnscrambleDataFile(uint8_t* data, size_t size) {
  // Its tables are built with the program; the operations are const.
  static constexpr DataScrambler scrambler;
  return scrambler.UnscrambleImage(data, size);
}

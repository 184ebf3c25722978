#include "engine/script/Script.h"
#include "pmx47/base/DataScrambler.h"

bool UnscrambleDataFile(uint8_t* data, size_t size) {
  DataScrambler scrambler;
  return scrambler.UnscrambleImage(data, size);
}
static_assert(DataScrambler::kHeaderMask == spt::kHeaderMask);

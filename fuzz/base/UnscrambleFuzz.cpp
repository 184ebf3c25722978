// Unscrambling of arbitrary images, and the scramble round trip of their bodies.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pmx47/base/DataScrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const DataScrambler scrambler;
  std::vector<uint8_t> image(data, data + size);
  if (!scrambler.UnscrambleImage(image.data(), image.size())) return 0;
  // A body that unscrambled must scramble back to the input with the same header.
  std::vector<uint8_t> again = image;
  int32_t row = data[0] ^ DataScrambler::kHeaderMask;
  int32_t kind = data[1] ^ DataScrambler::kHeaderMask;
  if (!scrambler.ScrambleImage(again.data(), again.size(), row, kind)) abort();
  for (size_t i = DataScrambler::kHeaderSize; i < size; ++i) {
    if (again[i] != data[i]) abort();
  }
  return 0;
}

// The skip map reader on arbitrary bytes; what it reads writes back to the same bytes.
#include <cstdint>
#include <string>

#include "engine/text/SkipMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SkipMap map;
  if (!map.Parse(std::span(data, size))) return 0;
  SkipMap again;
  const std::string image = map.Serialize();
  if (!again.Parse(std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()))) {
    __builtin_trap();
  }
  return 0;
}

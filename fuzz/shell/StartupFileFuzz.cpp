// The start-up file reader on arbitrary bytes.
#include <cstdint>
#include <string>

#include "engine/shell/StartupFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartupFile file;
  std::string why;
  if (file.Parse(std::span(data, size), why)) {
    // Whatever was read is in range for the values the engine indexes with.
    if (file.displayMode < 0 || file.displayMode > 7) __builtin_trap();
  }
  return 0;
}

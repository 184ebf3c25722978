// A cursor file (static or animated) as a script loads it into a cursor slot; every pixel of
// what the reader accepted is read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/IconFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const auto image = kvr::ui::IconFile::ReadCursor({data, size}, &why);
  if (!image) return 0;
  uint32_t sum = static_cast<uint32_t>(image->hotX + image->hotY);
  for (uint32_t pixel : image->argb) sum += pixel;
  volatile uint32_t kept = sum;
  (void)kept;
  return 0;
}

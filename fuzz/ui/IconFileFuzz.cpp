// An icon file as a game's start-up file names it, read into the main window's 16 by 16 icon.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/IconFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  (void)kvr::ui::IconFile::Read({data, size}, 16, 16, &why);
  return 0;
}

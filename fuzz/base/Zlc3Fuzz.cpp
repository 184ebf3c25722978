// ZLC3 unpacking of a whole plain file, as File loads it with unpacking on.
#include <cstdint>

#include "fuzz/base/FuzzInputFile.h"
#include "pmx47/base/File.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteFuzzInput(data, size)) return 0;
  File file;
  file.SetExtra(2);
  if (file.LoadFile(FuzzInputPath(), /*unpack=*/true)) {
    // The data and the extra zero bytes after it must be readable.
    const uint8_t* bytes = file.GetData();
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < file.GetDataSize() + 2; i += 97)
      sum = static_cast<uint8_t>(sum + bytes[i]);
    (void)sum;
  }
  return 0;
}

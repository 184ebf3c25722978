// Pack archive directory and entry loads on arbitrary archive bytes.
#include <cstdint>
#include <string>

#include "fuzz/base/FuzzInputFile.h"
#include "pmx47/base/ArchiveIndex.h"
#include "pmx47/base/File.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteFuzzInput(data, size)) return 0;
  const std::string& archive = FuzzInputPath();
  File file;
  int32_t count = file.GetEntryCount(archive);
  // Every present entry by index (bounded, so that a huge count cannot make a run slow), both
  // packed and unpacked, then by its own name.
  for (int32_t i = 0; i < count && i < 64; ++i) {
    if (!file.LoadByIndex(archive, i, (i & 1) != 0)) continue;
    PackEntry entry = file.GetCurrentEntry();
    if (entry.HasValidName()) {
      std::string name(entry.Name());
      if (file.LoadByName(archive, name, true) && file.GetDataSize() > 0) {
        volatile uint8_t last = file.GetData()[file.GetDataSize() - 1];
        (void)last;
      }
    }
  }
  (void)file.LoadByName(archive, "missing.bmp", true);
  (void)file.LoadByIndex(archive, -1, true);
  return 0;
}

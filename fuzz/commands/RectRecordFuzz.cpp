// Rectangle record files loaded as data files (plain or ZLC3-packed): never more records than
// the data holds, and a plain file's records are its bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/base/FuzzInputFile.h"
#include "pmx47/base/ByteCursor.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/TextUtil.h"

// The input goes to a file, is loaded by name through the data folder, and the resulting
// rectangles are compared with the raw bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteFuzzInput(data, size)) return 0;
  const std::string& path = FuzzInputPath();
  GameSystem system;
  system.dataFolders.dataFolder = GetFolderPart(path);
  // This marker must survive as the first element, which shows that loading appends instead of
  // replacing.
  std::vector<Rect> rects = {Rect(1, 2, 3, 4)};
  if (!system.LoadRecordFile(rects, path.substr(FindFileNameOffset(path)))) return 0;
  if (rects.empty() || rects[0] != Rect(1, 2, 3, 4)) __builtin_trap();
  // Packed bytes are not the records themselves, so only the marker check applies to them.
  const bool packed = size >= 4 && std::memcmp(data, "ZLC3", 4) == 0;
  if (packed) return 0;
  const size_t records = rects.size() - 1;
  // Testing for four bytes first keeps size - 4 from wrapping. A 36-byte file allows (36 - 4) / 16
  // = 2 records.
  if (records > 0 && (size < 4 || records > (size - 4) / 16)) __builtin_trap();
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* at = data + 4 + 16 * i;
    const Rect expected(static_cast<int32_t>(ByteCursor::LoadU32(at)),
                        static_cast<int32_t>(ByteCursor::LoadU32(at + 4)),
                        static_cast<int32_t>(ByteCursor::LoadU32(at + 8)),
                        static_cast<int32_t>(ByteCursor::LoadU32(at + 12)));
    if (rects[i + 1] != expected) __builtin_trap();
  }
  return 0;
}

// Feeds arbitrary bytes to the BMP reader, then walks every row of whatever it accepted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pmx47/graphics/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bitmap bitmap;
  if (!bitmap.SetFileImage(std::vector<uint8_t>(data, data + size))) {
    return 0;
  }
  Bitmap copy;
  if (copy.Clone(bitmap) && copy.Lock(Rect())) {
    uint32_t sum = 0;
    for (int32_t y = 0; y < copy.Height(); ++y) {
      const uint8_t* row = copy.GetLock().RectRow(y);
      for (int32_t i = 0; i < copy.RowBytes(); ++i) {
        sum += row[i];
      }
    }
    (void)copy.Unlock();
    (void)sum;
  }
  (void)bitmap.RotatePalette(3);
  (void)bitmap.FlipVertical();
  return 0;
}

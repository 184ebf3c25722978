// Seeds of the graphics library's fuzz targets: BMP files of every depth written by Bitmap.
#include <cstring>
#include <string>
#include <vector>

#include "pmx47/graphics/Bitmap.h"
#include "tools/seeds/FuzzSeeds.h"

KVR_FUZZ_SEEDS(fuzz_bmp) {
  for (int32_t bits : {8, 16, 24, 32}) {
    Bitmap bitmap;
    if (!bitmap.Create(5, 3, bits, 16)) {
      continue;
    }
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
      std::memset(bitmap.Row(y), 17 * (y + 1), static_cast<size_t>(bitmap.RowBytes()));
    }
    std::vector<uint8_t> file = bitmap.FileImage();
    seeds.Add("depth" + std::to_string(bits), file);
    // The same picture stored top to bottom.
    WriteLe32(file.data() + bmp::kHeight, static_cast<uint32_t>(-bitmap.Height()));
    seeds.Add("depth" + std::to_string(bits) + "-top-down", file);
  }
}

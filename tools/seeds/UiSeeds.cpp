// Seeds of the window layer's fuzz targets: cursor files of every colour depth, one with several
// pictures, and an animated one.
#include <string>
#include <vector>

#include "tools/CursorFileWriter.h"
#include "tools/seeds/FuzzSeeds.h"

KVR_FUZZ_SEEDS(fuzz_cursor_file) {
  kvr::tools::CursorPictureSpec picture;
  picture.width = 5;
  picture.height = 3;
  picture.hotX = 2;
  picture.hotY = 1;
  picture.argb = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0x00000000,
                  0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF,
                  0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0x00000000};
  for (uint16_t bits : {1, 4, 8, 24, 32}) {
    picture.bits = bits;
    seeds.Add("depth" + std::to_string(bits), kvr::tools::WriteCursorFile({picture}));
  }
  kvr::tools::CursorPictureSpec big = picture;
  big.width = 32;
  big.height = 32;
  big.argb.assign(32 * 32, 0x80FF8000);
  seeds.Add("two-pictures", kvr::tools::WriteCursorFile({picture, big}));
  seeds.Add("animated", kvr::tools::WriteAnimatedCursorFile({picture, big}, 6));
}

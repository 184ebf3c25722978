// Seeds of the picture loader, the animation trailer parser and the icon file reader.
#include <vector>

#include "platform/video/PngWriter.h"
#include "pmx47/graphics/Bitmap.h"
#include "tools/AnimationTrailerWriter.h"
#include "tools/IconFileWriter.h"
#include "tools/seeds/FuzzSeeds.h"

namespace kvr::tools {

namespace {

std::vector<uint8_t> SmallPng(uint32_t w, uint32_t h, bool alpha) {
  // Widened before multiplying, so that the size is not computed in 32 bits. Each channel is 0x80,
  // alpha included.
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4, 0x80);
  std::vector<uint8_t> png;
  (void)video::PngWriter::Encode(w, h, static_cast<int32_t>(w * 4), bgra.data(), alpha, &png);
  return png;
}

std::vector<uint8_t> SmallBmp() {
  // Three pixels of 24 bits take 9 bytes, and BMP rows are padded to a multiple of four, so each
  // row ends in 3 bytes of padding.
  Bitmap bitmap;
  (void)bitmap.Create(3, 2, 24);
  return bitmap.FileImage();
}

}  // namespace

KVR_FUZZ_SEEDS(fuzz_picture_loader) {
  seeds.Add("png-alpha", SmallPng(5, 3, true));
  seeds.Add("png-opaque", SmallPng(2, 7, false));
  // Two frames of 4 by 4 side by side fill the 8 by 4 picture.
  seeds.Add("png-trailer",
            AppendAnimationTrailer(SmallPng(8, 4, true), 4, 4, SheetFrames(2, 2, 4, 4, 100)));
  seeds.Add("bmp", SmallBmp());
}

KVR_FUZZ_SEEDS(fuzz_animation) {
  // The bytes before the trailer are no picture, so this input exercises the trailer alone.
  seeds.Add("three-frames", AppendAnimationTrailer({1, 2, 3}, 16, 8, SheetFrames(3, 3, 16, 8, 50)));
  seeds.Add("no-frames", AppendAnimationTrailer({}, 0, 0, {}));
  // Six frames of one pixel, three to a row, cover the 3 by 2 bitmap exactly.
  seeds.Add("bmp-trailer", AppendAnimationTrailer(SmallBmp(), 1, 1, SheetFrames(6, 3, 1, 1, 10)));
}

KVR_FUZZ_SEEDS(fuzz_icon_file) {
  const auto picture = [](int32_t side, int32_t bitCount) {
    std::vector<uint32_t> argb(static_cast<size_t>(side) * side, 0xFF2040C0u);
    // Needs a side of at least 1, or there is no first pixel to write.
    argb[0] = 0;  // one transparent pixel
    return IconPicture{side, side, bitCount, argb};
  };
  seeds.Add("sizes", WriteIconFile({picture(16, 32), picture(32, 24), picture(48, 4)}));
  seeds.Add("png", WriteIconFile({picture(24, 0)}));
  // Seven pixels of 4 bits are 28 bits, so a row ends in the middle of a byte before its padding.
  seeds.Add("one-4-bit", WriteIconFile({picture(7, 4)}));
}

}  // namespace kvr::tools

/*
 * Copies top-down ARGB pixels into a bottom-up 32-bit bitmap and returns its file bytes, followed
 * by an animation trailer when there are frames.
 */
#include "tools/BmpPictureWriter.h"

#include "pmx47/graphics/Bitmap.h"

namespace kvr::tools {

std::vector<uint8_t> WriteBmpPicture(uint32_t width, uint32_t height,
                                     const std::vector<uint32_t>& argb, int32_t frameWidth,
                                     int32_t frameHeight,
                                     const std::vector<AnimationFrameSpec>& frames) {
  Bitmap bitmap;
  // Widening before the multiplication keeps a large width times height from wrapping in 32 bits.
  if (argb.size() != static_cast<size_t>(width) * height ||
      !bitmap.Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 32, 0)) {
    return {};
  }
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are kept bottom-up, as the file stores them.
    uint8_t* row = bitmap.Pixels() + static_cast<size_t>(height - 1 - y) * bitmap.Stride();
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        // The lowest byte goes first, giving blue, green, red, alpha: 0x80FF0000 is stored as 00
        // 00 FF 80.
        row[x * 4 + c] = static_cast<uint8_t>(argb[y * width + x] >> (8 * c));
      }
    }
  }
  std::vector<uint8_t> file = bitmap.FileImage();
  if (frames.empty()) return file;
  return AppendAnimationTrailer(std::move(file), frameWidth, frameHeight, frames);
}

}  // namespace kvr::tools

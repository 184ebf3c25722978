#pragma once

#include <cstdint>
#include <vector>

#include "tools/AnimationTrailerWriter.h"

namespace kvr::tools {

// A 32-bit BMP file of a picture given as ARGB pixels, top row first; with frames, followed by
// their animation trailer. Both drawing modes of the engine read it. Empty when the size does
// not match the pixels.
std::vector<uint8_t> WriteBmpPicture(uint32_t width, uint32_t height,
                                     const std::vector<uint32_t>& argb, int32_t frameWidth = 0,
                                     int32_t frameHeight = 0,
                                     const std::vector<AnimationFrameSpec>& frames = {});

}  // namespace kvr::tools

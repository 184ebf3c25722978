#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvr::tools {

// One frame of an "ANIMV450" animation trailer as a tool describes it.
struct AnimationFrameSpec {
  uint16_t time = 0;
  int16_t offsetX = 0;
  int16_t offsetY = 0;
  uint16_t sourceX = 0;
  uint16_t sourceY = 0;
  int32_t integer = 0;
  int32_t flag = 0;
  float real = 0;
  std::string text;  // Shift-JIS, at most 64 bytes
};

// Appends an animation trailer to picture data: the 88-byte frame records, frame width,
// height, frame count and the magic "ANIMV450".
std::vector<uint8_t> AppendAnimationTrailer(std::vector<uint8_t> picture, int32_t frameWidth,
                                            int32_t frameHeight,
                                            const std::vector<AnimationFrameSpec>& frames);

// Frames of a sheet: `count` cells of frameWidth by frameHeight, left to right and then top to
// bottom in a sheet `columns` cells wide, each shown for `time` milliseconds.
std::vector<AnimationFrameSpec> SheetFrames(int32_t count, int32_t columns, int32_t frameWidth,
                                            int32_t frameHeight, uint16_t time);

}  // namespace kvr::tools

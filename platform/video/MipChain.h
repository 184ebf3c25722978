#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/video/PixelStore.h"
#include "platform/video/VideoTypes.h"

namespace video {

// The smaller levels of a mipmapped texture whose channels are bytes (A8, A8R8G8B8, X8R8G8B8),
// kept on the processor so that a change of a few pixels of level 0 remakes only the pixels
// above them in each level: a glyph atlas changes by one character at a time, and remaking its
// whole chain each time costs the driver milliseconds. Each pixel of level k is the rounded
// average of the 2 x 2 pixels below it in level k - 1, channel by channel (a level one pixel
// wide or high averages the pixels it has).
class MipChain {
 public:
  // Whether the format's channels are bytes.
  static bool Handles(Format format);

  // Levels 1 and up of a level 0 of that format and size, all zero (as a new texture is).
  MipChain(Format format, uint32_t width, uint32_t height);

  // Number of levels above level 0.
  int32_t Levels() const { return static_cast<int32_t>(levels_.size()); }
  uint32_t Width(int32_t level) const;
  uint32_t Height(int32_t level) const;
  // Rows of level k (1 and up), tightly packed.
  const uint8_t* Pixels(int32_t level) const { return levels_[level - 1].data(); }
  // True while no level has been remade since the chain was made (all still zero).
  bool StillZero() const { return levels_.empty() || levels_.front().StillZero(); }

  // Called once a level's rectangle has been remade: the level, the rectangle and its first
  // pixel (rows of Width(level) pixels).
  using Changed = std::function<void(int32_t level, const PixelRect& rect, const uint8_t* first)>;
  // Remakes what lies above `rect` of level 0 in every level, in order.
  void Remake(const PixelStore& level0, const PixelRect& rect, const Changed& changed);

 private:
  int32_t bytes_;
  uint32_t width_;
  uint32_t height_;
  std::vector<PixelStore> levels_;
};

}  // namespace video

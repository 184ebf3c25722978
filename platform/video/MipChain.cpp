#include "platform/video/MipChain.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace video {

namespace {

uint32_t Half(uint32_t size) {
  return std::max<uint32_t>(1, size / 2);
}

// The rectangle of the next level above `rect`: halved outwards, cut to the level.
PixelRect Above(const PixelRect& rect, uint32_t width, uint32_t height) {
  return {rect.left / 2, rect.top / 2,
          std::min<int32_t>((rect.right + 1) / 2, static_cast<int32_t>(width)),
          std::min<int32_t>((rect.bottom + 1) / 2, static_cast<int32_t>(height))};
}

}  // namespace

bool MipChain::Handles(Format format) {
  return format == Format::kA8 || format == Format::kA8R8G8B8 || format == Format::kX8R8G8B8;
}

MipChain::MipChain(Format format, uint32_t width, uint32_t height)
    : bytes_(BytesPerPixel(format)), width_(width), height_(height) {
  for (uint32_t w = width, h = height; w > 1 || h > 1;) {
    w = Half(w);
    h = Half(h);
    std::optional<PixelStore> level = PixelStore::Create(format, w, h);
    if (!level) std::abort();  // as a std::vector of the size would end the process
    levels_.push_back(std::move(*level));
  }
}

uint32_t MipChain::Width(int32_t level) const {
  return std::max<uint32_t>(1, width_ >> level);
}

uint32_t MipChain::Height(int32_t level) const {
  return std::max<uint32_t>(1, height_ >> level);
}

void MipChain::Remake(const PixelStore& level0, const PixelRect& rect, const Changed& changed) {
  PixelRect below = rect;
  for (int32_t level = 1; level <= Levels(); ++level) {
    const uint32_t belowWidth = Width(level - 1), belowHeight = Height(level - 1);
    const auto row = [&](uint32_t y) -> const uint8_t* {
      return level == 1 ? level0.Row(y)
                        : Pixels(level - 1) + static_cast<size_t>(y) * belowWidth * bytes_;
    };
    const uint32_t width = Width(level);
    const PixelRect area = Above(below, width, Height(level));
    // A change only in a last odd row or column of a level reaches no pixel above it.
    if (area.IsEmpty()) return;
    uint8_t* out = levels_[level - 1].data();
    for (int32_t y = area.top; y < area.bottom; ++y) {
      const uint8_t* top = row(std::min<uint32_t>(2 * y, belowHeight - 1));
      const uint8_t* bottom = row(std::min<uint32_t>(2 * y + 1, belowHeight - 1));
      uint8_t* to = out + (static_cast<size_t>(y) * width + area.left) * bytes_;
      for (int32_t x = area.left; x < area.right; ++x) {
        const size_t left = std::min<uint32_t>(2 * x, belowWidth - 1) * bytes_;
        const size_t right = std::min<uint32_t>(2 * x + 1, belowWidth - 1) * bytes_;
        for (int32_t c = 0; c < bytes_; ++c) {
          *to++ = static_cast<uint8_t>(
              (top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c] + 2) / 4);
        }
      }
    }
    changed(level, area, out + (static_cast<size_t>(area.top) * width + area.left) * bytes_);
    below = area;
  }
}

}  // namespace video

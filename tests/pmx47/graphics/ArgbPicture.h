#pragma once

// Pictures made by tests from 32-bit ARGB pixels and loaded into textures as a file would be.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/video/PngWriter.h"
#include "pmx47/graphics/DGraphics.h"
#include "pmx47/graphics/Texture.h"

namespace graphics_testing {

inline void LoadArgbPicture(DGraphics& graphics, Texture* texture, uint32_t w, uint32_t h,
                            const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> bgra(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    for (int c = 0; c < 4; ++c) bgra[i * 4 + c] = static_cast<uint8_t>(argb[i] >> (8 * c));
  }
  std::vector<uint8_t> png;
  ASSERT_TRUE(video::PngWriter::Encode(w, h, static_cast<int32_t>(w * 4), bgra.data(), true, &png));
  ASSERT_TRUE(graphics.LoadTextureFromMemory(texture, png.data(), png.size(), video::Pool::kManaged,
                                             0, video::Format::kA8R8G8B8));
}

// The same from a function of the pixel position.
inline void LoadArgbPicture(DGraphics& graphics, Texture* texture, uint32_t w, uint32_t h,
                            const std::function<uint32_t(uint32_t, uint32_t)>& pixel) {
  std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) argb[static_cast<size_t>(y) * w + x] = pixel(x, y);
  }
  LoadArgbPicture(graphics, texture, w, h, argb);
}

}  // namespace graphics_testing

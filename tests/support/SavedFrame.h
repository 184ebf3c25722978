#pragma once

// Reading a frame that a run saved as a PNG file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/video/PictureDecoder.h"

namespace savedframe {

// A saved frame: pixels 0xRRGGBB, rows top to bottom.
struct SavedFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int32_t x, int32_t y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

inline SavedFrame ReadFrame(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  std::string why;
  const auto picture = video::PictureDecoder::Decode(png.data(), png.size(), &why);
  SavedFrame frame;
  if (!picture) {
    ADD_FAILURE() << path << ": " << why;
    return frame;
  }
  frame.width = static_cast<int32_t>(picture->width);
  frame.height = static_cast<int32_t>(picture->height);
  for (size_t i = 0; i + 3 < picture->pixels.size(); i += 4) {
    const uint8_t* p = picture->pixels.data() + i;  // B, G, R, A
    frame.rgb.push_back(static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
                        p[0]);
  }
  return frame;
}

}  // namespace savedframe

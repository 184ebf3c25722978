#pragma once

// The pictures that docs/game-files.md's button example asks its reader to paint: for each of
// "yes" and "no", three cells of 200 by 48 side by side, each cell one colour.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/BmpPictureWriter.h"
#include "tools/HostFiles.h"

namespace buttonexample {

constexpr int32_t kCellWidth = 200;
constexpr int32_t kCellHeight = 48;
// Normal, under the pointer, pressed (0xRRGGBB).
constexpr std::array<uint32_t, 3> kYesColours = {0x2060A0, 0x40A0E0, 0x103060};
constexpr std::array<uint32_t, 3> kNoColours = {0xA04020, 0xE08040, 0x602010};
// Where the example's script puts the buttons.
constexpr int32_t kYesLeft = 220, kYesTop = 180, kNoLeft = 220, kNoTop = 260;

inline std::vector<uint8_t> Cells(const std::array<uint32_t, 3>& colours) {
  std::vector<uint32_t> argb(3 * kCellWidth * kCellHeight);
  for (int32_t y = 0; y < kCellHeight; ++y) {
    for (int32_t x = 0; x < 3 * kCellWidth; ++x) {
      argb[static_cast<size_t>(y * 3 * kCellWidth + x)] = 0xFF000000u | colours[x / kCellWidth];
    }
  }
  return kvr::tools::WriteBmpPicture(3 * kCellWidth, kCellHeight, argb);
}

inline void PaintPictures(const std::filesystem::path& folder) {
  ASSERT_TRUE(
      kvr::tools::HostFiles::Write((folder / "yes-cells.bmp").string(), Cells(kYesColours)));
  ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / "no-cells.bmp").string(), Cells(kNoColours)));
}

}  // namespace buttonexample

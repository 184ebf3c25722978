#pragma once

// The pictures and cursor files that docs/point-and-click.md asks its reader to make, each
// picture one colour a cell, and the places its script puts them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/BmpPictureWriter.h"
#include "tools/CursorFileWriter.h"
#include "tools/HostFiles.h"

namespace pointandclick {

// 0xRRGGBB.
constexpr uint32_t kRoomColour = 0x304858;
constexpr uint32_t kBarColour = 0x202020;
constexpr std::array<uint32_t, 2> kDoorColours = {0x804020, 0xC06030};  // plain, lit
constexpr std::array<uint32_t, 2> kKeyColours = {0xC0A000, 0xFFE040};
// The cursors' top-left quarters, and their hot spots.
constexpr uint32_t kArrowColour = 0xFFFFFF, kHandColour = 0xFFE040;
constexpr int32_t kArrowHotX = 0, kArrowHotY = 0, kHandHotX = 8, kHandHotY = 2;

// Where the script puts the door and the key, and the bar's first place.
constexpr int32_t kDoorLeft = 440, kDoorTop = 100, kDoorWidth = 120, kDoorHeight = 240;
constexpr int32_t kKeyLeft = 120, kKeyTop = 300, kKeySide = 48;
constexpr int32_t kFirstPlaceLeft = 16, kFirstPlaceTop = 416;

// A picture of `cells` cells side by side, each one colour.
inline std::vector<uint8_t> Cells(int32_t width, int32_t height,
                                  const std::vector<uint32_t>& colours) {
  const auto columns = static_cast<int32_t>(colours.size()) * width;
  std::vector<uint32_t> argb(static_cast<size_t>(columns * height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < columns; ++x) {
      argb[static_cast<size_t>(y * columns + x)] = 0xFF000000u | colours[x / width];
    }
  }
  return kvr::tools::WriteBmpPicture(static_cast<uint32_t>(columns), static_cast<uint32_t>(height),
                                     argb);
}

// A 32 by 32 cursor whose top-left quarter is one colour, the rest clear.
inline std::vector<uint8_t> Cursor(uint32_t colour, int32_t hotX, int32_t hotY) {
  kvr::tools::CursorPictureSpec p;
  p.width = 32;
  p.height = 32;
  p.hotX = static_cast<uint16_t>(hotX);
  p.hotY = static_cast<uint16_t>(hotY);
  p.argb.assign(32 * 32, 0);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) p.argb[y * 32 + x] = 0xFF000000u | colour;
  }
  return kvr::tools::WriteCursorFile({p});
}

inline void PaintPictures(const std::filesystem::path& folder) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } files[] = {
      {"room.bmp", Cells(640, 400, {kRoomColour})},
      {"bar.bmp", Cells(640, 80, {kBarColour})},
      {"door-cells.bmp", Cells(kDoorWidth, kDoorHeight, {kDoorColours[0], kDoorColours[1]})},
      {"key-cells.bmp", Cells(kKeySide, kKeySide, {kKeyColours[0], kKeyColours[1]})},
      {"arrow.cur", Cursor(kArrowColour, kArrowHotX, kArrowHotY)},
      {"hand.cur", Cursor(kHandColour, kHandHotX, kHandHotY)},
  };
  for (const auto& f : files) {
    ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / f.name).string(), f.bytes)) << f.name;
  }
}

}  // namespace pointandclick

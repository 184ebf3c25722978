#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/ui/WindowHost.h"

namespace kvr::ui {

// Reads an icon file (".ico": a directory of pictures of several sizes, each a BMP image with
// its transparency mask or a PNG image) into one picture of the size a window wants. The entry
// of that size is taken, else the smallest larger one, else the largest (the most colours among
// equal sizes), and scaled to the size by the nearest pixel. The file is game data: every size,
// offset and count is checked against the bytes there are.
class IconFile {
 public:
  // Entries larger than this on a side are not read.
  static constexpr int32_t kMaxSide = 256;

  // The side of the standard mouse pointer that cursors are scaled to.
  static constexpr int32_t kCursorSide = 32;

  // The picture, or nothing with the reason in `why`.
  static std::optional<IconImage> Read(std::span<const uint8_t> file, int32_t width, int32_t height,
                                       std::string* why);
  // A cursor file (".cur": the same directory, with a hot spot for each picture) or the first
  // frame of an animated cursor (".ani", a RIFF "ACON" file whose frames are such files), at the
  // standard pointer size, the hot spot scaled with the picture.
  static std::optional<CursorImage> ReadCursor(std::span<const uint8_t> file, std::string* why);
};

}  // namespace kvr::ui

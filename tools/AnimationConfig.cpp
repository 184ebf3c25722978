#include "tools/AnimationConfig.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/video/PictureDecoder.h"
#include "pmx47/graphics/Animation.h"
#include "pmx47/graphics/Bitmap.h"
#include "tools/AnimationTrailerWriter.h"

namespace kvr::tools {
namespace {

using Kind = ConfigKey::Kind;

// Cell positions are stored in 16 bits.
constexpr int64_t kLargestSide = 65535;
constexpr size_t kMostFrames = 4096;

// The minimum of 1 for sides and columns matters to ReadFrames, which divides by the frame width
// and by the columns.
constexpr ConfigKey kKeys[] = {
    {.name = "frame-width",
     .kind = Kind::kInt,
     .min = 1,
     .max = kLargestSide,
     .meaning = "width of one frame's cell in pixels (needed)"},
    {.name = "frame-height",
     .kind = Kind::kInt,
     .min = 1,
     .max = kLargestSide,
     .meaning = "height of one frame's cell in pixels (needed)"},
    {.name = "frames",
     .kind = Kind::kInt,
     .min = 1,
     .max = kMostFrames,
     .meaning = "number of frames (needed); a button takes 3: normal, under the pointer, pressed"},
    {.name = "columns",
     .kind = Kind::kInt,
     .min = 1,
     .max = kMostFrames,
     .meaning = "cells in a row of the picture: frames run left to right, then row by row "
                "(default: as many as the picture's width holds)"},
    {.name = "times",
     .kind = Kind::kIntList,
     .min = 0,
     .max = 65535,
     .maxCount = kMostFrames,
     .meaning = "milliseconds each frame stays while the animation plays: one value for every "
                "frame, or one per frame (default 100)"},
};

struct Size {
  int64_t width = 0;
  int64_t height = 0;
};

// The picture's size as the engine's readers see it; none with why when it does not read.
std::optional<Size> PictureSize(const std::vector<uint8_t>& picture, std::string& why) {
  // The size is tested before the two bytes are read. A file starting with "BM" that Bitmap
  // refuses is not offered to the decoder below.
  if (picture.size() >= 2 && picture[0] == 'B' && picture[1] == 'M') {
    Bitmap bitmap;
    if (!bitmap.SetFileImage(picture)) {
      why = "the picture is no BMP the engine reads";
      return std::nullopt;
    }
    return Size{bitmap.Width(), bitmap.Height()};
  }
  const auto decoded = video::PictureDecoder::Decode(picture.data(), picture.size(), &why);
  if (!decoded) {
    why = "the picture does not read: " + why;
    return std::nullopt;
  }
  return Size{decoded->width, decoded->height};
}

bool Needed(ConfigReader& r, std::string_view key, int32_t& out) {
  if (!r.Has(key)) return r.Fail(0, key, "is needed");
  return r.Int(key, out);
}

// The cells, their times and the sheet's columns, checked against the picture.
bool ReadFrames(const ConfigText& config, ConfigReader& r, const Size& size,
                std::vector<AnimationFrameSpec>& frames, int32_t& width, int32_t& height) {
  int32_t count = 0;
  if (!Needed(r, "frame-width", width) || !Needed(r, "frame-height", height) ||
      !Needed(r, "frames", count)) {
    return false;
  }
  // Needs the frame width read above. A picture 90 wide with cells of 30 gives 3 columns; a cell
  // wider than the picture would give 0, so 1 is used and the fit check below refuses it.
  int32_t columns = static_cast<int32_t>(std::max<int64_t>(1, size.width / width));
  std::vector<int32_t> times{100};
  if (!r.Int("columns", columns) || !r.Ints("times", times)) return false;
  const int line = config.Find("times") != nullptr ? config.Find("times")->line : 0;
  if (times.size() != 1 && times.size() != static_cast<size_t>(count)) {
    return r.Fail(line, "times",
                  std::to_string(times.size()) + " times for " + std::to_string(count) +
                      " frames: give one for every frame, or one per frame");
  }
  // Rounds up, so a partly filled last row counts: 4 frames in 3 columns give (4 + 3 - 1) / 3 = 2
  // rows.
  const int64_t rows = (count + columns - 1) / columns;
  // Only cells in use need room: 3 frames with 4 columns take 3 across, so a picture 90 wide still
  // holds cells of 30.
  const int64_t across = std::min(count, columns);
  if (across * width > size.width || rows * height > size.height) {
    return r.Fail(0, "frames",
                  std::to_string(count) + " cells of " + std::to_string(width) + "x" +
                      std::to_string(height) + ", " + std::to_string(across) + " a row, take " +
                      std::to_string(across * width) + "x" + std::to_string(rows * height) +
                      " pixels; the picture has " + std::to_string(size.width) + "x" +
                      std::to_string(size.height));
  }
  frames = SheetFrames(count, columns, width, height, 0);
  for (size_t i = 0; i < frames.size(); ++i) {
    // A single time serves every frame; otherwise the list has one per frame, as checked above.
    // The key's maximum of 65535 fits the 16 bits.
    frames[i].time = static_cast<uint16_t>(times[times.size() == 1 ? 0 : i]);
  }
  return true;
}

}  // namespace

std::span<const ConfigKey> AnimationKeys() {
  return kKeys;
}

// Writes out only on success and fills error otherwise.
bool AnimatedPictureFromConfig(const ConfigText& config, const std::string& pictureName,
                               std::vector<uint8_t> picture, std::vector<uint8_t>& out,
                               ConfigError& error) {
  ConfigReader r(config, kKeys, error);
  // Checked before anything is read, so a picture this function already produced is refused
  // instead of getting a second trailer.
  if (Animation::EndsInTrailerMagic(picture.data(), picture.size())) {
    error = {0, pictureName + " already ends with an animation trailer; give it without one"};
    return false;
  }
  std::string why;
  const std::optional<Size> size = PictureSize(picture, why);
  if (!size) {
    error = {0, pictureName + ": " + why};
    return false;
  }
  std::vector<AnimationFrameSpec> frames;
  int32_t width = 0;
  int32_t height = 0;
  if (!ReadFrames(config, r, *size, frames, width, height)) return false;
  // The bytes are moved away only here, after the last step that has to read them.
  out = AppendAnimationTrailer(std::move(picture), width, height, frames);
  return true;
}

}  // namespace kvr::tools

#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/ConfigText.h"

namespace kvr::tools {

// The keys of an animation description (kvr-anim): the frames' cell size, how many there are,
// how the sheet lays them out and how long each stays.
std::span<const ConfigKey> AnimationKeys();

// The picture with an "ANIMV450" animation trailer after it, its frames as the description
// says: cells left to right, then row by row, each frame's integer its index. The picture
// (BMP, PNG, JPEG or TGA) must hold every cell and must not have a trailer already.
// pictureName names the picture in messages.
[[nodiscard]] bool AnimatedPictureFromConfig(const ConfigText& config,
                                             const std::string& pictureName,
                                             std::vector<uint8_t> picture,
                                             std::vector<uint8_t>& out, ConfigError& error);

}  // namespace kvr::tools

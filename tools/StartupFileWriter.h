#pragma once

#include <cstdint>
#include <vector>

#include "engine/shell/StartupFile.h"

namespace kvr::tools {

// Writes the image of a start-up file "kvr.agi". With `emptyAsAbsent`, empty optional strings are
// written as absent (length -1), which the engine reads as empty too.
enum class EmptyStrings { kZeroLength, kAbsent };
std::vector<uint8_t> WriteStartupFile(const StartupFile& file,
                                      EmptyStrings empty = EmptyStrings::kZeroLength);

}  // namespace kvr::tools

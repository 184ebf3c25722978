#pragma once

#include <span>
#include <vector>

#include "engine/shell/StartupFile.h"
#include "tools/ConfigText.h"

namespace kvr::tools {

// The keys of a start-up file description (kvr-agi), with their forms, ranges and meanings.
std::span<const ConfigKey> StartupFileKeys();

// Fills a start-up file from its description, parsed with StartupFileKeys(). Texts are UTF-8
// and become Shift-JIS. A value outside its range, a list longer than the engine reads, a key
// the file's version does not hold or a path that leaves its folder fails with the line.
[[nodiscard]] bool StartupFileFromConfig(const ConfigText& config, StartupFile& file,
                                         ConfigError& error);

// What a start-up file made from the description will do that its maker may well not mean,
// with the line at fault (0: a key left out): text defaults that wrap every character.
std::vector<ConfigError> StartupFileWarnings(const ConfigText& config, const StartupFile& file);

}  // namespace kvr::tools

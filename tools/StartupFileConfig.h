#pragma once

#include <string>

#include "engine/shell/StartupFile.h"
#include "tools/ConfigText.h"

namespace kvr::tools {

// Fills a start-up file from the writer tool's text. Keys: version, display-mode, refresh,
// sound (two bytes), cd, scripts, folders, archives, overrides, game-info, run-options, speeds,
// columns, text-switches, wrap-width, settings-flags, voice-digits, voice (folder|archive|override,
// one key per character), key-defaults (key:joystick pairs), engine-options, user-subpath.
// Texts are UTF-8 and become Shift-JIS.
[[nodiscard]] bool StartupFileFromConfig(const ConfigText& config, StartupFile& file,
                                         std::string& why);

}  // namespace kvr::tools

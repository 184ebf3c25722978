#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/ConfigText.h"
#include "tools/GlobalDataWriter.h"

class SkipMap;

namespace kvr::tools {

// The keys of a global data description (kvr-global) and of a skip map description
// (kvr-skipmap), with their forms, ranges and meanings.
std::span<const ConfigKey> GlobalDataKeys();
std::span<const ConfigKey> SkipMapKeys();

// Fill the global data and the skip map from their descriptions, parsed with the keys above.
// Texts are UTF-8 and become Shift-JIS.
[[nodiscard]] bool GlobalDataFromConfig(const ConfigText& config, GlobalDataImage& image,
                                        ConfigError& error);
[[nodiscard]] bool SkipMapFromConfig(const ConfigText& config, SkipMap& map, ConfigError& error);

// One writer tool: its name, its keys and how a description becomes the file's bytes.
struct WriterTool {
  const char* name;
  std::span<const ConfigKey> keys;
  bool (*build)(const ConfigText& config, std::vector<uint8_t>& bytes, ConfigError& error);
  // The file written for "TOOL OUTPUT" without a description (none: a description is needed).
  std::vector<uint8_t> (*withoutDescription)() = nullptr;
};

// The body of a writer tool: "TOOL DESCRIPTION OUTPUT" reads the description and writes the
// file; "TOOL --keys" prints the keys ("--keys=markdown": as docs/game-files.md holds them). Answers the process exit code; failures are printed as
// "DESCRIPTION:LINE: message".
int RunWriterTool(int argc, char** argv, const WriterTool& tool);

}  // namespace kvr::tools

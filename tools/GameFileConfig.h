#pragma once

#include <string>

#include "tools/ConfigText.h"
#include "tools/GlobalDataWriter.h"

class SkipMap;

namespace kvr::tools {

// The writer tools' texts for the global data file and the skip map. Texts are UTF-8 and
// become Shift-JIS.
//   global data: debug = 0|1, names = A | B..., preload = a | b...
//   skip map:    entry = script | source | line, line, ... (one key per script)
[[nodiscard]] bool GlobalDataFromConfig(const ConfigText& config, GlobalDataImage& image,
                                        std::string& why);
[[nodiscard]] bool SkipMapFromConfig(const ConfigText& config, SkipMap& map, std::string& why);

// Reads a description file, fills the object and writes the output: the body of a writer tool.
// Answers the process exit code and prints what failed.
int RunWriterTool(int argc, char** argv, const char* toolName,
                  bool (*build)(const ConfigText&, std::vector<uint8_t>&, std::string&));

}  // namespace kvr::tools
